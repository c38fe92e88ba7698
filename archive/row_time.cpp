#include "archive/row_time.h"

#include "logger/logger_download.h"

namespace velt {

namespace {

// A wall-clock time taken as if it were UTC, so that two of them subtract
// without any zone's rules.
QDateTime asUtc(const QDateTime &wallClock) { return QDateTime(wallClock.date(), wallClock.time(), Qt::UTC); }

}  // namespace

QDateTime RowTimeOnServer(const ArchivedRow &row, const QDateTime &runStartedUtc, const QString &runStartedLocal)
{
    if (row.utc.isValid() || !row.record)
        return row.utc;
    const QDateTime startedLocal = asUtc(QDateTime::fromString(runStartedLocal, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const QDateTime meterTime = LoggerRecordTime(*row.record);
    if (!startedLocal.isValid() || !runStartedUtc.isValid() || !meterTime.isValid())
        return {};
    // The offset to the minute: a zone's offset is whole minutes, and the
    // two texts of the start may have been read a moment apart.
    const qint64 seconds = runStartedUtc.secsTo(startedLocal);
    const qint64 offsetMinutes = (seconds + (seconds >= 0 ? 30 : -30)) / 60;
    return asUtc(meterTime).addSecs(-offsetMinutes * 60);
}

}  // namespace velt
