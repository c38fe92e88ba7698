#pragma once

#include "measure/wall_clock_time.h"

#include <QDateTime>

#include <limits>

namespace velt {

// Where the environment names no time zone, names the system's zone file
// (/etc/localtime) for the rest of the run. Without TZ the C library reads
// that file's status again for every conversion to local time, and a run's
// rows are converted by the ten thousand: opening a 30,000-row run spent
// two fifths of its time there. The zone the system has when the program
// starts is the one it keeps. Call before any thread starts.
void PinLocalTimeZone();

// The local wall clock of many instants, each conversion after the first
// in a quarter of an hour costing a few additions: the offset from UTC is
// looked up once for each quarter-hour the instants fall in (every zone
// changes its offset on a quarter-hour). A run's thirty thousand rows are
// converted in a millisecond rather than thirty.
class LocalClock {
public:
    // utc's local date and time as a QDateTime of that fixed offset: the
    // same instant, with date() and time() as a clock on the wall showed.
    QDateTime Local(const QDateTime &utc);
    // The same as two numbers, nothing on the heap; and of an instant
    // counted in milliseconds since 1970 UTC.
    WallClockTime Wall(const QDateTime &utc);
    WallClockTime Wall(qint64 utcMSecs) { return WallClockTime::At(utcMSecs, OffsetAt(utcMSecs)); }
    QDate LocalDate(const QDateTime &utc) { return Local(utc).date(); }
    // The offset in force at utc, seconds east of UTC.
    int OffsetAt(const QDateTime &utc) { return OffsetAt(utc.toMSecsSinceEpoch()); }
    int OffsetAt(qint64 utcMSecs);

private:
    qint64 quarter_ = std::numeric_limits<qint64>::min();
    int offset_ = 0;
};

}  // namespace velt
