#pragma once

#include "archive/archive_connection.h"
#include "archive/archive_types.h"
#include "archive/forward_marks.h"
#include "archive/retention.h"
#include "archive/run_reader.h"
#include "archive/run_writer.h"
#include "archive/server_address.h"
#include "archive/server_receiver.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QTemporaryDir;

namespace velt {

// The measurement archive: a station's SQLite file, or the central
// PostgreSQL database (Qt SQL for both), behind one front. Each row is its
// own transaction, committed to the write-ahead log with a full sync before
// the call returns: a row that was shown or printed survives a killed
// process or a power cut. Use one store on one thread.
//
// The front hands each call to the part whose job it is: the file's
// opening (archive_file), the server's (server_connection), the station's
// writes (RunWriter), the questions (RunReader), the forwarding marks
// (ForwardMarks) and the server's receiving (ServerReceiver).
class ArchiveStore {
public:
    ~ArchiveStore();

    // Opens or creates the archive. A file that is no archive is set aside
    // (archive.sqlite.damaged-…) and a new one started; notice then says
    // where the old file went. Runs whose recording process is gone are
    // ended (CloseAbandonedRuns). Null with the reason when it cannot be
    // used.
    static std::unique_ptr<ArchiveStore> Open(const QString &path, QString *error, QString *notice = nullptr);

    // An archive file opened only to read it: nothing in or beside it is
    // moved, created or changed. A file that is not one of the program's
    // archives (another program's database, a damaged or empty file) is
    // refused with the reason; an archive of an earlier version is read
    // through an updated copy.
    static std::unique_ptr<ArchiveStore> OpenForReading(const QString &path, QString *error);

    // The central archive on a PostgreSQL server, with the same schema.
    // created: set when the server had no archive's tables and they were
    // made now (a new database, or one that lost them).
    static std::unique_ptr<ArchiveStore> OpenServer(const ServerAddress &address, QString *error,
                                                    bool *created = nullptr);

    // The central archive for a reader that never writes (the dashboard,
    // the archive window's browse, under a role that may only SELECT):
    // nothing is created or migrated, and an archive of another schema
    // version is refused with the reason.
    static std::unique_ptr<ArchiveStore> OpenServerForReading(const ServerAddress &address, QString *error);

    // The file, or the server's address without its password.
    const QString &path() const { return path_; }
    // Read on a standby of the central archive (a streaming replica).
    bool OnStandby();

    // A station's writes. BeginRun: -1 on failure; lastError() says why.
    qint64 BeginRun(const RunStart &start) { return writer_.BeginRun(start); }
    // A reading, a logger record or a gap, as its row says, under its own
    // number: a run's rows are numbered from 1 without holes.
    bool Append(qint64 run, const ArchivedRow &row) { return writer_.Append(run, row); }
    bool EndRun(qint64 run, const QString &ending) { return writer_.EndRun(run, ending); }
    bool DeleteRun(qint64 run) { return writer_.DeleteRun(run); }
    int CloseAbandonedRuns() { return writer_.CloseAbandonedRuns(); }
    bool SetPlace(qint64 run, const SurveyPlace &place) { return writer_.SetPlace(run, place); }
    // Something that happened during the run beside its rows, kind naming
    // what ("alarm"), text saying it.
    bool AppendEvent(qint64 run, const QDateTime &utc, const QString &kind, const QString &text)
    {
        return writer_.AppendEvent(run, utc, kind, text);
    }

    // Questions (RunReader).
    QList<RunSummary> ListRuns(const QString &kind = {}, const QString &station = {})
    {
        return reader_.ListRuns(kind, station);
    }
    std::optional<RunSummary> FindRun(qint64 run) { return reader_.FindRun(run); }
    QList<RunSummary> SurveyRuns(const QString &survey) { return reader_.SurveyRuns(survey); }
    QList<SurveySummary> Surveys() { return reader_.Surveys(); }
    std::optional<RunSummary> LastRun() { return reader_.LastRun(); }
    QList<ArchivedRow> RowsAfter(qint64 run, int seq, int limit) { return reader_.RowsAfter(run, seq, limit); }
    bool ReadWholeRun(const RunSummary &run, QList<ArchivedRow> *rows, QString *problem)
    {
        return reader_.ReadWholeRun(run, rows, problem);
    }
    bool ReadRunRows(const RunSummary &run, const RunReader::RowTake &take, QString *problem)
    {
        return reader_.ReadRunRows(run, take, problem);
    }
    int RowsToRead(const RunSummary &run) { return reader_.RowsToRead(run); }
    bool ReadRunRowsInParts(const RunSummary &run, int rows, const RunReader::PartTake &take, QList<int> *kept,
                            QString *problem)
    {
        return reader_.ReadRunRowsInParts(run, rows, take, kept, problem);
    }
    bool ReadRunPages(const RunSummary &run, int pageRows, const RunReader::RowPage &take, QString *problem)
    {
        return reader_.ReadRunPages(run, pageRows, take, problem);
    }
    QList<RunEvent> Events(qint64 run) { return reader_.Events(run); }
    QList<StationSnapshot> Stations() { return reader_.Stations(); }

    // Forwarding, on the station's side (ForwardMarks).
    QList<RunToForward> RunsToForward(const QString &destination) { return marks_.RunsToForward(destination); }
    qint64 Backlog(const QString &destination) { return marks_.Backlog(destination); }
    bool MarkSent(qint64 run, int seq, const QString &ending, int placeEdits = 0)
    {
        return marks_.MarkSent(run, seq, ending, placeEdits);
    }
    QList<RunToForward> RunsSentTo(const QString &destination) { return marks_.RunsSentTo(destination); }
    bool ForgetSent(qint64 run) { return marks_.ForgetSent(run); }
    bool ForgetAllSent(const QString &destination) { return marks_.ForgetAllSent(destination); }

    // On the central archive's side (ServerReceiver).
    bool Receive(const RunSummary &run, const QList<ArchivedRow> &rows) { return receiver_.Receive(run, rows); }
    bool RowExtent(const QString &uuid, int *count, int *lastSeq) { return receiver_.RowExtent(uuid, count, lastSeq); }
    bool ReportStation(const QString &station, qint64 backlog, const QDateTime &utc)
    {
        return receiver_.ReportStation(station, backlog, utc);
    }

    // Retention (retention.h): the central archive's months, and the runs
    // of a station's own archive that its server holds.
    bool PlanPrune(const QDate &before, ServerPrune *plan) { return serverRetention_.Plan(before, plan); }
    bool Prune(const ServerPrune &confirmed, ServerPrune *done) { return serverRetention_.Prune(confirmed, done); }
    QList<SentRun> RunsToPrune(const QDate &before, int *unsent) { return stationRetention_.Candidates(before, unsent); }

    const QString &lastError() const { return connection_.lastError(); }

    // How long a write waits for another program's lock on the file before
    // it fails (2 s when opened); tries again after a failure wait less, so
    // that the rows behind them are not held up.
    void SetLockWait(int milliseconds);
    static constexpr int kLockWaitMs = 2000;

private:
    ArchiveStore(QString path, QString connection, std::unique_ptr<QTemporaryDir> copy = {});

    QString path_;
    std::unique_ptr<QTemporaryDir> copy_;  // an earlier version's archive, brought up to date
    // The connection goes last, after every part that holds its statements.
    ArchiveConnection connection_;
    RunWriter writer_{connection_};
    RunReader reader_{connection_};
    ForwardMarks marks_{connection_, reader_};
    ServerReceiver receiver_{connection_};
    ServerRetention serverRetention_{connection_};
    StationRetention stationRetention_{connection_};
};

}  // namespace velt
