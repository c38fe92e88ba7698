#pragma once

#include "archive/archive_store.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <limits>

namespace velt::test {

// Rows written into and read from an archive by hand, as the recorders and
// readers of the program do it by their own roads: a reading, a logger
// record or a gap under the number given, and a run's rows as far as they
// can be read.

inline bool AppendNumbered(ArchiveStore &store, qint64 run, int seq, ArchivedRow row)
{
    row.seq = seq;
    return store.Append(run, row);
}

inline bool AppendReading(ArchiveStore &store, qint64 run, int seq, const QString &timeLabel, const QDateTime &utc,
                          std::uint16_t rh, std::uint16_t ta, std::uint16_t tg)
{
    return AppendNumbered(store, run, seq, ArchivedRow::Reading(timeLabel, utc, rh, ta, tg));
}

inline bool AppendLoggerRecord(ArchiveStore &store, qint64 run, int seq, const LoggerRecord &record)
{
    return AppendNumbered(store, run, seq, ArchivedRow::Logger(record));
}

inline bool AppendGap(ArchiveStore &store, qint64 run, int seq, const QString &timeLabel, const QDateTime &utc)
{
    return AppendNumbered(store, run, seq, ArchivedRow::Gap(timeLabel, utc));
}

inline QList<ArchivedRow> RowsOf(ArchiveStore &store, qint64 run)
{
    return store.RowsAfter(run, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// A stopped run as a station forwards it to the central archive: rows
// readings, one every intervalSeconds up to now, their words drifting.
struct ForwardedRun {
    RunSummary run;
    QList<ArchivedRow> rows;
};

inline ForwardedRun StoppedRun(const QString &station, int rows, int intervalSeconds, const QString &category)
{
    ForwardedRun made;
    RunSummary &run = made.run;
    run.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    run.kind = kRunSession;
    run.startedUtc = QDateTime::currentDateTimeUtc().addSecs(-qint64(intervalSeconds) * rows);
    run.startedLocal = run.startedUtc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    run.station = station;
    run.settings = QStringLiteral("interval=%1; category=%2").arg(intervalSeconds).arg(category);
    run.meterType = 24;
    run.ending = QStringLiteral("stopped");
    made.rows.reserve(rows);
    for (int seq = 1; seq <= rows; ++seq) {
        const QDateTime at = run.startedUtc.addSecs(qint64(intervalSeconds) * seq);
        made.rows << ArchivedRow::Reading(at.toLocalTime().toString(QStringLiteral("HH:mm:ss")), at,
                                          static_cast<std::uint16_t>(400 + seq % 100), 250,
                                          static_cast<std::uint16_t>(300 + seq % 40));
        made.rows.last().seq = seq;
    }
    return made;
}

}  // namespace velt::test
