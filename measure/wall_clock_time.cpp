#include "measure/wall_clock_time.h"

namespace velt {

namespace {

constexpr qint64 kDayMSecs = 24 * 60 * 60 * 1000;
constexpr qint64 kJulianDayOf1970 = 2440588;

qint64 floorDiv(qint64 a, qint64 b) { return a / b - (a % b < 0 ? 1 : 0); }

}  // namespace

WallClockTime::WallClockTime(const QDateTime &time)
{
    if (!time.isValid())
        return;
    utcMSecs_ = time.toMSecsSinceEpoch();
    offset_ = time.offsetFromUtc();
    valid_ = true;
}

WallClockTime WallClockTime::At(qint64 utcMSecs, int offsetSeconds)
{
    WallClockTime made;
    made.utcMSecs_ = utcMSecs;
    made.offset_ = offsetSeconds;
    made.valid_ = true;
    return made;
}

QDate WallClockTime::date() const
{
    return valid_ ? QDate::fromJulianDay(kJulianDayOf1970 + floorDiv(wallMSecs(), kDayMSecs)) : QDate();
}

QTime WallClockTime::time() const
{
    if (!valid_)
        return {};
    const qint64 wall = wallMSecs();
    return QTime::fromMSecsSinceStartOfDay(int(wall - floorDiv(wall, kDayMSecs) * kDayMSecs));
}

QDateTime WallClockTime::toDateTime() const
{
    return valid_ ? QDateTime::fromMSecsSinceEpoch(utcMSecs_, Qt::UTC).toOffsetFromUtc(offset_) : QDateTime();
}

}  // namespace velt
