#pragma once

#include "archive/archive_types.h"

#include <QDateTime>
#include <QString>

#include <memory>

class QSqlQuery;

namespace velt {

class ArchiveConnection;

// What a station writes into its own archive as a run happens: the run's
// beginning, its rows, its events and its end; and the deletion of a run.
// Each is its own transaction, committed with a full sync before the call
// returns.
class RunWriter {
public:
    explicit RunWriter(ArchiveConnection &connection);
    ~RunWriter();

    // -1 on failure.
    qint64 BeginRun(const RunStart &start);
    // A reading, a logger record or a gap, under the row's own number.
    bool Append(qint64 run, const ArchivedRow &row);
    bool EndRun(qint64 run, const QString &ending);
    bool AppendEvent(qint64 run, const QDateTime &utc, const QString &kind, const QString &text);
    // Where in a survey the run was measured, set again after it began;
    // false when there is no such run.
    bool SetPlace(qint64 run, const SurveyPlace &place);
    bool DeleteRun(qint64 run);
    // Ends the runs of this host whose recording process is gone (a crash,
    // a kill, rows that never reached the archive before the program
    // ended) as interrupted, at the time of their last row. The number
    // ended, or -1.
    int CloseAbandonedRuns();
    // How long a run that does not name its recorder may be quiet before it
    // is taken as abandoned: longer than the longest reading interval.
    static constexpr qint64 kUnnamedRecorderQuietSeconds = 3600;

private:
    ArchiveConnection &connection_;
    // Whether the station's log has been given its length (at the first
    // run begun), so that its first readings write over blocks in place.
    bool logReserved_ = false;
    // Append's statement, prepared at its first row.
    std::unique_ptr<QSqlQuery> appendInsert_;
};

}  // namespace velt
