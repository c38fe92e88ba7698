#pragma once

#include "archive/server_address.h"
#include "logger/logger_download.h"

#include <QDateTime>
#include <QList>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class QTemporaryDir;

namespace velt {

// What a run records about itself when it begins.
struct RunStart {
    QString kind;  // kRunSession or kRunDownload
    QString port;
    int meterType = 0;
    std::optional<int> meterSubType;
    QString meterModel;
    QString settings;  // interval and limits in force, as "key=value; ..."
    QString station;   // empty: the host's name
    // The central archive the run goes to (its address without the
    // password); empty: it stays in this archive.
    QString forwardTo;
};

inline const QString kRunSession = QStringLiteral("session");
inline const QString kRunDownload = QStringLiteral("download");

// A run as the archive lists it.
struct RunSummary {
    qint64 id = 0;
    QString uuid;
    QString kind;
    QDateTime startedUtc;
    QString startedLocal;
    QDateTime endedUtc;
    QString endedLocal;
    QString ending;  // how it ended; empty while it runs or after a crash
    QString port;
    int meterType = 0;
    std::optional<int> meterSubType;
    QString meterModel;
    QString host;
    QString station;
    QString programVersion;
    QString settings;
    int rows = 0;
};

// A run whose rows a station still owes the central archive: the rows up to
// sentSeq are there (-1: not even the run), and the ending it has.
struct RunToForward {
    RunSummary run;
    int sentSeq = -1;
    QString sentEnding;
};

// One row of a run: the words as they came and the time label as shown; a
// logger record also keeps its address and all 16 bytes.
struct ArchivedRow {
    int seq = 0;
    QString timeLabel;
    QDateTime utc;  // live readings: the workstation's time
    std::uint16_t rh = 0, ta = 0, tg = 0;
    std::optional<LoggerRecord> record;
    bool gap = false;  // a reading the meter missed: the time, no values

    // The reading as the table that recorded it showed it (not for a gap),
    // and its ten cells, computed by the same code as then.
    MeasurementRecord shownRecord() const;
    // The same, for one row of many.
    MeasurementRecord shownRecord(RecordMaker &maker) const;
    QStringList cells() const;
    QStringList cells(RecordMaker &maker) const;
};

struct RunEvent {
    QDateTime utc;
    QString kind;
    QString text;
};

// A station as the central archive knows it: its newest run, that run's
// last row (none before the first), and what the station last reported of
// itself (none when it never has).
struct StationSnapshot {
    RunSummary run;
    std::optional<ArchivedRow> lastRow;
    std::optional<qint64> backlog;  // rows it still owed the archive
    QDateTime reportedUtc;
};

// "Архив повреждён: прочитано N из M записей": a run whose rows could not
// all be read.
QString DamagedArchiveText(int read, int expected);

// The measurement archive: a station's SQLite file, or the central
// PostgreSQL database (Qt SQL for both). Each row is its own
// transaction, committed to the write-ahead log with a full sync before the
// call returns: a row that was shown or printed survives a killed process or
// a power cut. Use one store on one thread.
class ArchiveStore {
public:
    ~ArchiveStore();

    // Opens or creates the archive. A file that is no archive is set aside
    // (archive.sqlite.damaged-…) and a new one started; notice then says
    // where the old file went. Null with the reason when it cannot be used.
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
    // under a role that may only SELECT): nothing is created or migrated,
    // and an archive of another schema version is refused with the reason.
    static std::unique_ptr<ArchiveStore> OpenServerForReading(const ServerAddress &address, QString *error);

    // The file, or the server's address without its password.
    const QString &path() const { return path_; }

    // -1 on failure; lastError() says why.
    qint64 BeginRun(const RunStart &start);
    bool AppendReading(qint64 run, int seq, const QString &timeLabel, const QDateTime &utc, std::uint16_t rh,
                       std::uint16_t ta, std::uint16_t tg);
    bool AppendLoggerRecord(qint64 run, int seq, const LoggerRecord &record);
    bool AppendGap(qint64 run, int seq, const QString &timeLabel, const QDateTime &utc);
    // Any of the three, as its row says, under its own seq.
    bool Append(qint64 run, const ArchivedRow &row) { return appendRow(run, row); }
    bool EndRun(qint64 run, const QString &ending);
    bool DeleteRun(qint64 run);
    // Something that happened during the run beside its rows, kind naming
    // what ("alarm"), text saying it.
    bool AppendEvent(qint64 run, const QDateTime &utc, const QString &kind, const QString &text);
    QList<RunEvent> Events(qint64 run);

    // Newest first, never reading the rows.
    QList<RunSummary> ListRuns(const QString &kind = {}, const QString &station = {});
    std::optional<RunSummary> FindRun(qint64 run);
    std::optional<RunSummary> LastRun();
    // The rows as far as they could be read; lastError() is empty when every
    // one was.
    QList<ArchivedRow> Rows(qint64 run);
    // The run's rows into rows, as far as they could be read. False with
    // problem set ("Архив повреждён: прочитано N из M записей") when that
    // is not all of them: a damaged page must not pass for the run's end.
    bool ReadWholeRun(const RunSummary &run, QList<ArchivedRow> *rows, QString *problem);

    // Forwarding, on the station's side: the runs that owe the central
    // archive at destination something, how many rows they owe, the next
    // rows to send, and what the server has confirmed.
    QList<RunToForward> RunsToForward(const QString &destination);
    // -1 on failure.
    qint64 Backlog(const QString &destination);
    QList<ArchivedRow> RowsAfter(qint64 run, int seq, int limit);
    bool MarkSent(qint64 run, int seq, const QString &ending);
    // The runs already sent, wholly or in part, to destination.
    QList<RunToForward> RunsSentTo(const QString &destination);
    // Sends a run again from its first row; every run for destination, when
    // the server lost its tables.
    bool ForgetSent(qint64 run);
    bool ForgetAllSent(const QString &destination);

    // On the central archive's side: how many rows of the run with this UUID
    // it holds, and the last one's number; false when the run is not there.
    bool RowExtent(const QString &uuid, int *count, int *lastSeq);

    // On the central archive's side: the run (found by its UUID, added when
    // new) and rows it has not seen yet, in one transaction. A row that is
    // already there is left as it is, so a batch sent twice changes nothing.
    bool Receive(const RunSummary &run, const QList<ArchivedRow> &rows);

    // The fleet: every station's newest run with its last row and report,
    // by station name.
    QList<StationSnapshot> Stations();
    // What a station says of itself to the central archive: the rows it
    // still owes, at utc.
    bool ReportStation(const QString &station, qint64 backlog, const QDateTime &utc);

    const QString &lastError() const { return lastError_; }

    // How long a write waits for another program's lock on the file before
    // it fails (2 s when opened); tries again after a failure wait less, so
    // that the rows behind them are not held up.
    void SetLockWait(int milliseconds);
    static constexpr int kLockWaitMs = 2000;

private:
    ArchiveStore(QString path, QString connection);
    static std::unique_ptr<ArchiveStore> connectServer(const ServerAddress &address, QString *error);
    QSqlDatabase db() const;
    bool appendRow(qint64 run, const ArchivedRow &row);
    void readRowsAfter(qint64 run, int after, int limit, QList<ArchivedRow> &rows);
    bool receive(const RunSummary &run, const QList<ArchivedRow> &rows, bool staged);
    bool insertRow(QSqlQuery &insert, qint64 run, const ArchivedRow &row);
    bool fail(const QSqlError &error);
    // One statement with its values bound in order; false, with the reason
    // kept, when it fails.
    bool execute(const QString &statement, const QVariantList &values);
    // The number of a run's rows as a column of runs.
    QString rowCount() const;
    void canonicaliseDestinations();
    // The runs for destination whose marks meet condition (SQL over runs).
    QList<RunToForward> forwardMarks(const QString &condition, const QString &destination);
    QList<RunSummary> summaries(const QString &where, const QVariantList &values);

    QString path_;
    QString connection_;
    QString lastError_;
    // This connection's table for the rows a COPY brings, made by a
    // committed transaction.
    bool incomingTableMade_ = false;
    // What this connection has committed of each run it received (by
    // UUID): the server's id for it and the last row sent. A batch after
    // that row holds nothing the server has, unless another sender of the
    // same run came between; its COPY then fails on the unique key and the
    // batch goes again the careful way. Forgotten on any failure.
    struct ReceivedRun {
        qint64 id = -1;
        int heldUpTo = 0;
    };
    QHash<QString, ReceivedRun> received_;
    // Whether the station's log has been given its length (at the first
    // run begun), so that its first readings write over blocks in place.
    bool logReserved_ = false;
    // appendRow's statement, prepared at its first row.
    std::unique_ptr<QSqlQuery> appendInsert_;
    std::unique_ptr<QTemporaryDir> copy_;  // an earlier version's archive, brought up to date
};

}  // namespace velt
