// The central archive on a real PostgreSQL server started for the test:
// stations recording into it at once, store and forward across a server
// that goes away, a station killed before it could send, and a server that
// refuses the station.

#include "archive/archive_forwarder.h"
#include "archive/archive_store.h"
#include "archive/postgres_copy.h"
#include "archive/run_recorder.h"
#include "archive/server_address.h"
#include "measure/measurement_record.h"
#include "tests/support/archive_rows.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/meter_fixture.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/program.h"
#include "tests/support/test_shard.h"
#include "tools/sim/meter_simulator.h"
#include "ui/form_archive.h"
#include "ui/logger_page.h"
#include "ui/string_grid.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <memory>

using velt::ArchiveStore;
using velt::sim::MeterSimulator;
using velt::test::PostgresCluster;

namespace {

// Builds the environment for every velt-cli child: the inherited environment, with XDG_DATA_HOME
// pointed at the given folder so that the tool's per-user data stays in the test's temporary
// directory. LC_ALL and LANG are forced to C.UTF-8 so that text and number formatting in the
// output do not depend on the machine running the test.
QProcessEnvironment cliEnvironment(const QString &dataHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("LANG", "C.UTF-8");
    return env;
}

// Outcome of one velt-cli run. exitCode stays -1 when the run timed out or did not exit normally,
// so a QCOMPARE against 0 fails in both cases instead of reading a meaningless code.
struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs velt-cli to the end and collects its exit code and both output streams. If the process
// passes timeoutMs, it is killed and given five seconds to be reaped. The result then carries
// exitCode -1 and a message of the test's own in err, with none of the tool's output.
CliRun runCli(const QStringList &arguments, const QString &dataHome, int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(dataHome));
    process.start(QStringLiteral(VELT_CLI_PATH), arguments);
    CliRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        run.err = "velt-cli did not finish within the test's bound";
        return run;
    }
    // A crashed process reports a status other than NormalExit, and its exitCode() means nothing,
    // so -1 is kept for that case.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Reads a running velt-cli's standard output until it has printed lines
// lines in all (the header counts), or the bound runs out.
bool waitForLines(QProcess &process, QByteArray &out, int lines, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (out.count('\n') < lines && !deadline.hasExpired()) {
        // A monitor that has exited will print nothing more, so the loop stops here rather than
        // spinning until the deadline.
        if (process.state() == QProcess::NotRunning)
            break;
        // Waits in 100 ms slices, so the deadline and the process state are checked again even
        // when no output arrives.
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    // The last read picks up output that arrived after the final wait, for example lines written
    // just before the process exited.
    out += process.readAllStandardOutput();
    // Example: with lines = 3, a header and two readings are enough.
    return out.count('\n') >= lines;
}

// Returns a running simulated meter, or null when start() fails, so callers can QVERIFY the
// pointer.
std::unique_ptr<MeterSimulator> startMeter()
{
    auto meter = std::make_unique<MeterSimulator>();
    return meter->start() ? std::move(meter) : nullptr;
}

// The meter's device path as a QString, in the form passed to velt-cli's --port.
QString pathOf(const MeterSimulator &meter) { return QString::fromStdString(meter.devicePath()); }

// Stations station-0, station-1, …: a simulated meter each and a velt-cli
// monitor of count readings recording through its own local archive into
// the server at url.
struct Stations {
    // Index-aligned: monitors[i] reads meters[i], records as station-i and keeps its local archive
    // in station-i.sqlite.
    std::vector<std::unique_ptr<MeterSimulator>> meters;
    std::vector<std::unique_ptr<QProcess>> monitors;

    // Starts one meter and one monitor per station, all sending to the same url; each monitor
    // takes count readings. The processes are started but not waited for; callers read their
    // output through monitors. Returns false at the first meter that fails to start, and processes
    // started before that stay in monitors.
    bool start(int stations, const QString &url, const QTemporaryDir &dir, const QString &dataHome, int count)
    {
        for (int i = 0; i < stations; ++i) {
            meters.push_back(startMeter());
            if (!meters.back())
                return false;
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(cliEnvironment(dataHome));
            process->start(QStringLiteral(VELT_CLI_PATH),
                           {"--port", pathOf(*meters.back()), "--archive", url, "--local-archive",
                            dir.filePath(QStringLiteral("station-%1.sqlite").arg(i)), "--station",
                            QStringLiteral("station-%1").arg(i), "monitor", "--count", QString::number(count)});
            monitors.push_back(std::move(process));
        }
        return true;
    }
};

// Flattens every row of run in store into one tab-joined string per row, so that rows on the
// server and at the station can be compared with a single QCOMPARE of two lists.
QStringList cellsOf(ArchiveStore &store, qint64 run)
{
    QStringList lines;
    for (const velt::ArchivedRow &row : velt::test::RowsOf(store, run))
        lines << row.cells().join('\t');
    return lines;
}

// A fixed logger record whose address, ta and minute follow address, so that two records made from
// 0 and 1 differ in three fields and a lost or swapped record shows in a cell comparison. For
// example, address 1 gives ta 216 and minute 1.
velt::LoggerRecord loggerRecord(int address)
{
    velt::LoggerRecord record;
    record.address = static_cast<std::uint16_t>(address);
    record.RH = 455;
    record.ta = static_cast<std::uint16_t>(215 + address);
    record.tg = 240;
    record.hour = 9;
    record.minute = static_cast<std::uint8_t>(address);
    record.date1 = 26;
    record.date2 = 12;
    record.date3 = 12;
    return record;
}

}  // namespace

// QTest runs the private slots in the order they are declared, with init before each test
// function. cluster_ is shared by every function; the functions that stop it start it again before
// any check that could return early.
class TestCentralArchive : public QObject {
    Q_OBJECT
private slots:
    // Each function in one of the shards ctest runs side by side.
    void init()
    {
        // QSKIP in init marks the function about to run as skipped, so its body never runs in this
        // shard.
        if (!velt::test::InThisShard(QTest::currentTestFunction()))
            QSKIP("run by another shard");
    }
    // Runs once before any test function; all databases the tests use live on the cluster created
    // here.
    void initTestCase();
    void addressesAreReadAsLibpqReadsThem_data();
    void addressesAreReadAsLibpqReadsThem();
    void copyReadsBackWhatWasWritten_data();
    void copyReadsBackWhatWasWritten();
    void batchesSentTwiceAddNothing();
    void aRunsPlaceInTheSurveyFollowsItsEdits();
    void aBatchOfManyLinesArrivesWholeOrNotAtAll();
    void stationsRecordAtOnce_data();
    void stationsRecordAtOnce();
    void serverStoppedMidSessionLosesNothing();
    void stationKilledBeforeSendingIsSentBySync();
    void refusingServerNeverStopsTheMeasurement_data();
    void refusingServerNeverStopsTheMeasurement();
    void passwordFromTheEnvironment();
    void otherSpellingsOfOneServerAreOneDestination();
    void lockedStationArchiveIsNotTheServersFault();
    void serverThatLostRowsGetsThemAgain();
    void archiveWindowBrowsesEveryStation();
    void archiveWindowBrowseCreatesNothing();
    void windowShowsTheBacklogWhileTheServerIsAway();

private:
    // A fresh database on the cluster and the address of it.
    QString newDatabase();
    std::unique_ptr<ArchiveStore> openServer(const QString &url);
    // A station's archive in dir forwarding to a fresh database, and the
    // start of a session of station's recorded for it there.
    struct Forwarding {
        // url carries the credentials as the cluster gives them. destination is the server store's
        // path(): the string that runs are bound to, and the key that Backlog and ForwardBatch
        // use.
        QString url, destination;
        std::unique_ptr<ArchiveStore> server, local;
        velt::RunStart session;
    };
    Forwarding openForwarding(const QTemporaryDir &dir, const QString &station);

    // One PostgreSQL server for the whole test case. Several functions stop it and start it again
    // while it is in use.
    PostgresCluster cluster_;
    QTemporaryDir dataHome_;
    // Number of databases made so far. newDatabase names the next one plant_<count>, and tests
    // that need the latest database's name rebuild it from this counter.
    int databases_ = 0;
};

void TestCentralArchive::initTestCase()
{
    // A failure here ends the whole run with the cluster's own error text, because every function
    // needs the server.
    QVERIFY2(cluster_.Create(), qPrintable(cluster_.error()));
}

QString TestCentralArchive::newDatabase()
{
    // Pre-increment: the first database is plant_1, the second plant_2.
    const QString name = QStringLiteral("plant_%1").arg(++databases_);
    // A failed CREATE DATABASE is only warned about. The URL is still returned, and the failure
    // surfaces when a test connects.
    if (!cluster_.CreateDatabase(name))
        qWarning("CREATE DATABASE %s: %s", qPrintable(name), qPrintable(cluster_.error()));
    return cluster_.url(name);
}

TestCentralArchive::Forwarding TestCentralArchive::openForwarding(const QTemporaryDir &dir, const QString &station)
{
    // Either store may come back null and destination stays empty if the server did not open, so
    // every caller checks both stores before using them.
    Forwarding forwarding;
    forwarding.url = newDatabase();
    forwarding.server = openServer(forwarding.url);
    QString reason;
    // The local archive is always station.sqlite in dir, so each test that calls this needs its
    // own temporary directory.
    forwarding.local = ArchiveStore::Open(dir.filePath("station.sqlite"), &reason);
    if (!forwarding.local)
        qWarning("%s", qPrintable(reason));
    if (forwarding.server)
        forwarding.destination = forwarding.server->path();
    // Fixed port and meter type recorded with the session; station and forwardTo tie the run to
    // this station and this server.
    forwarding.session.kind = velt::kRunSession;
    forwarding.session.port = "/dev/ttyUSB0";
    forwarding.session.meterType = 24;
    forwarding.session.station = station;
    forwarding.session.forwardTo = forwarding.destination;
    return forwarding;
}

std::unique_ptr<ArchiveStore> TestCentralArchive::openServer(const QString &url)
{
    QString reason;
    // Parsing first lets a malformed address be reported by its reason without any connection
    // being tried.
    const std::optional<velt::ServerAddress> address = velt::ParseServerAddress(url, &reason);
    if (!address) {
        qWarning("%s", qPrintable(reason));
        return nullptr;
    }
    std::unique_ptr<ArchiveStore> store = ArchiveStore::OpenServer(*address, &reason);
    if (!store)
        qWarning("%s", qPrintable(reason));
    return store;
}

void TestCentralArchive::addressesAreReadAsLibpqReadsThem_data()
{
    // Each row gives an address and what parsing must yield: the fields, the form shown to the
    // user (without the password) and the normalised key that identifies the server.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    // The other expected columns of a refused row are not read.
    QTest::addColumn<QString>("shown");  // empty: the address is refused
    QTest::addColumn<QString>("key");

    // The percent-encoded password disappears from the shown form. The key moves the user into the
    // query and fills in the default port 5432.
    QTest::newRow("socket folder") << "postgresql://station:s3cr%40t@/plant?host=/run/postgresql" << "station"
                                   << "/run/postgresql" << -1 << "plant"
                                   << "postgresql://station@/plant?host=/run/postgresql"
                                   << "postgresql:///plant?host=/run/postgresql&port=5432&user=station";
    // host keeps the trailing slash as written, but the key drops it, so both spellings give the
    // same key.
    QTest::newRow("socket folder with a slash and a port")
        << "postgresql://station@/plant?host=/run/postgresql/&port=5544" << "station" << "/run/postgresql/" << 5544
        << "plant" << "postgresql://station@:5544/plant?host=/run/postgresql/"
        << "postgresql:///plant?host=/run/postgresql&port=5544&user=station";
    QTest::newRow("host and port") << "postgresql://station:pw@db.plant.local:5433/archive" << "station"
                                   << "db.plant.local" << 5433 << "archive"
                                   << "postgresql://station@db.plant.local:5433/archive"
                                   << "postgresql://station@db.plant.local:5433/archive";
    QTest::newRow("short scheme, no user") << "postgres://10.0.0.5/plant" << "" << "10.0.0.5" << -1 << "plant"
                                           << "postgresql://10.0.0.5/plant" << "postgresql://10.0.0.5:5432/plant";
    QTest::newRow("nothing but the database") << "postgresql:///plant" << "" << "" << -1 << "plant"
                                              << "postgresql:///plant" << "postgresql://:5432/plant";
    // The refused rows start here. The test also checks that the reason for the first of them does
    // not repeat its password, "pw".
    QTest::newRow("no database") << "postgresql://station:pw@host/" << "" << "" << -1 << "" << "" << "";
    QTest::newRow("unknown parameter") << "postgresql://host/plant?sslmode=require" << "" << "" << -1 << "" << ""
                                       << "";
    QTest::newRow("port out of range") << "postgresql://host:70000/plant" << "" << "" << -1 << "" << "" << "";
    // A primary and its standby, as libpq takes several servers.
    QTest::newRow("a primary and a standby on sockets")
        << "postgresql://web:pw@/plant?host=/run/a/,/run/b&port=5432,5433&target_session_attrs=prefer-standby" << "web"
        << "/run/a/,/run/b" << -1 << "plant"
        << "postgresql://web@/plant?host=/run/a/,/run/b&port=5432,5433&target_session_attrs=prefer-standby"
        << "postgresql:///plant?host=/run/a,/run/b&port=5432,5433&user=web";
    // The key gives each server a port: 5433 as written for db1, and the default 5432 for db2.
    QTest::newRow("two servers in the authority")
        << "postgresql://station:pw@db1:5433,db2/plant?target_session_attrs=read-write" << "station" << "db1,db2" << -1
        << "plant" << "postgresql://station@db1:5433,db2/plant?target_session_attrs=read-write"
        << "postgresql://station@db1:5433,db2:5432/plant";
    // Hosts given in the query with what an authority cannot hold stay in
    // the query, so that the key reads back as itself.
    QTest::newRow("hosts in the query that no authority holds")
        << "postgresql://web@/plant?host=db%3Fa=1,db2" << "web" << "db?a=1,db2" << -1 << "plant"
        << "postgresql://web@/plant?host=db?a%3D1,db2"
        << "postgresql:///plant?host=db?a%3D1,db2&port=5432,5432&user=web";
    QTest::newRow("a choice libpq does not know") << "postgresql://h1,h2/plant?target_session_attrs=fastest" << "" << ""
                                                  << -1 << "" << "" << "";
    // Three ports for two socket folders cannot be paired, so the address is refused.
    QTest::newRow("more ports than servers") << "postgresql:///plant?host=/a,/b&port=1,2,3" << "" << "" << -1 << "" << ""
                                             << "";
}

void TestCentralArchive::addressesAreReadAsLibpqReadsThem()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QString reason;
    // Parses url and checks every expected column. It then checks two round trips: the key parses
    // to itself, and the shown form parses back to the same host with no password.
    const std::optional<velt::ServerAddress> address = velt::ParseServerAddress(url, &reason);
    if (shown.isEmpty()) {
        QVERIFY2(!address, qPrintable(url));
        QVERIFY(!reason.isEmpty());
        // The refusal text must not repeat a password taken from the address.
        QVERIFY2(!reason.contains("pw"), qPrintable(reason));
        return;
    }
    QVERIFY2(address, qPrintable(reason));
    QTEST(address->user, "user");
    QTEST(address->host, "host");
    QTEST(address->port, "port");
    QTEST(address->database, "database");
    QCOMPARE(address->display(), shown);
    QTEST(address->key(), "key");
    // The key reads back as the same server, and is its own key.
    const std::optional<velt::ServerAddress> keyed = velt::ParseServerAddress(address->key(), &reason);
    QVERIFY2(keyed, qPrintable(address->key()));
    QCOMPARE(keyed->key(), address->key());
    // What is shown reads back as the same address, without the password.
    const std::optional<velt::ServerAddress> again = velt::ParseServerAddress(address->display(), &reason);
    QVERIFY(again);
    QCOMPARE(again->host, address->host);
    QVERIFY(again->password.isEmpty());
}

void TestCentralArchive::copyReadsBackWhatWasWritten_data()
{
    // The values sit at the edges of COPY's text format and of number printing. They cover
    // backslash, tab, newline and carriage return, plus the literal \N that COPY reads as NULL
    // unless escaped. They also cover negative zero, extreme magnitudes and bytes 0x00 and 0xff.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("tenths") << "double precision" << QVariant(17.5);
    QTest::newRow("whole") << "double precision" << QVariant(17.0);
    QTest::newRow("below zero") << "double precision" << QVariant(-0.3);
    QTest::newRow("below minus one") << "double precision" << QVariant(-12.7);
    QTest::newRow("largest reading") << "double precision" << QVariant(6553.5);
    QTest::newRow("zero") << "double precision" << QVariant(0.0);
    QTest::newRow("negative zero") << "double precision" << QVariant(-0.0);
    // double(14.3f) is the float's nearest value widened, not 14.3, so the written text must carry
    // every digit of the double to read back equal.
    QTest::newRow("not tenths") << "double precision" << QVariant(double(14.3f));
    QTest::newRow("tiny") << "double precision" << QVariant(1e-7);
    QTest::newRow("huge") << "double precision" << QVariant(1e300);
    // -9007199254740993 lies past 2^53 (9007199254740992) and has no exact double, so it must
    // travel as an integer, not through a floating value.
    QTest::newRow("integer") << "bigint" << QVariant(qint64(-9007199254740993));
    QTest::newRow("plain text") << "text" << QVariant(QStringLiteral("2026-12-13T03:15:53.658Z"));
    QTest::newRow("text to escape") << "text" << QVariant(QStringLiteral("a\\b\tc\nd\re\\N"));
    QTest::newRow("Cyrillic") << "text" << QVariant(QStringLiteral("Цех №2\tпечь"));
    QTest::newRow("bytes") << "bytea" << QVariant(QByteArray("\x00\x09\\\n\xff", 5));
    // An invalid QVariant stands for SQL NULL.
    QTest::newRow("null") << "text" << QVariant();
}

// Every kind of value a batch carries arrives as it was.
void TestCentralArchive::copyReadsBackWhatWasWritten()
{
    QFETCH(QString, type);
    QFETCH(QVariant, value);
    // Each data row gets a database of its own, so the table named copied never already exists.
    const std::optional<velt::ServerAddress> address = velt::ParseServerAddress(newDatabase(), nullptr);
    QVERIFY(address);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("copy"));
        velt::ApplyServerAddress(db, *address);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE copied (n integer, v %1)").arg(type)));
        QByteArray data;
        // One COPY text line for the columns n and v: 1 and the value under test.
        velt::AppendCopyLine(data, {1, value});
        QString reason;
        QVERIFY2(velt::CopyIn(db, QStringLiteral("COPY copied (n, v) FROM STDIN"), data, &reason),
                 qPrintable(reason + QStringLiteral(" in ") + QString::fromUtf8(data)));
        QVERIFY(query.exec(QStringLiteral("SELECT v FROM copied WHERE n = 1")));
        QVERIFY(query.next());
        const QVariant back = query.value(0);
        if (value.isNull())
            QVERIFY2(back.isNull(), qPrintable(back.toString()));
        else if (type == QLatin1String("double precision"))
            QCOMPARE(back.toDouble(), value.toDouble());
        else if (type == QLatin1String("bigint"))
            QCOMPARE(back.toLongLong(), value.toLongLong());
        else if (type == QLatin1String("bytea"))
            QCOMPARE(back.toByteArray(), value.toByteArray());
        else
            QCOMPARE(back.toString(), value.toString());
        // Releases the query's result before the connection closes.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
}

void TestCentralArchive::batchesSentTwiceAddNothing()
{
    QTemporaryDir dir;
    const Forwarding forwarding = openForwarding(dir, "hot-shop-2");
    QVERIFY(forwarding.server && forwarding.local);
    ArchiveStore *const server = forwarding.server.get();
    ArchiveStore *const local = forwarding.local.get();
    const QString &destination = forwarding.destination;
    const velt::RunStart &session = forwarding.session;
    // The session has four rows: a reading, a reading with RH 0, a gap and a reading. The download
    // run then adds two logger records.
    const qint64 live = local->BeginRun(session);
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    QVERIFY(velt::test::AppendReading(*local, live, 1, "09:00:03", utc, 455, 215, 240));
    QVERIFY(velt::test::AppendReading(*local, live, 2, "09:00:06", utc, 0, 215, 240));  // RH 0: no dew point
    QVERIFY(velt::test::AppendGap(*local, live, 3, "09:00:09", utc));
    QVERIFY(velt::test::AppendReading(*local, live, 4, "09:00:12", utc, 460, 216, 242));
    QVERIFY(local->EndRun(live, velt::RunEnding::Stopped));
    velt::RunStart logger = session;
    logger.kind = velt::kRunDownload;
    const qint64 download = local->BeginRun(logger);
    QVERIFY(velt::test::AppendLoggerRecord(*local, download, 1, loggerRecord(0)));
    QVERIFY(velt::test::AppendLoggerRecord(*local, download, 2, loggerRecord(1)));
    velt::RunStart unsent = session;
    unsent.forwardTo.clear();  // recorded before the station had a server
    // The third run has no destination and no rows, so it adds nothing to the backlog; 4 + 2 = 6.
    QVERIFY(local->BeginRun(unsent) > 0);
    QCOMPARE(local->Backlog(destination), qint64(6));

    // Batches of three: the session's ending must wait for its last row.
    velt::ForwardStep step = velt::ForwardBatch(*local, *server, destination, 3);
    QVERIFY2(step.error.isEmpty(), qPrintable(step.error));
    QCOMPARE(step.rows, 3);
    QList<velt::RunSummary> runs = server->ListRuns();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].rows, 3);
    QVERIFY2(runs[0].ending.isEmpty(), "a run is ended on the server only with its last row");
    // At most ten more passes; the remaining rows and the run endings need only a few.
    for (int pass = 0; pass < 10 && !step.done; ++pass) {
        step = velt::ForwardBatch(*local, *server, destination, 3);
        QVERIFY2(step.error.isEmpty(), qPrintable(step.error));
    }
    QVERIFY2(step.done, "forwarding did not finish in ten batches");
    QCOMPARE(local->Backlog(destination), qint64(0));

    // The station dies after the server's commit and before its own marks:
    // everything goes again.
    QVERIFY(local->MarkSent(live, -1, {}));
    // Sets both runs' sent marks back, as a station that lost them would have them.
    QVERIFY(local->MarkSent(download, 0, {}));
    // The assignment in the condition updates step before done is tested, and each pass's error is
    // checked in the body.
    for (int pass = 0; pass < 10 && !(step = velt::ForwardBatch(*local, *server, destination, 1000)).done; ++pass)
        QVERIFY2(step.error.isEmpty(), qPrintable(step.error));

    runs = server->ListRuns();
    // Still two runs: the run with no destination never went, and resending the other two added no
    // copies.
    QCOMPARE(runs.size(), 2);
    for (const velt::RunSummary &run : runs) {
        // Each server run is matched to its station run by kind, then compared field by field and
        // cell by cell.
        const std::optional<velt::RunSummary> mine =
            run.kind == velt::kRunSession ? local->FindRun(live) : local->FindRun(download);
        QVERIFY(mine);
        QCOMPARE(run.uuid, mine->uuid);
        QCOMPARE(run.rows, mine->rows);
        QCOMPARE(run.station, QStringLiteral("hot-shop-2"));
        // Stations and server run on the same machine here, so the recorded host is this machine's
        // name.
        QCOMPARE(run.host, QSysInfo::machineHostName());
        QCOMPARE(run.ending, mine->ending);
        QCOMPARE(run.startedUtc, mine->startedUtc);
        QCOMPARE(cellsOf(*server, run.id), cellsOf(*local, mine->id));
    }
    // An empty kind lists runs of every kind, so the station filter alone gives both runs.
    QCOMPARE(server->ListRuns({}, "hot-shop-2").size(), 2);
    QCOMPARE(server->ListRuns(velt::kRunDownload, "hot-shop-2").size(), 1);
    QCOMPARE(server->ListRuns({}, "hot-shop-3").size(), 0);
}

// A run's place in a survey goes with it, and a change made at the station
// after the run was sent goes too, without its rows going twice.
void TestCentralArchive::aRunsPlaceInTheSurveyFollowsItsEdits()
{
    QTemporaryDir dir;
    Forwarding forwarding = openForwarding(dir, "survey-kit");
    QVERIFY(forwarding.server && forwarding.local);
    ArchiveStore &server = *forwarding.server;
    ArchiveStore &local = *forwarding.local;
    velt::RunStart start = forwarding.session;
    // A survey place with name, company, date, period, workplace, a height of 250.0, point 2, 1.5
    // and posture. Later it is compared whole, field by field, through operator==.
    start.place = {QStringLiteral("Завод №1, июль"), QStringLiteral("АО «Литейщик»"), QDate(2026, 7, 14),
                   velt::kPeriodWarm, QStringLiteral("Литейный участок"), 250.0, 2, 1.5, velt::kPostureStanding};
    const qint64 run = local.BeginRun(start);
    QVERIFY(run > 0);
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    QVERIFY(velt::test::AppendReading(local, run, 1, "09:00:03", utc, 455, 215, 240));
    QVERIFY(local.EndRun(run, velt::RunEnding::Stopped));
    // Forwards until done, in at most ten batches of 1000. Returns the first error, a message if
    // ten passes were not enough, or an empty string on success.
    const auto forwardAll = [&] {
        velt::ForwardStep step;
        for (int pass = 0; pass < 10 && !step.done; ++pass) {
            step = velt::ForwardBatch(local, server, forwarding.destination, 1000);
            if (!step.error.isEmpty())
                return step.error;
        }
        return step.done ? QString() : QStringLiteral("forwarding did not finish in ten batches");
    };
    QString failure = forwardAll();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QList<velt::RunSummary> held = server.SurveyRuns(start.place.survey);
    QCOMPARE(held.size(), 1);
    QCOMPARE(held[0].place, start.place);
    // Once the run and its place are on the server, the station owes it nothing.
    QVERIFY(local.RunsToForward(forwarding.destination).isEmpty());

    // The point was written down wrong: mended at the station.
    velt::SurveyPlace mended = start.place;
    mended.point = 3;
    mended.height = 0.1;
    // Changing the place puts the run back among those to forward while its backlog of rows stays
    // 0. Forwarding then updates the place on the server and leaves its row count at 1.
    QVERIFY(local.SetPlace(run, mended));
    QCOMPARE(local.FindRun(run)->place, mended);
    QCOMPARE(local.RunsToForward(forwarding.destination).size(), 1);
    QCOMPARE(local.Backlog(forwarding.destination), qint64(0));  // no rows are owed for it
    failure = forwardAll();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    held = server.SurveyRuns(start.place.survey);
    QCOMPARE(held.size(), 1);
    QCOMPARE(held[0].place, mended);
    QCOMPARE(held[0].rows, 1);
    QVERIFY(local.RunsToForward(forwarding.destination).isEmpty());
    const QList<velt::SurveySummary> surveys = server.Surveys();
    QCOMPARE(surveys.size(), 1);
    QCOMPARE(surveys[0].name, start.place.survey);
    // One run in the survey gives one workplace.
    QCOMPARE(surveys[0].workplaces, 1);
}

// A batch goes to the server a hundred lines at a time, while the rest are
// still being written. A run of 250 readings arrives whole; a row the
// server refuses in the middle of the batch leaves nothing of it behind,
// is said, and keeps the station's backlog; the batch sent again after the
// station lost its marks adds nothing.
void TestCentralArchive::aBatchOfManyLinesArrivesWholeOrNotAtAll()
{
    QTemporaryDir dir;
    const Forwarding forwarding = openForwarding(dir, "furnace-hall");
    QVERIFY(forwarding.server && forwarding.local);
    ArchiveStore *const server = forwarding.server.get();
    ArchiveStore *const local = forwarding.local.get();
    const QString &destination = forwarding.destination;
    const qint64 run = local->BeginRun(forwarding.session);
    constexpr int kReadings = 250;
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    // Readings 3 s apart, from 09:00:03 to 09:12:30 for seq 250. The other two values cycle modulo
    // 70 and 90, so rows arriving out of order would show in the cell comparison.
    for (int seq = 1; seq <= kReadings; ++seq)
        QVERIFY(velt::test::AppendReading(*local, run, seq, QTime(9, 0).addSecs(3 * seq).toString("HH:mm:ss"), utc.addSecs(3 * seq),
                                     static_cast<std::uint16_t>(400 + seq), static_cast<std::uint16_t>(200 + seq % 70),
                                     static_cast<std::uint16_t>(250 + seq % 90)));
    QVERIFY(local->EndRun(run, velt::RunEnding::Stopped));

    const std::optional<velt::ServerAddress> address = velt::ParseServerAddress(forwarding.url, nullptr);
    QVERIFY(address);
    // Counts the server's rows through the admin connection opened below; it is called only after
    // that connection exists. Returns -1 if the query fails.
    const auto serverRows = [&] {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("admin"));
        QSqlQuery count(db);
        return count.exec(QStringLiteral("SELECT count(*) FROM rows")) && count.next() ? count.value(0).toInt() : -1;
    };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        velt::ApplyServerAddress(db, *address);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery refuse(db);
        // The CHECK makes row 150 fail only after rows 1–100 have already gone in a batch of a
        // hundred. This shows whether those earlier rows are rolled back with it.
        QVERIFY2(refuse.exec(QStringLiteral("ALTER TABLE rows ADD CONSTRAINT no_row_150 CHECK (seq <> 150)")),
                 qPrintable(refuse.lastError().text()));
    }
    velt::ForwardStep step = velt::ForwardBatch(*local, *server, destination, 1000);
    // serverFailed marks a refusal by the server, and the message names the constraint that
    // refused.
    QVERIFY2(step.serverFailed && step.error.contains(QLatin1String("no_row_150")), qPrintable(step.error));
    QCOMPARE(serverRows(), 0);
    QCOMPARE(server->ListRuns().size(), 0);
    // All 250 rows are still owed after the refusal.
    QCOMPARE(local->Backlog(destination), qint64(kReadings));

    {
        QSqlQuery allow(QSqlDatabase::database(QStringLiteral("admin")));
        QVERIFY(allow.exec(QStringLiteral("ALTER TABLE rows DROP CONSTRAINT no_row_150")));
    }
    // With the constraint dropped, one call with a limit of 1000 covers all 250 rows.
    step = velt::ForwardBatch(*local, *server, destination, 1000);
    QVERIFY2(step.error.isEmpty(), qPrintable(step.error));
    QCOMPARE(step.rows, kReadings);
    QCOMPARE(local->Backlog(destination), qint64(0));
    QList<velt::RunSummary> runs = server->ListRuns();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].rows, kReadings);
    QCOMPARE(cellsOf(*server, runs[0].id), cellsOf(*local, run));

    // Sent again through the server's table of this connection, in as many
    // pieces: nothing is added.
    QVERIFY(local->MarkSent(run, -1, {}));
    step = velt::ForwardBatch(*local, *server, destination, 1000);
    QVERIFY2(step.error.isEmpty(), qPrintable(step.error));
    QCOMPARE(serverRows(), kReadings);
    runs = server->ListRuns();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].rows, kReadings);
    // QSqlDatabase::database returns a temporary handle, so nothing holds the connection when it
    // is removed.
    QSqlDatabase::database(QStringLiteral("admin")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
}

void TestCentralArchive::stationsRecordAtOnce_data()
{
    QTest::addColumn<int>("stations");
    QTest::newRow("two") << 2;
    QTest::newRow("three") << 3;
}

void TestCentralArchive::stationsRecordAtOnce()
{
    // Each of 2 or 3 monitors takes 3 readings into one new database at the same time.
    QFETCH(int, stations);
    // A new database each time: the stations also meet it empty at once and
    // create the schema together.
    const QString url = newDatabase();
    QTemporaryDir dir;
    Stations running;
    QVERIFY(running.start(stations, url, dir, dataHome_.path(), 3));
    std::vector<std::unique_ptr<QProcess>> &monitors = running.monitors;
    QStringList printed;
    for (auto &process : monitors) {
        // Waits for the monitors in order; each wait has its own 60 s bound.
        QVERIFY2(process->waitForFinished(60000), "waiting for every station's monitor to end");
        QCOMPARE(process->exitCode(), 0);
        // A station that meets another station's schema work, or a server error, must print
        // nothing on standard error.
        QCOMPARE(QString::fromUtf8(process->readAllStandardError()), QString());
        printed << QString::fromUtf8(process->readAllStandardOutput());
    }
    const std::unique_ptr<ArchiveStore> server = openServer(url);
    QVERIFY(server);
    QCOMPARE(server->ListRuns().size(), stations);
    for (int i = 0; i < stations; ++i) {
        const QString station = QStringLiteral("station-%1").arg(i);
        // Lists runs filtered by station; exactly one line of ten tab-separated fields is
        // expected, with field 7 the row count and field 9 the station.
        const CliRun list = runCli({"--archive", url, "--station", station, "archive", "list"}, dataHome_.path());
        QCOMPARE(list.exitCode, 0);
        const QStringList fields = QString::fromUtf8(list.out).trimmed().split('\t');
        // trimmed() removes only the final newline, so a second run line would be joined into the
        // fields and change their count.
        QCOMPARE(fields.size(), 10);
        QCOMPARE(fields[7], QStringLiteral("3"));
        QCOMPARE(fields[9], station);
        const CliRun shown = runCli({"--archive", url, "archive", "show", fields[0]}, dataHome_.path());
        QCOMPARE(shown.exitCode, 0);
        // show must print the run exactly as the monitor printed it live; printed[i] belongs to
        // station-i.
        QCOMPARE(QString::fromUtf8(shown.out), printed[i]);
    }
}

void TestCentralArchive::serverStoppedMidSessionLosesNothing()
{
    // Two stations, two meters; the server goes away under both.
    const QString url = newDatabase();
    QTemporaryDir dir;
    Stations running;
    // Each monitor takes 8 readings. Three lines (header and two readings) come before the stop,
    // two more while the server is away, and the rest after the restart.
    QVERIFY(running.start(2, url, dir, dataHome_.path(), 8));
    std::vector<std::unique_ptr<QProcess>> &monitors = running.monitors;
    std::vector<QByteArray> out(2);
    for (int i = 0; i < 2; ++i)
        QVERIFY2(waitForLines(*monitors[i], out[i], 3, 30000), "waiting for two readings before the server stops");
    QVERIFY2(cluster_.Stop(), qPrintable(cluster_.error()));
    // The readings go on while the server is away.
    bool goneOn = true;
    for (int i = 0; i < 2; ++i)
        goneOn = waitForLines(*monitors[i], out[i], 5, 30000) && goneOn;
    // The cluster is started again before goneOn is checked, so a failing check cannot leave it
    // stopped for later functions.
    QVERIFY2(cluster_.Start(), qPrintable(cluster_.error()));
    QVERIFY2(goneOn, "waiting for two readings while the server is stopped");

    const std::unique_ptr<ArchiveStore> server = openServer(url);
    QVERIFY(server);
    for (int i = 0; i < 2; ++i) {
        QProcess &monitor = *monitors[i];
        QVERIFY2(monitor.waitForFinished(60000), "waiting for the monitor to end");
        out[i] += monitor.readAllStandardOutput();
        const QString err = QString::fromUtf8(monitor.readAllStandardError());
        QCOMPARE(monitor.exitCode(), 0);
        // 9 = the header and 8 readings.
        QCOMPARE(out[i].count('\n'), 9);
        // Standard error must hold both the message for losing the server and the one for it
        // coming back.
        QVERIFY2(err.contains("недоступен") && err.contains("снова доступен"), qPrintable(err));
        QVERIFY2(!err.contains(PostgresCluster::password()), "the password must never be printed");

        const QList<velt::RunSummary> runs = server->ListRuns({}, QStringLiteral("station-%1").arg(i));
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].rows, 8);
        QCOMPARE(runs[0].ending, velt::RunEnding::Stopped);
        const CliRun shown =
            runCli({"--archive", url, "archive", "show", QString::number(runs[0].id)}, dataHome_.path());
        QCOMPARE(shown.exitCode, 0);
        // The run on the server, shown again, must match what was printed live, including readings
        // taken while the server was away.
        QCOMPARE(shown.out, out[i]);
    }
}

void TestCentralArchive::stationKilledBeforeSendingIsSentBySync()
{
    const QString url = newDatabase();
    {
        // An archive store opens the database once while the server is up, then closes it before
        // the server stops.
        const std::unique_ptr<ArchiveStore> prepared = openServer(url);
        QVERIFY(prepared);
    }
    const auto meter = startMeter();
    QVERIFY(meter);
    QTemporaryDir dir;
    const QString local = dir.filePath("station.sqlite");
    // The server is away, so every row is committed locally and none sent
    // when the station dies.
    QVERIFY2(cluster_.Stop(), qPrintable(cluster_.error()));
    QProcess monitor;
    monitor.setProcessEnvironment(cliEnvironment(dataHome_.path()));
    monitor.start(QStringLiteral(VELT_CLI_PATH),
                  {"--port", pathOf(*meter), "--archive", url, "--local-archive", local, "monitor", "--count", "100"});
    QByteArray out;
    const bool printed = waitForLines(monitor, out, 3, 30000);
    // kill gives the monitor no chance to send anything or to end its run.
    monitor.kill();
    monitor.waitForFinished(10000);
    out += monitor.readAllStandardOutput();
    // Restarted before the printed check, so a failed wait cannot leave the server stopped.
    QVERIFY2(cluster_.Start(), qPrintable(cluster_.error()));
    QVERIFY2(printed, "waiting for two readings before the kill");
    // Every line but the header is a reading committed locally before the kill.
    const int rows = out.count('\n') - 1;

    // The first sync must leave an empty backlog. The second must report zero records sent,
    // showing that the first marked everything.
    const CliRun sync = runCli({"--archive", url, "--local-archive", local, "archive", "sync"}, dataHome_.path());
    QCOMPARE(sync.exitCode, 0);
    QVERIFY2(sync.err.contains("ждут отправки: 0"), sync.err.constData());
    const CliRun again = runCli({"--archive", url, "--local-archive", local, "archive", "sync"}, dataHome_.path());
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.err.contains("отправлено записей: 0"), again.err.constData());

    const std::unique_ptr<ArchiveStore> server = openServer(url);
    QVERIFY(server);
    const QList<velt::RunSummary> runs = server->ListRuns();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].rows, rows);
    // last picks the newest run, which must print as the monitor did before it was killed.
    const CliRun shown = runCli({"--archive", url, "archive", "show", "last"}, dataHome_.path());
    QCOMPARE(shown.out, out);
}

namespace {

// A station's archive with one run of readings bound for destination, ended
// unless said otherwise.
bool recordLocalRun(const QString &local, const QString &destination, int readings, bool ended = true)
{
    QString error;
    // The store is released when the function returns, so velt-cli can open the file afterwards.
    const std::unique_ptr<ArchiveStore> store = ArchiveStore::Open(local, &error);
    if (!store)
        return false;
    velt::RunStart start;
    start.kind = velt::kRunSession;
    start.forwardTo = destination;
    const qint64 run = store->BeginRun(start);
    for (int seq = 1; seq <= readings; ++seq) {
        // Two-digit seconds, for example seq 3 gives 10:00:03. Any failed append gives false.
        if (!velt::test::AppendReading(*store, run, seq, QStringLiteral("10:00:%1").arg(seq, 2, 10, QLatin1Char('0')),
                                  QDateTime::currentDateTimeUtc(), 500, 250, 300))
            return false;
    }
    // With ended false the run stays open, like a station still recording.
    return run > 0 && (!ended || store->EndRun(run, velt::RunEnding::Stopped));
}

}  // namespace

void TestCentralArchive::otherSpellingsOfOneServerAreOneDestination()
{
    const QString url = newDatabase();
    QString reason;
    const std::optional<velt::ServerAddress> address = velt::ParseServerAddress(url, &reason);
    QVERIFY2(address, qPrintable(reason));
    QTemporaryDir dir;
    const QString local = dir.filePath("station.sqlite");
    // A run recorded before destinations had one form: the address as it
    // was shown then, with no port.
    QVERIFY(recordLocalRun(local, address->display(), 3));
    // The same server written otherwise: the socket folder with a trailing
    // slash, and the default port spelled out.
    const QString other = QString(url).replace(QStringLiteral("?host=%1").arg(address->host),
                                               QStringLiteral("?host=%1/&port=5432").arg(address->host));
    QVERIFY(other != url);
    const CliRun sync = runCli({"--archive", other, "--local-archive", local, "archive", "sync"}, dataHome_.path());
    QCOMPARE(sync.exitCode, 0);
    // The three rows go under the other spelling because it names the same server.
    QVERIFY2(sync.err.contains("отправлено записей: 3"), sync.err.constData());
    const std::unique_ptr<ArchiveStore> server = openServer(url);
    QVERIFY(server);
    const QList<velt::RunSummary> runs = server->ListRuns();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].rows, 3);
}

void TestCentralArchive::lockedStationArchiveIsNotTheServersFault()
{
    const QString url = newDatabase();
    QString reason;
    const std::optional<velt::ServerAddress> address = velt::ParseServerAddress(url, &reason);
    QVERIFY2(address, qPrintable(reason));
    QTemporaryDir dir;
    const QString local = dir.filePath("station.sqlite");
    // The run is left open, and sync must still send its three rows once the lock is gone.
    QVERIFY(recordLocalRun(local, address->key(), 3, false));
    {
        // While the write lock is held, sync must exit with code 5. Its message must blame the
        // station's archive file, never the server, and carry no driver warnings.
        velt::test::HeldWriteLock lock;
        QVERIFY(lock.Take(local));
        const CliRun sync = runCli({"--archive", url, "--local-archive", local, "archive", "sync"}, dataHome_.path());
        QCOMPARE(sync.exitCode, 5);
        QVERIFY2(sync.err.startsWith(QStringLiteral("Архив станции %1 недоступен").arg(local).toUtf8()), sync.err.constData());
        QVERIFY2(!sync.err.contains("Сервер архива"), sync.err.constData());
        QVERIFY2(!sync.err.contains("QPSQL") && !sync.err.contains("WARNING"), sync.err.constData());
    }
    const CliRun sync = runCli({"--archive", url, "--local-archive", local, "archive", "sync"}, dataHome_.path());
    QCOMPARE(sync.exitCode, 0);
    const std::unique_ptr<ArchiveStore> server = openServer(url);
    QVERIFY(server);
    // value(0) gives a default summary if the list is empty, so the comparison fails instead of
    // indexing past the end.
    QCOMPARE(server->ListRuns().value(0).rows, 3);
}

namespace {

// Statements run on the server as its administrator would, behind the
// stations' backs.
bool onServer(const QString &url, const QStringList &statements)
{
    // Connects as administrator with host, database, user and password from url and runs the
    // statements in order. After the first failure the remaining statements are not run, and a
    // warning names the statement and the server's error.
    const std::optional<velt::ServerAddress> address = velt::ParseServerAddress(url, nullptr);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("administrator"));
        db.setHostName(address->host);
        db.setDatabaseName(address->database);
        db.setUserName(address->user);
        db.setPassword(address->password);
        ok = db.open();
        for (const QString &statement : statements) {
            QSqlQuery query(db);
            if (ok && !query.exec(statement)) {
                qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
                ok = false;
            }
        }
        db.close();
    }
    // The connection's block has ended, so no handle remains when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("administrator"));
    return ok;
}

}  // namespace

void TestCentralArchive::serverThatLostRowsGetsThemAgain()
{
    const QString url = newDatabase();
    QString reason;
    const std::optional<velt::ServerAddress> address = velt::ParseServerAddress(url, &reason);
    QVERIFY2(address, qPrintable(reason));
    QTemporaryDir dir;
    const QString local = dir.filePath("station.sqlite");
    // Eleven readings in one ended run bound for the key form of the address.
    QVERIFY(recordLocalRun(local, address->key(), 11));
    const QStringList sync{"--archive", url, "--local-archive", local, "archive", "sync"};
    QCOMPARE(runCli(sync, dataHome_.path()).exitCode, 0);
    const auto serverRows = [&] {
        const std::unique_ptr<ArchiveStore> server = openServer(url);
        const QList<velt::RunSummary> runs = server ? server->ListRuns() : QList<velt::RunSummary>();
        // Returns the row count only when there is one run and the rows on the server match the
        // run's own count; otherwise -1.
        return runs.size() == 1 && velt::test::RowsOf(*server, runs[0].id).size() == runs[0].rows ? runs[0].rows : -1;
    };
    QCOMPARE(serverRows(), 11);

    // Restored from an older backup: the run's first rows only.
    QVERIFY(onServer(url, {"DELETE FROM rows WHERE seq < 4 OR seq > 7", "UPDATE runs SET row_count = 4"}));
    CliRun run = runCli(sync, dataHome_.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(serverRows(), 4);  // a plain sync cannot know
    // --verify compares the server's count with the station's, finds 4 of 11 and sends all 11
    // again.
    run = runCli(sync + QStringList{"--verify"}, dataHome_.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains(QStringLiteral("на сервере 4 из 11 — отправляется снова").toUtf8()), run.err.constData());
    QVERIFY2(run.err.contains("отправлено записей: 11"), run.err.constData());
    QCOMPARE(serverRows(), 11);
    run = runCli(sync + QStringList{"--verify"}, dataHome_.path());
    // A second verify finds nothing to send again.
    QVERIFY2(run.err.contains(QStringLiteral("прогонов отправлено снова: 0").toUtf8()), run.err.constData());

    // The tables dropped: the station makes them again and sends it all.
    QVERIFY(onServer(url, {"DROP TABLE events", "DROP TABLE rows", "DROP TABLE runs", "DROP TABLE archive_schema"}));
    run = runCli(sync, dataHome_.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains(QStringLiteral("созданы заново").toUtf8()), run.err.constData());
    QCOMPARE(serverRows(), 11);
}

void TestCentralArchive::refusingServerNeverStopsTheMeasurement_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("reason");
    // reason is a fragment of the server's own error message, expected quoted in velt-cli's
    // output.
    QTest::newRow("wrong password") << "Wr0ng-pw" << "" << "password authentication failed";
    QTest::newRow("missing database") << PostgresCluster::password() << "no_such_plant" << "does not exist";
}

void TestCentralArchive::refusingServerNeverStopsTheMeasurement()
{
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(QString, reason);
    QString url = newDatabase();
    // The new database makes the wrong-password row point at a database that exists, so only the
    // password is refused. The other row keeps the right password and names a database never
    // created.
    if (!database.isEmpty())
        url = cluster_.url(database, password);
    else
        url = cluster_.url(QStringLiteral("plant_%1").arg(databases_), password);
    const auto meter = startMeter();
    QVERIFY(meter);
    QTemporaryDir dir;
    const QString local = dir.filePath("station.sqlite");
    // Two readings with a server that refuses: the measurement must still end normally, with a
    // header and two readings.
    const CliRun run = runCli({"--port", pathOf(*meter), "--archive", url, "--local-archive", local, "monitor",
                               "--count", "2"},
                              dataHome_.path());
    const QString err = QString::fromUtf8(run.err);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.count('\n'), 3);
    QVERIFY2(err.contains("недоступен") && err.contains(reason), qPrintable(err));
    // The backlog text for two records must be reported.
    QVERIFY2(err.contains(velt::BacklogText(2)), qPrintable(err));
    QVERIFY2(!err.contains(password), "the password must never be printed");
    // Explained once: the server's words are quoted once a line, never an
    // explanation inside another.
    for (const QString &line : err.split('\n'))
        QVERIFY2(line.count(QStringLiteral("(сервер: «")) <= 1, qPrintable(line));

    QString why;
    // The station's own archive keeps the run with both readings.
    const std::unique_ptr<ArchiveStore> kept = ArchiveStore::Open(local, &why);
    QVERIFY2(kept, qPrintable(why));
    const QList<velt::RunSummary> runs = kept->ListRuns();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].rows, 2);
}

void TestCentralArchive::passwordFromTheEnvironment()
{
    // The station's service keeps the password in PGPASSWORD, off the
    // command line, where libpq finds it.
    newDatabase();
    // The address carries the user but no password, and names the database just made, rebuilt from
    // databases_.
    const QString withoutPassword = QStringLiteral("postgresql://%1@/plant_%2?host=%3")
                                        .arg(PostgresCluster::user())
                                        .arg(databases_)
                                        .arg(cluster_.socketFolder());
    QProcess process;
    QProcessEnvironment env = cliEnvironment(dataHome_.path());
    env.insert("PGPASSWORD", PostgresCluster::password());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VELT_CLI_PATH), {"--archive", withoutPassword, "archive", "list"});
    QVERIFY2(process.waitForFinished(60000), "waiting for archive list");
    // Success means nothing on standard error and exit code 0.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
    QCOMPARE(process.exitCode(), 0);
}

void TestCentralArchive::archiveWindowBrowsesEveryStation()
{
    const QString url = newDatabase();
    const std::unique_ptr<ArchiveStore> server = openServer(url);
    QVERIFY(server);
    QTemporaryDir dir;
    // Two stations each forward one ended run of three readings and a gap to the server.
    for (const QString &station : {QStringLiteral("shop-1"), QStringLiteral("shop-2")}) {
        QString reason;
        const auto local = ArchiveStore::Open(dir.filePath(station + ".sqlite"), &reason);
        QVERIFY2(local, qPrintable(reason));
        velt::RunStart start;
        start.kind = velt::kRunSession;
        start.station = station;
        start.forwardTo = server->path();
        const qint64 run = local->BeginRun(start);
        for (int seq = 1; seq <= 3; ++seq)
            QVERIFY(velt::test::AppendReading(*local, run, seq, QStringLiteral("10:00:0%1").arg(seq), QDateTime::currentDateTimeUtc(),
                                         450, static_cast<std::uint16_t>(210 + seq), 240));
        QVERIFY(velt::test::AppendGap(*local, run, 4, "10:00:04", QDateTime::currentDateTimeUtc()));
        QVERIFY(local->EndRun(run, velt::RunEnding::Stopped));
        QVERIFY(velt::ForwardBatch(*local, *server, server->path(), 1000).error.isEmpty());
    }

    velt::TFArchive window(dir.filePath("workstation.sqlite"));
    QStringList reported;
    window.reportError = [&reported](const QString &text) { reported << text; };
    window.askServerAddress = [&url](const QString &) { return url; };
    // The workstation archive is new and empty, so the local list has no rows.
    window.Reload();
    QCOMPARE(window.RunList->rowCount(), 0);
    // The button asks for an address through askServerAddress, which returns url, then lists the
    // server's two runs.
    window.ButtonServer->click();
    QVERIFY2(reported.isEmpty(), qPrintable(reported.join('\n')));
    QVERIFY(window.onServer());
    QCOMPARE(window.RunList->rowCount(), 2);
    QStringList stations;
    for (int row = 0; row < 2; ++row)
        stations << window.RunList->item(row, 7)->text();
    stations.sort();
    QCOMPARE(stations, (QStringList{"shop-1", "shop-2"}));
    QVERIFY2(window.windowTitle().startsWith("Архив — postgresql://velt_admin@/"), qPrintable(window.windowTitle()));
    QVERIFY(!window.windowTitle().contains(PostgresCluster::password()));

    window.OpenRun(0);
    const QList<QStringList> shown = window.RunView->StringGridL->grid().Rows();
    QCOMPARE(shown.size(), 6);  // header, three readings, the gap, the empty last row
    // The gap row has its time and nine empty cells.
    QCOMPARE(shown[4], (QStringList{"10:00:04", "", "", "", "", "", "", "", "", ""}));
    QVERIFY2(!window.ButtonDelete->isEnabled(), "the central archive is not pruned from the archive window");

    // A wrong password: said once, without the password, and the list stays.
    const QString wrong = cluster_.url(QStringLiteral("plant_%1").arg(databases_), "Wr0ng-pw");
    // A failed connection reports once, without the password, and keeps the list from the server
    // already shown.
    QVERIFY(!window.ConnectServer(wrong));
    QCOMPARE(reported.size(), 1);
    QVERIFY2(reported[0].contains("password authentication failed"), qPrintable(reported[0]));
    QVERIFY(!reported[0].contains("Wr0ng-pw"));
    QCOMPARE(window.RunList->rowCount(), 2);

    // Going back to the local archive resets the title and empties the list.
    window.ConnectLocal();
    QCOMPARE(window.windowTitle(), QStringLiteral("Архив"));
    QCOMPARE(window.RunList->rowCount(), 0);
}

void TestCentralArchive::archiveWindowBrowseCreatesNothing()
{
    // A database no station has sent to: browsing it says so and leaves it
    // as it was, without the archive's tables.
    const QString url = newDatabase();
    QTemporaryDir dir;
    velt::TFArchive window(dir.filePath("workstation.sqlite"));
    QStringList reported;
    window.reportError = [&reported](const QString &text) { reported << text; };
    // A database with no archive tables: connecting fails with one report and leaves the window
    // off the server.
    QVERIFY(!window.ConnectServer(url));
    QCOMPARE(reported.size(), 1);
    QVERIFY2(reported[0].contains(QStringLiteral("в базе нет архива")), qPrintable(reported[0]));
    QVERIFY(!window.onServer());

    QString reason;
    const std::optional<velt::ServerAddress> address = velt::ParseServerAddress(url, &reason);
    QVERIFY2(address, qPrintable(reason));
    // A separate connection counts the tables in public; 0 means browsing created none.
    int tables = -1;
    {
        QSqlDatabase look = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("look"));
        velt::ApplyServerAddress(look, *address);
        QVERIFY2(look.open(), qPrintable(look.lastError().text()));
        QSqlQuery query(look);
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")) && query.next());
        tables = query.value(0).toInt();
        look.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    QCOMPARE(tables, 0);
}

void TestCentralArchive::windowShowsTheBacklogWhileTheServerIsAway()
{
    const QString url = newDatabase();
    {
        // An archive store opens the database once while the server is up, then releases it.
        const std::unique_ptr<ArchiveStore> prepared = openServer(url);
        QVERIFY(prepared);
    }
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    QVERIFY2(cluster_.Stop(), qPrintable(cluster_.error()));
    // Starts the cluster again if a check returns early while it is stopped.
    auto restart = qScopeGuard([this] { cluster_.Start(); });
    // A program with a logger model and the server address, recording into archive.sqlite in dir.
    velt::test::Program p(velt::test::LoggerModel(5, 1), {}, {}, archive, velt::ParseServerAddress(url, nullptr));
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    // A 300 ms timer gives several readings within the 20 s wait.
    m.TimerInterval.setInterval(300);
    m.ButtonStartStop->click();
    // Waits until the backlog label is visible and the data grid has at least 5 rows.
    QVERIFY2(QTest::qWaitFor([&] { return !m.ArchiveBacklog->isHidden() && m.StringGridD->RowCount() >= 5; }, 20000),
             qPrintable("waiting for rows to wait for the server; status: " + p.status()));
    // Matches the message's three plural forms after a count.
    static const QRegularExpression backlog(QStringLiteral("^Архив: \\d+ (запись ждёт|записи ждут|записей ждут) отправки$"));
    QVERIFY2(backlog.match(m.ArchiveBacklog->text()).hasMatch(), qPrintable(m.ArchiveBacklog->text()));
    QVERIFY2(m.ArchiveBacklog->toolTip().contains("недоступен"), qPrintable(m.ArchiveBacklog->toolTip()));

    // Dismissed before the explicit Start, so the cluster is not started a second time at scope
    // exit.
    restart.dismiss();
    QVERIFY2(cluster_.Start(), qPrintable(cluster_.error()));
    // The label hides once the backlog has gone out.
    QVERIFY2(QTest::qWaitFor([&] { return m.ArchiveBacklog->isHidden(); }, 60000),
             qPrintable("waiting for the backlog to go out: " + m.ArchiveBacklog->text()));
    m.ButtonStartStop->click();

    // Every row shown is on the server once the session has ended; so is a
    // reading that was on its way to the screen when the user stopped: it
    // is kept though it is not shown.
    const int shownRows = m.StringGridD->RowCount() - 2;
    const std::unique_ptr<ArchiveStore> server = openServer(url);
    QVERIFY(server);
    QString seen;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QList<velt::RunSummary> runs = server->ListRuns();
                     seen = runs.isEmpty() ? QStringLiteral("no run")
                                           : QStringLiteral("%1 runs, the first with %2 rows, ending \"%3\"")
                                                 .arg(runs.size())
                                                 .arg(runs[0].rows)
                                                 .arg(runs[0].ending);
                     // The server run may hold one more row than shown: the reading still on its
                     // way when the user stopped. A non-empty ending shows the session was closed
                     // on the server.
                     return runs.size() == 1 && (runs[0].rows == shownRows || runs[0].rows == shownRows + 1)
                            && !runs[0].ending.isEmpty();
                 },
                 // As long as the backlog may take: a busy machine runs the
                 // server and its neighbours at once.
                 60000),
             qPrintable(QStringLiteral("waiting for the ended session of %1 shown rows on the server: %2")
                            .arg(shownRows)
                            .arg(seen)));
}

// QTEST_MAIN supplies main() for the test object. The moc include is needed because a Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestCentralArchive)
#include "tst_central_archive.moc"
