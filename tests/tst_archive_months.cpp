// The central archive's rows by month on a real PostgreSQL server: an
// archive of the earlier version moved into months with every row kept,
// a time range reading only its months, new months made as rows come,
// and retention (velt-cli archive prune) on the server and on a station.

#include "archive/archive_schema.h"
#include "archive/archive_store.h"
#include "archive/postgres_copy.h"
#include "archive/row_columns.h"
#include "archive/row_months.h"
#include "archive/row_time.h"
#include "archive/utc_text.h"
#include "tests/support/archive_rows.h"
#include "tests/support/cli_runner.h"
#include "tests/support/postgres_cluster.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using velt::ArchivedRow;
using velt::ArchiveStore;
using velt::test::PostgresCluster;
using velt::test::cli::CliRun;
using velt::test::cli::runCli;

namespace {

// An administrator's connection to one database of the cluster.
class Admin {
public:
    // Each Admin gets a connection name made unique by a UUID, so several can be open at once; the
    // socket folder serves as the host name. A failed open only warns, and later queries on it
    // fail.
    Admin(const PostgresCluster &cluster, const QString &database)
        : name_(QStringLiteral("admin-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setHostName(cluster.socketFolder());
        db.setDatabaseName(database);
        db.setUserName(PostgresCluster::user());
        db.setPassword(PostgresCluster::password());
        if (!db.open())
            qWarning("admin: %s", qPrintable(db.lastError().text()));
    }
    // The handle is dropped in its own scope before removeDatabase, since Qt warns when a
    // connection is removed while a QSqlDatabase still refers to it.
    ~Admin()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    // Passing false looks the connection up without opening it again.
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }
    // Every statement, or a warning naming the one that failed.
    bool run(const QStringList &statements) const
    {
        // Statements run in order, and the first failure stops the rest; an empty list returns
        // true.
        for (const QString &statement : statements) {
            QSqlQuery query(db());
            if (!query.exec(statement)) {
                qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
                return false;
            }
        }
        return true;
    }
    // The first column of a query's rows as text.
    QStringList column(const QString &statement) const
    {
        QStringList values;
        QSqlQuery query(db());
        // A failing query only warns and yields an empty list.
        if (!query.exec(statement))
            qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        while (query.next())
            values << query.value(0).toString();
        return values;
    }
    // The first column of the first row, or an empty string when the query returns no row.
    QString value(const QString &statement) const { return column(statement).value(0); }

private:
    QString name_;
};

// Text without a valid ISO date gives an invalid QDateTime.
QDateTime utc(const QString &text) { return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC(); }

// The readings are fixed; the date is kept as year less 2000, month and day with no calendar
// check, so 2025 is stored as 25 and a 30th of February can be built.
velt::LoggerRecord record(int year, int month, int day, int hour, int minute, std::uint16_t address)
{
    velt::LoggerRecord r;
    r.address = address;
    r.RH = 450;
    r.ta = 281;
    r.tg = 322;
    r.minute = static_cast<std::uint8_t>(minute);
    r.hour = static_cast<std::uint8_t>(hour);
    r.date1 = static_cast<std::uint8_t>(year - 2000);
    r.date2 = static_cast<std::uint8_t>(month);
    r.date3 = static_cast<std::uint8_t>(day);
    return r;
}

// The runs of the earlier version's archive: a session across the end of
// January with a gap, a logger download whose records keep their meter
// time alone (one of them on the 30th of February), and a session of March
// still recording.
struct OldRun {
    // The id inserted into runs, which the rows' run_id refers to.
    qint64 id;
    // An empty ending stands for a run still recording and goes in as NULL.
    QString kind, startedUtc, startedLocal, ending;
    // The rows to copy in, with seq set by oldRuns.
    QList<ArchivedRow> rows;
};

// The three runs hold 8, 4 and 5 rows, the 17 that the migration test counts.
QList<OldRun> oldRuns()
{
    QList<OldRun> runs;
    OldRun across{1, velt::kRunSession, "2026-01-31T23:59:50.000Z", "2026-02-01 02:59:50", "stopped", {}};
    for (int seq = 1; seq <= 8; ++seq) {
        // Readings fall 3 s apart from 23:59:53, so seqs 1 to 3 fall in January, and the gap at
        // seq 4 (00:00:02) and the rest, up to 00:00:14, fall in February.
        const QDateTime at = utc("2026-01-31T23:59:50.000Z").addSecs(3 * seq);
        across.rows << (seq == 4 ? ArchivedRow::Gap(at.toString("HH:mm:ss"), at)
                                 : ArchivedRow::Reading(at.toString("HH:mm:ss"), at, 450 + seq, 280, 320 + seq));
    }
    // The meter keeps the time of Moscow (UTC+3) as the station did.
    OldRun logger{2, velt::kRunDownload, "2025-12-01T09:00:00.000Z", "2025-12-01 12:00:00", "logger-end", {}};
    // In UTC these fall on 20:30 and 23:10 of 30 November and 00:10 of 1 December; the 30th of
    // February has no date and goes undated.
    logger.rows << ArchivedRow::Logger(record(2025, 11, 30, 23, 30, 1)) << ArchivedRow::Logger(record(2025, 12, 1, 2, 10, 2))
                << ArchivedRow::Logger(record(2025, 12, 1, 3, 10, 3)) << ArchivedRow::Logger(record(2026, 2, 30, 8, 0, 4));
    OldRun march{3, velt::kRunSession, "2026-03-10T08:00:00.000Z", "2026-03-10 11:00:00", "", {}};
    for (int seq = 1; seq <= 5; ++seq) {
        const QDateTime at = utc("2026-03-10T08:00:00.000Z").addSecs(3 * seq);
        // Five readings, 08:00:03 to 08:00:15.
        march.rows << ArchivedRow::Reading(at.toString("HH:mm:ss"), at, 470, 290, 330);
    }
    // Each run's seq is its position in the list, counted from 1.
    for (OldRun *run : {&across, &logger, &march})
        for (qsizetype i = 0; i < run->rows.size(); ++i)
            run->rows[i].seq = static_cast<int>(i + 1);
    runs << across << logger << march;
    return runs;
}

// Every column but the time, in one text, and the times that were there.
const QString kRowsSum = QStringLiteral(
    "SELECT count(*) || ' ' || md5(string_agg(concat_ws('|', run_id, seq, time_label, rh_word, ta_word, tg_word, "
    "address, encode(record, 'hex'), gap, thc, wbgt, rh, ta, tg, tw, td, tr, w), ',' ORDER BY run_id, seq)) FROM rows");
// Only rows without a logger record are summed here, since the migration computes the utc of
// logger records anew.
const QString kTimesSum = QStringLiteral(
    "SELECT md5(string_agg(run_id || ':' || seq || ':' || utc, ',' ORDER BY run_id, seq)) FROM rows WHERE record IS NULL");

// The tables a plan reads, from EXPLAIN's JSON: with ANALYZE only those it
// went into.
void tablesOf(const QJsonObject &node, bool analyzed, QSet<QString> *tables)
{
    // Walks the plan tree depth first. With ANALYZE, a node counts only if it ran at least once,
    // so a partition skipped while the query ran drops out.
    const QString relation = node.value("Relation Name").toString();
    if (!relation.isEmpty() && (!analyzed || node.value("Actual Loops").toInt() > 0))
        tables->insert(relation);
    for (const QJsonValue &child : node.value("Plans").toArray())
        tablesOf(child.toObject(), analyzed, tables);
}

}  // namespace

// Each test builds its own database in one PostgreSQL cluster and checks the monthly tables
// through SQL as an administrator.
class TestArchiveMonths : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void anArchiveOfTheEarlierVersionMovesIntoMonthsWithEveryRow();
    void aTimeRangeReadsOnlyItsMonths_data();
    void aTimeRangeReadsOnlyItsMonths();
    void rowsOfANewMonthGetItsTable();
    void pruneRemovesWholeMonthsAndKeepsARunAcrossTheirEndWhole();
    void pruneAsksAtATerminal_data();
    void pruneAsksAtATerminal();
    void aStationPrunesOnlyWhatItsServerHoldsWhole();

private:
    QString newDatabase(QString *name = nullptr);
    std::unique_ptr<ArchiveStore> openServer(const QString &url);
    // An archive of the earlier version holding oldRuns(), migrated now.
    QString migratedArchive(QString *database);
    // Three ended sessions (January, across February into March, March)
    // and one still recording in April, sent as a station sends them.
    QString archiveForPruning(QString *database);

    // One cluster serves every test, made once by initTestCase.
    PostgresCluster cluster_;
    // Numbers the databases months_1, months_2 and so on, so tests never share one.
    int databases_ = 0;
};

// If the cluster cannot be made, the whole test case stops here.
void TestArchiveMonths::initTestCase() { QVERIFY2(cluster_.Create(), qPrintable(cluster_.error())); }

QString TestArchiveMonths::newDatabase(QString *name)
{
    const QString database = QStringLiteral("months_%1").arg(++databases_);
    // A failed CREATE only warns; the URL is returned anyway, and the test fails when it connects.
    if (!cluster_.CreateDatabase(database))
        qWarning("CREATE DATABASE %s: %s", qPrintable(database), qPrintable(cluster_.error()));
    if (name)
        *name = database;
    return cluster_.url(database);
}

// Returns null if the URL does not parse or the server does not open, and warns with the reason
// either way.
std::unique_ptr<ArchiveStore> TestArchiveMonths::openServer(const QString &url)
{
    QString reason;
    const std::optional<velt::ServerAddress> address = velt::ParseServerAddress(url, &reason);
    std::unique_ptr<ArchiveStore> store = address ? ArchiveStore::OpenServer(*address, &reason) : nullptr;
    if (!store)
        qWarning("%s", qPrintable(reason));
    return store;
}

// Builds a version 7 archive by hand and takes checksums, then opens it as a station of this
// version would and checks that the migration kept every row and dated each one.
void TestArchiveMonths::anArchiveOfTheEarlierVersionMovesIntoMonthsWithEveryRow()
{
    QString database;
    const QString url = newDatabase(&database);
    const QList<OldRun> runs = oldRuns();
    QString before, timesBefore;
    {
        Admin admin(cluster_, database);
        QSqlDatabase db = admin.db();
        QString error;
        // The version passed here makes the schema of the earlier version, as the next check
        // confirms.
        QVERIFY2(velt::PrepareArchiveSchema(db, &error, 7), qPrintable(error));
        QCOMPARE(velt::ReadSchemaVersion(db, &error), 7);
        QByteArray lines;
        for (const OldRun &run : runs) {
            // row_count is set from the rows about to be copied in.
            QVERIFY(admin.run({QStringLiteral("INSERT INTO runs (id, uuid, kind, started_utc, started_local, ending, station, "
                                              "row_count) VALUES (%1, 'u-%1', '%2', '%3', '%4', %5, 'печь-%1', %6)")
                                   .arg(run.id)
                                   .arg(run.kind, run.startedUtc, run.startedLocal,
                                        run.ending.isEmpty() ? QStringLiteral("NULL") : "'" + run.ending + "'")
                                   .arg(run.rows.size())}));
            for (const ArchivedRow &row : run.rows)
                velt::AppendCopyLine(lines, velt::RowValues(run.id, row));
        }
        // Every run's rows go in through a single COPY.
        QVERIFY2(velt::CopyIn(db, QStringLiteral("COPY rows (%1) FROM STDIN").arg(velt::RowColumns()), lines, &error),
                 qPrintable(error));
        before = admin.value(kRowsSum);
        timesBefore = admin.value(kTimesSum);
        // 17 rows: 8 + 4 + 5.
        QVERIFY(before.startsWith("17 "));
    }

    // A station of this version meets it and brings it up to date.
    const std::unique_ptr<ArchiveStore> server = openServer(url);
    QVERIFY(server);
    Admin admin(cluster_, database);
    // Opening the server brought the schema up to the current version.
    QCOMPARE(admin.value("SELECT version FROM archive_schema"), QString::number(velt::kArchiveSchemaVersion));
    // Both checksums are unchanged: no row was lost or altered, and readings and gaps kept their
    // times.
    QCOMPARE(admin.value(kRowsSum), before);
    QCOMPARE(admin.value(kTimesSum), timesBefore);

    // Each logger record dated by its meter time less the run's offset;
    // the one of no date stays undated.
    const OldRun &logger = runs[1];
    for (const ArchivedRow &row : logger.rows) {
        const QDateTime expected = velt::RowTimeOnServer(row, utc(logger.startedUtc), logger.startedLocal);
        const QString stored = admin.value(QStringLiteral("SELECT COALESCE(utc, 'none') FROM rows WHERE run_id = 2 AND seq = %1").arg(row.seq));
        QCOMPARE(stored, expected.isValid() ? velt::UtcText(expected) : QStringLiteral("none"));
    }
    // For example, 02:10 on 1 December in Moscow is 23:10 UTC on 30 November.
    QCOMPARE(admin.value("SELECT utc FROM rows WHERE run_id = 2 AND seq = 2"), QStringLiteral("2025-11-30T23:10:00.000Z"));
    QCOMPARE(admin.value("SELECT utc FROM rows WHERE run_id = 2 AND seq = 3"), QStringLiteral("2025-12-01T00:10:00.000Z"));

    // Every row in the table of its month.
    QCOMPARE(admin.column("SELECT DISTINCT tableoid::regclass::text || ' ' || COALESCE(left(utc, 7), '-') FROM rows ORDER BY 1"),
             (QStringList{"rows_2025_11 2025-11", "rows_2025_12 2025-12", "rows_2026_01 2026-01", "rows_2026_02 2026-02",
                          "rows_2026_03 2026-03", "rows_undated -"}));
    // Each run's span and last row, as the rows arriving from now on keep them.
    QCOMPARE(admin.column("SELECT concat_ws(' ', id, earliest_utc, latest_utc, last_seq, COALESCE(last_row_utc, '-')) "
                          "FROM runs ORDER BY id"),
             (QStringList{"1 2026-01-31T23:59:53.000Z 2026-02-01T00:00:14.000Z 8 2026-02-01T00:00:14.000Z",
                          "2 2025-11-30T20:30:00.000Z 2025-12-01T00:10:00.000Z 4 -",
                          "3 2026-03-10T08:00:03.000Z 2026-03-10T08:00:15.000Z 5 2026-03-10T08:00:15.000Z"}));
    // The fleet's last rows, found in their months (and the undated one).
    QHash<QString, int> lastSeq;
    // A station with no last row is counted with seq 0.
    for (const velt::StationSnapshot &station : server->Stations())
        lastSeq.insert(station.run.station, station.lastRow ? station.lastRow->seq : 0);
    QCOMPARE(lastSeq.value(QStringLiteral("печь-1")), 8);
    QCOMPARE(lastSeq.value(QStringLiteral("печь-2")), 4);
    QCOMPARE(lastSeq.value(QStringLiteral("печь-3")), 5);
    // And read back as they were written.
    const QList<ArchivedRow> read = velt::test::RowsOf(*server, 1);
    QCOMPARE(read.size(), 8);
    QVERIFY(read[3].gap);
    QCOMPARE(read[7].utc, runs[0].rows[7].utc);
}

void TestArchiveMonths::aTimeRangeReadsOnlyItsMonths_data()
{
    // A query, whether to run EXPLAIN with ANALYZE, and the only tables the plan may touch.
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("analyze");
    QTest::addColumn<QStringList>("tables");
    QTest::newRow("a day of February") << "SELECT count(*) FROM rows WHERE utc >= '2026-02-01' AND utc < '2026-02-02'"
                                       << false << QStringList{"rows_2026_02"};
    QTest::newRow("across the end of January")
        << "SELECT count(*) FROM rows WHERE utc BETWEEN '2026-01-31T23:00:00.000Z' AND '2026-02-01T01:00:00.000Z'" << false
        << QStringList{"rows_2026_01", "rows_2026_02"};
    QTest::newRow("the dashboard's query of March")
        << "SELECT rows.utc::timestamptz AS \"time\", runs.station AS metric, rows.wbgt AS value FROM rows "
           "JOIN runs ON runs.id = rows.run_id WHERE runs.kind = 'session' AND rows.gap = 0 "
           "AND rows.utc BETWEEN '2026-03-01T00:00:00.000Z' AND '2026-03-31T23:59:59.999Z' ORDER BY 1"
        << false << QStringList{"runs", "rows_2026_03"};
    // The fleet's last rows: each read only from its own month.
    QTest::newRow("the stations' last rows")
        << "SELECT w.seq FROM runs r JOIN rows w ON w.run_id = r.id AND w.seq = r.last_seq AND w.utc = r.last_row_utc "
           "WHERE r.id IN (1, 3)"
        << true << QStringList{"runs", "rows_2026_02", "rows_2026_03"};
}

void TestArchiveMonths::aTimeRangeReadsOnlyItsMonths()
{
    QFETCH(QString, query);
    QFETCH(bool, analyze);
    QFETCH(QStringList, tables);
    // Static, so the archive is built once for all data rows; if the build fails, the name stays
    // empty and the next row tries again.
    static QString database;
    if (database.isEmpty())
        QVERIFY(!migratedArchive(&database).isEmpty());
    Admin admin(cluster_, database);
    // ANALYZE gives the planner statistics for the rows just loaded.
    QVERIFY(admin.run({"ANALYZE"}));
    const QString plan =
        admin.value(QStringLiteral("EXPLAIN (FORMAT JSON%1) %2").arg(analyze ? QStringLiteral(", ANALYZE") : QString(), query));
    QSet<QString> read;
    // EXPLAIN's JSON is an array whose first element holds the root plan under "Plan".
    tablesOf(QJsonDocument::fromJson(plan.toUtf8()).array().at(0).toObject().value("Plan").toObject(), analyze, &read);
    // Both lists are sorted, so the order in which the plan names its tables does not matter.
    QStringList sorted(read.begin(), read.end());
    sorted.sort();
    tables.sort();
    QVERIFY2(sorted == tables, qPrintable(sorted.join(", ") + "\n" + plan));
}

// Returns an empty URL if the schema or the COPY fails; a failing statement in admin.run only
// warns.
QString TestArchiveMonths::migratedArchive(QString *database)
{
    const QString url = newDatabase(database);
    Admin admin(cluster_, *database);
    QSqlDatabase db = admin.db();
    QString error;
    // The schema of version 7, as in the migration test.
    if (!velt::PrepareArchiveSchema(db, &error, 7))
        return {};
    QByteArray lines;
    for (const OldRun &run : oldRuns()) {
        // Every run is marked stopped here, the March one included.
        admin.run({QStringLiteral("INSERT INTO runs (id, uuid, kind, started_utc, started_local, ending, station, row_count) "
                                  "VALUES (%1, 'u-%1', '%2', '%3', '%4', 'stopped', 'печь-%1', %5)")
                       .arg(run.id)
                       .arg(run.kind, run.startedUtc, run.startedLocal)
                       .arg(run.rows.size())});
        for (const ArchivedRow &row : run.rows)
            velt::AppendCopyLine(lines, velt::RowValues(run.id, row));
    }
    // And a station's months of readings, so that the planner sees the
    // rows a real archive holds, thousands to a run.
    admin.run({"INSERT INTO runs (id, uuid, kind, started_utc, started_local, ending, station, row_count) "
               "VALUES (4, 'u-4', 'session', '2026-01-01T00:00:00.000Z', '2026-01-01 03:00:00', 'stopped', 'печь-4', 30000)",
               "INSERT INTO rows (run_id, seq, time_label, utc, rh_word, ta_word, tg_word, gap) SELECT 4, g, '00:00:00', "
               "to_char(timestamp '2026-01-01' + g * interval '4 minutes', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), 450, 280, 320, 0 "
               "FROM generate_series(1, 30000) g"});
    // The rows are all in before the second PrepareArchiveSchema, which is called with no version
    // and so brings the archive up to date.
    if (!velt::CopyIn(db, QStringLiteral("COPY rows (%1) FROM STDIN").arg(velt::RowColumns()), lines, &error)
        || !velt::PrepareArchiveSchema(db, &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    return url;
}

// Starts from an empty archive: rows arriving for a month with no table yet must create it.
void TestArchiveMonths::rowsOfANewMonthGetItsTable()
{
    QString database;
    const QString url = newDatabase(&database);
    const std::unique_ptr<ArchiveStore> server = openServer(url);
    QVERIFY(server);
    Admin admin(cluster_, database);
    QCOMPARE(admin.column("SELECT tableoid::regclass::text FROM rows"), QStringList());

    velt::RunSummary session;
    session.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    session.kind = velt::kRunSession;
    session.startedUtc = utc("2027-05-31T23:59:57.000Z");
    session.startedLocal = "2027-06-01 02:59:57";
    session.station = "цех-9";
    QList<ArchivedRow> rows;
    // Readings 3 s apart from 23:59:57 on 31 May: seq 1 falls in May, and seqs 2 and 3 (00:00:00
    // and 00:00:03) fall in June.
    for (int seq = 1; seq <= 3; ++seq) {
        const QDateTime at = session.startedUtc.addSecs(3 * seq - 3);
        rows << ArchivedRow::Reading(at.toString("HH:mm:ss"), at, 450, 280, 320);
        rows.last().seq = seq;
    }
    QVERIFY2(server->Receive(session, rows), qPrintable(server->lastError()));
    QCOMPARE(admin.column("SELECT tableoid::regclass::text || ' ' || seq FROM rows ORDER BY seq"),
             (QStringList{"rows_2027_05 1", "rows_2027_06 2", "rows_2027_06 3"}));
    // Sent again after a lost answer: nothing added.
    QVERIFY2(server->Receive(session, rows), qPrintable(server->lastError()));
    QCOMPARE(admin.value("SELECT count(*) FROM rows"), QStringLiteral("3"));
    QCOMPARE(admin.value("SELECT row_count || ' ' || last_seq || ' ' || last_row_utc FROM runs"),
             QStringLiteral("3 3 2027-06-01T00:00:03.000Z"));

    // Retention took June's table while this connection thought it there:
    // the next rows of June make it again rather than go to the undated.
    QVERIFY(admin.run({"ALTER TABLE rows DETACH PARTITION rows_2027_06", "DROP TABLE rows_2027_06"}));
    // Nine seconds after the start is 00:00:06 on 1 June; seqs 2 and 3 went with the dropped
    // table.
    ArchivedRow next = ArchivedRow::Reading("03:00:06", session.startedUtc.addSecs(9), 451, 281, 321);
    next.seq = 4;
    QVERIFY2(server->Receive(session, {next}), qPrintable(server->lastError()));
    QCOMPARE(admin.column("SELECT tableoid::regclass::text || ' ' || seq FROM rows ORDER BY seq"),
             (QStringList{"rows_2027_05 1", "rows_2027_06 4"}));

    // A logger download: its records dated on the way in.
    velt::RunSummary download = session;
    download.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    download.kind = velt::kRunDownload;
    download.ending = "logger-end";
    // 23:00 local on 30 April is 20:00 UTC, and 04:00 on 1 May is 01:00 UTC, so the two records
    // land in different months.
    QList<ArchivedRow> records{ArchivedRow::Logger(record(2027, 4, 30, 23, 0, 1)),
                               ArchivedRow::Logger(record(2027, 5, 1, 4, 0, 2))};
    records[0].seq = 1;
    records[1].seq = 2;
    QVERIFY2(server->Receive(download, records), qPrintable(server->lastError()));
    // Sent twice on purpose: the query below would show any duplicate.
    QVERIFY2(server->Receive(download, records), qPrintable(server->lastError()));
    QCOMPARE(admin.column("SELECT tableoid::regclass::text || ' ' || utc FROM rows WHERE record IS NOT NULL ORDER BY seq"),
             (QStringList{"rows_2027_04 2027-04-30T20:00:00.000Z", "rows_2027_05 2027-05-01T01:00:00.000Z"}));
}

// One station to each run. The local start is the UTC text itself, and an empty ending leaves the
// April run recording. The store closes when the function returns, or on the first failed send,
// which yields an empty URL.
QString TestArchiveMonths::archiveForPruning(QString *database)
{
    const QString url = newDatabase(database);
    const std::unique_ptr<ArchiveStore> server = openServer(url);
    if (!server)
        return {};
    const struct {
        const char *from;
        int rows;
        const char *ending;
    } runs[] = {{"2026-01-10T08:00:00.000Z", 30, "stopped"},
                {"2026-02-27T23:00:00.000Z", 40, "stopped"},  // to 2026-02-27T23:39
                {"2026-03-31T23:59:00.000Z", 20, "stopped"},  // to 2026-04-01T00:18, across the month's end
                {"2026-04-10T08:00:00.000Z", 10, ""}};
    int station = 0;
    for (const auto &spec : runs) {
        velt::RunSummary run;
        run.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        run.kind = velt::kRunSession;
        run.startedUtc = utc(spec.from);
        run.startedLocal = run.startedUtc.toString("yyyy-MM-dd HH:mm:ss");
        run.station = QStringLiteral("печь-%1").arg(++station);
        run.ending = spec.ending;
        QList<ArchivedRow> rows;
        // A reading a minute.
        for (int seq = 1; seq <= spec.rows; ++seq) {
            // One reading a minute from the start: 40 readings from 23:00 end at 23:39.
            const QDateTime at = run.startedUtc.addSecs(60 * (seq - 1));
            rows << ArchivedRow::Reading(at.toString("HH:mm:ss"), at, 450, 280, 320);
            rows.last().seq = seq;
        }
        if (!server->Receive(run, rows)) {
            qWarning("%s", qPrintable(server->lastError()));
            return {};
        }
    }
    return url;
}

void TestArchiveMonths::pruneRemovesWholeMonthsAndKeepsARunAcrossTheirEndWhole()
{
    QString database;
    const QString url = archiveForPruning(&database);
    QVERIFY(!url.isEmpty());
    Admin admin(cluster_, database);
    const QString months = QStringLiteral("SELECT c.relname FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid "
                                          "WHERE i.inhparent = 'rows'::regclass ORDER BY 1");
    // rows_undated exists even though no row lacks a date.
    QCOMPARE(admin.column(months), (QStringList{"rows_2026_01", "rows_2026_02", "rows_2026_03", "rows_2026_04", "rows_undated"}));

    // No terminal and no --yes: nothing goes.
    const QStringList prune{"--archive", url, "archive", "prune", "--before", "2026-04-15"};
    CliRun run = runCli(prune);
    QCOMPARE(run.exitCode, 2);
    // Without --yes and with no terminal to ask at, the plan is only printed and the exit code is
    // 2.
    QVERIFY2(run.err.contains("--yes"), run.err.constData());
    // January and February hold 30 + 40 = 70 rows.
    QVERIFY2(run.err.contains(QStringLiteral("Будут удалены месяцы 2026-01 … 2026-02 (2): 2 прогона, 70 записей").toUtf8()),
             run.err.constData());
    QCOMPARE(admin.value("SELECT count(*) FROM runs"), QStringLiteral("4"));

    run = runCli(prune + QStringList{"--yes"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains(QStringLiteral("Удалены месяцы 2026-01 … 2026-02 (2): 2 прогона, 70 записей").toUtf8()),
             run.err.constData());
    // The run across the end of March keeps March.
    QVERIFY2(run.err.contains(QStringLiteral("Оставлен месяц 2026-03").toUtf8())
                 && run.err.contains(QStringLiteral("(1 прогон)").toUtf8()),
             run.err.constData());
    QCOMPARE(admin.column(months), (QStringList{"rows_2026_03", "rows_2026_04", "rows_undated"}));
    // Each run left has as many rows as its row_count.
    QCOMPARE(admin.column("SELECT station || ' ' || row_count || ' ' || (SELECT count(*) FROM rows WHERE run_id = runs.id) "
                          "FROM runs ORDER BY station"),
             (QStringList{"печь-3 20 20", "печь-4 10 10"}));

    run = runCli(prune + QStringList{"--yes"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains(QStringLiteral("Удалять нечего").toUtf8()), run.err.constData());
    // Once the run of April ends, April's start holds March no longer.
    QVERIFY(admin.run({"UPDATE runs SET ending = 'stopped' WHERE station = 'печь-4'"}));
    // The runs of March and April hold 20 + 10 = 30 rows.
    run = runCli({"--archive", url, "archive", "prune", "--before", "2026-05-01", "--yes"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains(QStringLiteral("Удалены месяцы 2026-03 … 2026-04 (2): 2 прогона, 30 записей").toUtf8()),
             run.err.constData());
    // Every row has gone, those of the April run included.
    QCOMPARE(admin.value("SELECT count(*) FROM rows"), QStringLiteral("0"));
}

void TestArchiveMonths::pruneAsksAtATerminal_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("runsLeft");
    // Answering no leaves all four runs; answering yes removes the runs of January and February.
    QTest::newRow("no") << "н" << 4;
    QTest::newRow("yes") << "д" << 2;
}

void TestArchiveMonths::pruneAsksAtATerminal()
{
    QFETCH(QString, answer);
    QFETCH(int, runsLeft);
    QString database;
    const QString url = archiveForPruning(&database);
    QVERIFY(!url.isEmpty());
    // velt-cli on a pseudo-terminal of script's, the answer typed in.
    QProcess terminal;
    velt::test::cli::prepare(terminal, {});
    const QString command = QStringLiteral("'%1' --archive '%2' archive prune --before 2026-04-15")
                                .arg(QStringLiteral(VELT_CLI_PATH), url);
    // script runs velt-cli on a pseudo-terminal: -q drops its own messages, -e returns the
    // command's exit code, and /dev/null takes the typescript.
    terminal.start(QStringLiteral("script"), {"-q", "-e", "-c", command, "/dev/null"});
    QVERIFY2(terminal.waitForStarted(10000), "script did not start within 10 s");
    QByteArray seen;
    QDeadlineTimer asked(30000);
    // Output is read until the question's prompt appears, 30 s pass, or script ends.
    while (!seen.contains("[д/Н]") && !asked.hasExpired() && terminal.state() == QProcess::Running) {
        terminal.waitForReadyRead(200);
        seen += terminal.readAll();
    }
    QVERIFY2(seen.contains("[д/Н]"), qPrintable("no question within 30 s: " + QString::fromUtf8(seen)));
    // The carriage return is the Enter key at a terminal.
    terminal.write((answer + "\r").toUtf8());
    QVERIFY2(terminal.waitForFinished(30000), "velt-cli did not end within 30 s of the answer");
    seen += terminal.readAll();
    QVERIFY2(terminal.exitCode() == 0, seen.constData());
    Admin admin(cluster_, database);
    QVERIFY2(admin.value("SELECT count(*) FROM runs") == QString::number(runsLeft), seen.constData());
    // Either answer exits with code 0; the messages tell them apart.
    QVERIFY2(seen.contains(runsLeft == 4 ? QStringLiteral("Ничего не удалено").toUtf8() : QByteArray("Удалены")),
             seen.constData());
}

void TestArchiveMonths::aStationPrunesOnlyWhatItsServerHoldsWhole()
{
    QString database;
    const QString url = newDatabase(&database);
    QString reason;
    const std::optional<velt::ServerAddress> address = velt::ParseServerAddress(url, &reason);
    QVERIFY2(address, qPrintable(reason));
    QTemporaryDir dir;
    const QString local = dir.filePath("station.sqlite");
    // Four ended runs: sent and old, not sent, sent but lost on the server
    // since, and sent but recent.
    QList<qint64> ids;
    {
        std::unique_ptr<ArchiveStore> store = ArchiveStore::Open(local, &reason);
        QVERIFY2(store, qPrintable(reason));
        for (int i = 0; i < 4; ++i) {
            velt::RunStart start;
            start.kind = velt::kRunSession;
            start.station = QStringLiteral("печь-%1").arg(i + 1);
            // Run 2 names no server, so sync never sends it.
            start.forwardTo = i == 1 ? QString() : address->key();
            const qint64 run = store->BeginRun(start);
            QVERIFY(run > 0);
            for (int seq = 1; seq <= 5; ++seq)
                QVERIFY(velt::test::AppendReading(*store, run, seq, "10:00:00", QDateTime::currentDateTimeUtc(), 450, 280, 320));
            QVERIFY(store->EndRun(run, velt::RunEnding::Stopped));
            ids << run;
        }
    }
    // Sync sends runs 1, 3 and 4 to the server.
    CliRun run = runCli({"--archive", url, "--local-archive", local, "archive", "sync"});
    QCOMPARE(run.exitCode, 0);
    // Three of them ended long ago; the server lost the third's rows.
    {
        // A direct SQLite connection backdates the end of the first three runs; its scope closes
        // the handle before removeDatabase.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("age"));
        db.setDatabaseName(local);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("UPDATE runs SET ended_utc = '2025-06-01T10:00:00.000Z' WHERE id IN (%1, %2, %3)")
                               .arg(ids[0])
                               .arg(ids[1])
                               .arg(ids[2])));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("age"));
    Admin admin(cluster_, database);
    // Run 3 keeps only seqs 1 and 2 on the server.
    QVERIFY(admin.run({"DELETE FROM rows WHERE run_id = (SELECT id FROM runs WHERE station = 'печь-3') AND seq > 2"}));

    // The server's password comes from the environment: a run names its
    // server without it.
    qputenv("PGPASSWORD", PostgresCluster::password().toUtf8());
    // Only runs ended before 2026-01-01 qualify, so run 4, ended just now, is no candidate.
    run = runCli({"--archive", local, "archive", "prune", "--before", "2026-01-01", "--yes"});
    qunsetenv("PGPASSWORD");
    QCOMPARE(run.exitCode, 0);
    // Only run 1 is both old and whole on the server; runs 2 and 3 are kept.
    QVERIFY2(run.err.contains(QStringLiteral("Удалены 1 прогон (5 записей)").toUtf8()), run.err.constData());
    QVERIFY2(run.err.contains(QStringLiteral("которых нет целиком на сервере: 2 прогона").toUtf8()), run.err.constData());
    std::unique_ptr<ArchiveStore> store = ArchiveStore::OpenForReading(local, &reason);
    QVERIFY2(store, qPrintable(reason));
    QStringList left;
    for (const velt::RunSummary &kept : store->ListRuns())
        left << kept.station + QLatin1Char(' ') + QString::number(velt::test::RowsOf(*store, kept.id).size());
    left.sort();
    QCOMPARE(left, (QStringList{"печь-2 5", "печь-3 5", "печь-4 5"}));
    // The server's copy is untouched.
    QCOMPARE(admin.value("SELECT count(*) FROM rows"), QStringLiteral("12"));
}

// Runs the tests under QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestArchiveMonths)
#include "tst_archive_months.moc"
