/*
 * Keeps local-time conversion cheap. PinLocalTimeZone fixes TZ once, and LocalClock keeps the
 * offset of the last quarter-hour it was asked about, so later instants in that quarter reuse it
 * without a lookup.
 */
#include "measure/local_time_zone.h"

#include <QFileInfo>
#include <QtGlobal>

namespace velt {

void PinLocalTimeZone()
{
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
#endif
}

int LocalClock::OffsetAt(qint64 ms)
{
    constexpr qint64 kQuarterMs = 15 * 60 * 1000;
    // This is floor division, so instants before 1970 fall in the right quarter: -1 ms gives
    // quarter -1, not 0.
    const qint64 quarter = ms >= 0 ? ms / kQuarterMs : (ms - kQuarterMs + 1) / kQuarterMs;
    if (quarter != quarter_) {
        quarter_ = quarter;
        offset_ = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime().offsetFromUtc();
    }
    return offset_;
}

QDateTime LocalClock::Local(const QDateTime &utc)
{
    if (!utc.isValid())
        return {};
    return utc.toOffsetFromUtc(OffsetAt(utc));
}

WallClockTime LocalClock::Wall(const QDateTime &utc)
{
    if (!utc.isValid())
        return {};
    return Wall(utc.toMSecsSinceEpoch());
}

}  // namespace velt
