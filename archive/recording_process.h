#pragma once

#include <QString>

namespace velt {

// Which process records a run, written into the run when it begins, so that
// a later opening of the archive can tell a run another program is still
// recording from one that a crash, a kill or a power cut left without its
// end. On Linux: the boot, the process id and the process's start time, so
// that neither a reboot nor a reused process id passes for the recorder.
QString ThisRecordingProcess();

// Whether the process named by ThisRecordingProcess() is certainly gone. An
// identity this system cannot check is never taken as gone.
bool RecordingProcessGone(const QString &identity);

}  // namespace velt
