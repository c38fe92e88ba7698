#pragma once

#include "archive/archive_store.h"

#include <QDateTime>
#include <QList>
#include <QString>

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

}  // namespace velt::test
