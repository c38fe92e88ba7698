#pragma once

namespace velt {

// Where the environment names no time zone, names the system's zone file
// (/etc/localtime) for the rest of the run. Without TZ the C library reads
// that file's status again for every conversion to local time, and a run's
// rows are converted by the ten thousand: opening a 30,000-row run spent
// two fifths of its time there. The zone the system has when the program
// starts is the one it keeps. Call before any thread starts.
void PinLocalTimeZone();

}  // namespace velt
