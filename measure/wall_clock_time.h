#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtGlobal>

namespace velt {

// When a reading was taken, as the clock that showed it read: the instant
// and that clock's offset from UTC then. Two numbers held by value, where a
// QDateTime at an offset other than UTC's is kept on the heap: a run's
// thirty thousand rows would each cost an allocation, its release, and
// reference counts shared between the threads that read them.
class WallClockTime {
public:
    WallClockTime() = default;
    // Any QDateTime, at its own offset: a local time at the offset its zone
    // had then. An invalid one is an invalid time.
    WallClockTime(const QDateTime &time);  // NOLINT(google-explicit-constructor): a QDateTime is a time
    // The instant utcMSecs (since 1970 UTC) on a clock offsetSeconds east
    // of UTC.
    static WallClockTime At(qint64 utcMSecs, int offsetSeconds);

    bool isValid() const { return valid_; }
    // The date and time of day the clock showed.
    QDate date() const;
    QTime time() const;
    qint64 toMSecsSinceEpoch() const { return utcMSecs_; }
    int offsetFromUtc() const { return offset_; }
    // Whole seconds from this instant to other's, as QDateTime counts them.
    qint64 secsTo(const WallClockTime &other) const { return (other.utcMSecs_ - utcMSecs_) / 1000; }
    // The same instant at the same offset.
    QDateTime toDateTime() const;

    // The same instant, whatever the clocks' offsets, as QDateTime compares.
    friend bool operator==(const WallClockTime &a, const WallClockTime &b)
    {
        return a.valid_ == b.valid_ && (!a.valid_ || a.utcMSecs_ == b.utcMSecs_);
    }
    friend bool operator!=(const WallClockTime &a, const WallClockTime &b) { return !(a == b); }

private:
    qint64 wallMSecs() const { return utcMSecs_ + qint64(offset_) * 1000; }

    qint64 utcMSecs_ = 0;
    int offset_ = 0;
    bool valid_ = false;
};

}  // namespace velt
