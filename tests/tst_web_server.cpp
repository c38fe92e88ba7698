// velt-web in front of a real PostgreSQL archive that stations recorded
// into through velt-cli: who gets in, what the pages and the API show, the
// protocols, a station falling silent, and the whole of it in headless
// Chromium.

#include "archive/archive_store.h"
#include "tests/support/archive_rows.h"
#include "tests/support/cli_runner.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/web_client.h"
#include "tests/support/xlsx_reader.h"
#include "reports/survey_document.h"
#include "tools/sim/meter_simulator.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <memory>

using velt::test::PostgresCluster;

namespace {

// Integration tests that start velt-web against a real PostgreSQL cluster and check sign-in,
// pages, the JSON API, protocol downloads, station states and resource limits over HTTP.
// initTestCase builds everything the later tests read: a database, a meter simulator, stations
// recorded through the velt-cli binary, one large run written directly with ArchiveStore, a
// read-only database role, a users file and one shared WebProcess on loopback. Most tests reach
// that shared server through fetch, with either a session cookie from logIn or Basic credentials,
// and look stations up with stationNamed. Tests that need other server options or their own
// failure counts start a separate WebProcess, so the shared server's state stays as the other
// tests expect.
const QString kReader = QStringLiteral("velt_reader");
// The role is created with this password in initTestCase and readerUrl embeds the same value, so
// the two must stay in step.
const QString kReaderPassword = QStringLiteral("r3ad-0nly");
const QString kUser = QStringLiteral("anna");
// Non-ASCII letters and a space test the UTF-8 handling of both the login form and Basic
// credentials; at 14 characters it passes the ten-character minimum that usersAreAddedAndRemoved
// checks.
const QString kPassword = QStringLiteral("печь горячая 7");
// A name to break a page, with a slash and what looks like an escape.
const QString kScriptStation = QStringLiteral("<script>alert(1)</script> 100%41");
// Station of the large run, which is written straight into the server archive instead of being
// recorded through velt-cli.
const QString kBigStation = QStringLiteral("большой");
// A workplace survey with "/" and "&" in its name, measured at two points.
const QString kSurvey = QStringLiteral("Цех 3/ОТК & склад");
// Station name under which both points of the survey are recorded, each as its own monitor run.
const QString kSurveyStation = QStringLiteral("обследование");
// With 5,000 rows to a page this gives pages of 5,000, 5,000 and 2,000, which is why
// rowsArePagedThroughAfter expects exactly three pages.
constexpr int kBigRows = 12000;
// What velt-web may grow by while hostile clients hold all they can: the
// buffered requests are bounded at 256 connections of 32 KB each.
constexpr qint64 kAttackBoundKb = 32 * 1024;

using velt::test::web::Answer;
using velt::test::web::WebProcess;
using velt::test::web::basic;
using velt::test::web::fetch;
using velt::test::web::form;

// Turns the simulator's std::string device path into the QString that velt-cli takes as --port.
QString pathOf(const velt::sim::MeterSimulator &meter) { return QString::fromStdString(meter.devicePath()); }

}  // namespace

// QtTest fixture whose private slots run in declaration order, so stations added by earlier tests,
// such as the silent one, are still in the archive for later ones; all of them share the cluster,
// the temporary folder, the simulator and the web process set up in initTestCase.
class TestWebServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void withoutLoginNothingIsShown_data();
    void withoutLoginNothingIsShown();
    void theLoginFormGivesASessionAndLogoutEndsIt();
    void aWrongNameAndAWrongPasswordLookTheSame();
    void theApiTakesBasicCredentials();
    void storedTextIsShownAsText();
    void theStationsAreJudgedAsTheStationJudgedThem();
    void rowsArePagedThroughAfter();
    void aStationThatFallsSilentShowsNoData();
    void aStationCatchingUpReportsWhatItOwes();
    void protocolsAreVeltClisProtocols_data();
    void protocolsAreVeltClisProtocols();
    void repeatedFailedLoginsAreSlowed();
    void addressesAndTls_data();
    void addressesAndTls();
    void usersAreAddedAndRemoved();
    void namesNoArchiveHoldsAreRefused_data();
    void namesNoArchiveHoldsAreRefused();
    void foreignPagesCannotSignIn_data();
    void foreignPagesCannotSignIn();
    void hostileClientsStayWithinTheMemoryBound();
    void aSurveyShowsItsWorkplacesAndGivesItsProtocol();
    void theBrowserSeesTheFleet();

private:
    // velt-cli monitor recording a station into the central archive.
    velt::test::cli::CliRun record(const QString &station, int count, const QStringList &extra = {});
    // Connection URL for the read-only role, with an empty host and the cluster's socket folder
    // given as the host parameter.
    QString readerUrl() const;
    // A session cookie for the user, or empty with a failure said.
    QByteArray logIn();
    // The /api/stations entry whose "station" field equals name, fetched with Basic credentials;
    // an empty object when there is none.
    QJsonObject stationNamed(const QString &name);

    // Owns the PostgreSQL instance for every test.
    PostgresCluster cluster_;
    // Owner's URL for the fleet database, used by velt-cli and ArchiveStore to write; velt-web
    // gets only readerUrl.
    QString adminUrl_;
    // Holds every local archive, users file, certificate and downloaded workbook made by the
    // tests.
    QTemporaryDir folder_;
    QString usersFile_;
    // One simulated meter shared by every recording, each velt-cli run using its device path.
    std::unique_ptr<velt::sim::MeterSimulator> meter_;
    // The shared server; tests that need other options start their own WebProcess.
    std::unique_ptr<WebProcess> web_;
    // Id of the large run in the server archive, zero until initTestCase finds it.
    qint64 bigRun_ = 0;
};

// Runs velt-cli monitor to completion: count readings three seconds apart, forwarded to the server
// archive and kept locally first.
velt::test::cli::CliRun TestWebServer::record(const QString &station, int count, const QStringList &extra)
{
    // The local archive file is named by the hex of the station's UTF-8 bytes, so a name holding
    // slashes or markup like kScriptStation still gives a valid, distinct file name (for "ab",
    // "6162.sqlite"); extra comes after the monitor options and so reaches the monitor command.
    return velt::test::cli::runCli(QStringList{"--port", pathOf(*meter_), "--archive", adminUrl_, "--local-archive",
                                               folder_.filePath(station.toUtf8().toHex() + ".sqlite"), "--station",
                                               station, "monitor", "--interval", "3", "--count", QString::number(count)}
                                   + extra);
}

QString TestWebServer::readerUrl() const
{
    return QStringLiteral("postgresql://%1:%2@/fleet?host=%3").arg(kReader, kReaderPassword, cluster_.socketFolder());
}

void TestWebServer::initTestCase()
{
    // Each setup step stops initTestCase on failure, and QtTest then skips every other test.
    QVERIFY2(cluster_.Create(), qPrintable(cluster_.error()));
    QVERIFY2(cluster_.CreateDatabase(QStringLiteral("fleet")), qPrintable(cluster_.error()));
    adminUrl_ = cluster_.url(QStringLiteral("fleet"));
    velt::sim::MeterModel model;
    // Three readings the simulator serves to every station recorded below.
    model.readings = {{450, 280, 320}, {460, 285, 330}, {470, 290, 340}};
    meter_ = std::make_unique<velt::sim::MeterSimulator>(model);
    QVERIFY(meter_->start());

    // Two stations recorded as velt-cli records them, one named to break a page.
    velt::test::cli::CliRun run = record(QStringLiteral("цех-1"), 3, {"--category", "IIа"});
    // Recorded with category IIа, which is what gives this station a verdict and class in the API.
    QVERIFY2(run.exitCode == 0, run.err.constData());
    run = record(kScriptStation, 1);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The two points of one survey workplace, each recorded as its own run with the same survey,
    // workplace, area and category.
    for (const QString point : {"1", "2"}) {
        run = record(kSurveyStation, 2,
                     {"--survey", kSurvey, "--workplace", "Пульт", "--area", "40", "--point", point, "--height", "1.0",
                      "--posture", "сидя", "--category", "IIа"});
        QVERIFY2(run.exitCode == 0, run.err.constData());
    }

    // A long run, as a station forwards it.
    QString reason;
    // The owner's URL parsed into the address ArchiveStore opens, with the reason filled in on
    // failure.
    const std::optional<velt::ServerAddress> admin = velt::ParseServerAddress(adminUrl_, &reason);
    QVERIFY2(admin, qPrintable(reason));
    std::unique_ptr<velt::ArchiveStore> server = velt::ArchiveStore::OpenServer(*admin, &reason);
    QVERIFY2(server, qPrintable(reason));
    // A stopped run of kBigRows rows, received as a station would forward it.
    const velt::test::ForwardedRun big = velt::test::StoppedRun(kBigStation, kBigRows, 1, QStringLiteral("IIб"));
    QVERIFY2(server->Receive(big.run, big.rows), qPrintable(server->lastError()));
    // value(0) gives a default element rather than failing on an empty list, and the check below
    // requires a positive id.
    bigRun_ = server->ListRuns({}, kBigStation).value(0).id;
    QVERIFY(bigRun_ > 0);
    // Drops the owner's connection; velt-web gets only the read-only role.
    server.reset();

    // The read-only role the README tells the administrator to make.
    {
        // A named connection, so the test's grants never become Qt's default database connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("grant"));
        db.setHostName(cluster_.socketFolder());
        db.setDatabaseName(QStringLiteral("fleet"));
        db.setUserName(PostgresCluster::user());
        db.setPassword(PostgresCluster::password());
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        // GRANT ... ON ALL TABLES covers only tables that already exist, so these grants have to
        // follow the recordings above, which create the schema; the role may write nothing but
        // web_sessions.
        for (const QString &statement :
             {QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kReader, kReaderPassword),
              QStringLiteral("GRANT CONNECT ON DATABASE fleet TO %1").arg(kReader),
              QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(kReader),
              QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(kReader),
              QStringLiteral("GRANT INSERT, DELETE ON web_sessions TO %1").arg(kReader)})
            QVERIFY2(query.exec(statement), qPrintable(statement + QLatin1String(": ") + query.lastError().text()));
    }
    // Outside the block, because the QSqlDatabase and QSqlQuery objects must be destroyed before
    // the connection is removed, or Qt warns that it is still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("grant"));

    usersFile_ = folder_.filePath(QStringLiteral("users"));
    // velt-web --add-user reads the password as a line on stdin; closing the write channel gives
    // it end of input.
    QProcess add;
    add.start(QStringLiteral(VELT_WEB_PATH), {"--users", usersFile_, "--add-user", kUser});
    add.write((kPassword + QLatin1Char('\n')).toUtf8());
    add.closeWriteChannel();
    QVERIFY2(add.waitForFinished(60000) && add.exitCode() == 0, add.readAllStandardError().constData());

    web_ = std::make_unique<WebProcess>();
    QString problem;
    // Port 0 lets the system pick a free port, and the shared server then serves from web_->base.
    QVERIFY2(web_->start({"--archive", readerUrl(), "--users", usersFile_, "--listen", "127.0.0.1:0"}, &problem),
             qPrintable(problem));
    // On the loopback address without TLS: nothing to warn about.
    QVERIFY2(!web_->err.contains("TLS"), web_->err.constData());
}

// Posts the login form and keeps only the name=value part of Set-Cookie, up to the first ';', so
// it can be sent back unchanged as a Cookie header.
QByteArray TestWebServer::logIn()
{
    const Answer answer = fetch(web_->base + QStringLiteral("/login"), "POST",
                                form({{"user", kUser}, {"password", kPassword}, {"next", "/"}}));
    const QByteArray cookie = answer.header("Set-Cookie");
    // Anything but a 303 that sets velt_session counts as failure, and callers check for an empty
    // result.
    if (answer.status != 303 || !cookie.startsWith("velt_session=")) {
        qWarning("login: %d %s %s", answer.status, answer.body.constData(), qPrintable(answer.error));
        return {};
    }
    return cookie.left(cookie.indexOf(';'));
}

// Searches the whole station list one entry at a time; an empty result is also how
// aStationCatchingUpReportsWhatItOwes shows that a station is not in the archive yet.
QJsonObject TestWebServer::stationNamed(const QString &name)
{
    const Answer answer = fetch(web_->base + QStringLiteral("/api/stations"), "GET", {},
                                {{"Authorization", basic(kUser, kPassword)}});
    for (const QJsonValue &station : answer.json().array())
        if (station.toObject().value("station").toString() == name)
            return station.toObject();
    return {};
}

// Pages redirect to the login form carrying the requested path in next, percent-encoded; the API
// answers 401 and asks for Basic credentials.
void TestWebServer::withoutLoginNothingIsShown_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("location");  // where a page sends the browser
    QTest::newRow("overview") << "/" << 303 << "/login?next=%2F";
    // Location is compared only as a prefix, and the path's own %XX escapes come back with '%'
    // encoded as %25.
    QTest::newRow("station") << "/station/%D1%86%D0%B5%D1%85-1" << 303 << "/login?next=%2Fstation%2F%25D1%2586";
    QTest::newRow("run") << "/run/1" << 303 << "/login?next=%2Frun%2F1";
    QTest::newRow("protocol") << "/run/1/protocol.xlsx" << 303 << "/login?next=%2Frun%2F1%2Fprotocol.xlsx";
    QTest::newRow("stations API") << "/api/stations" << 401 << "";
    QTest::newRow("runs API") << "/api/stations/x/runs" << 401 << "";
    QTest::newRow("rows API") << "/api/runs/1/rows?after=0" << 401 << "";
}

void TestWebServer::withoutLoginNothingIsShown()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, location);
    // Each path is tried with no cookie and with a made-up session token, and both must be treated
    // alike.
    for (const QByteArray &cookie : {QByteArray(), QByteArray("velt_session=made-up-token")}) {
        const Answer answer = fetch(web_->base + path, "GET", {}, {{"Cookie", cookie}});
        QVERIFY2(answer.error.isEmpty(), qPrintable(answer.error));
        QCOMPARE(answer.status, status);
        // The body must not show any part of the recorded station names.
        QVERIFY2(!answer.body.contains("цех"), answer.body.constData());
        if (status == 401)
            QVERIFY(answer.header("WWW-Authenticate").startsWith("Basic "));
        else
            QVERIFY2(answer.header("Location").startsWith(location.toLatin1()), answer.header("Location").constData());
    }
}

void TestWebServer::theLoginFormGivesASessionAndLogoutEndsIt()
{
    const Answer formPage = fetch(web_->base + QStringLiteral("/login"));
    QCOMPARE(formPage.status, 200);
    QVERIFY(formPage.text().contains(QStringLiteral("name=\"password\"")));

    const Answer login = fetch(web_->base + QStringLiteral("/login"), "POST",
                               form({{"user", kUser}, {"password", kPassword}, {"next", "/station/x"}}));
    QCOMPARE(login.status, 303);
    QCOMPARE(login.header("Location"), QByteArray("/station/x"));
    const QByteArray setCookie = login.header("Set-Cookie");
    // The session cookie cannot be read by page scripts, is never sent on cross-site requests,
    // lasts 43,200 seconds (12 hours) and carries no Secure flag on plain HTTP, while
    // addressesAndTls checks that it does over TLS.
    QVERIFY2(setCookie.contains("; HttpOnly") && setCookie.contains("; SameSite=Strict")
                 && setCookie.contains("Max-Age=43200") && !setCookie.contains("Secure"),
             setCookie.constData());
    const QByteArray cookie = setCookie.left(setCookie.indexOf(';'));
    // Besides the 13 characters of "velt_session=", the token must add more than 27.
    QVERIFY2(cookie.size() > 40, cookie.constData());  // 32 random bytes

    const Answer overview = fetch(web_->base + QStringLiteral("/"), "GET", {}, {{"Cookie", cookie}});
    QCOMPARE(overview.status, 200);
    QVERIFY(overview.text().contains(QStringLiteral(">цех-1</a>")));
    QVERIFY(overview.text().contains(QStringLiteral("Выйти")));
    QVERIFY(overview.header("Content-Security-Policy").contains("default-src 'self'"));
    // The session opens the API too.
    QCOMPARE(fetch(web_->base + QStringLiteral("/api/stations"), "GET", {}, {{"Cookie", cookie}}).status, 200);

    // Only a path on this server is gone on to.
    const Answer elsewhere = fetch(web_->base + QStringLiteral("/login"), "POST",
                                   form({{"user", kUser}, {"password", kPassword}, {"next", "//evil.example/"}}));
    QCOMPARE(elsewhere.header("Location"), QByteArray("/"));

    const Answer logout = fetch(web_->base + QStringLiteral("/logout"), "POST", "x", {{"Cookie", cookie}});
    QCOMPARE(logout.status, 303);
    QVERIFY2(logout.header("Set-Cookie").contains("Max-Age=0"), logout.header("Set-Cookie").constData());
    // The same cookie stops working on pages and the API alike, so logout has to end the session
    // on the server as well as in the browser.
    QCOMPARE(fetch(web_->base + QStringLiteral("/"), "GET", {}, {{"Cookie", cookie}}).status, 303);
    QCOMPARE(fetch(web_->base + QStringLiteral("/api/stations"), "GET", {}, {{"Cookie", cookie}}).status, 401);
}

void TestWebServer::aWrongNameAndAWrongPasswordLookTheSame()
{
    // A wrong password for a real user, and the right password for a user who doesn't exist.
    const Answer wrongPassword = fetch(web_->base + QStringLiteral("/login"), "POST",
                                       form({{"user", kUser}, {"password", "печь"}, {"next", "/"}}));
    const Answer wrongName = fetch(web_->base + QStringLiteral("/login"), "POST",
                                   form({{"user", "boris"}, {"password", kPassword}, {"next", "/"}}));
    QCOMPARE(wrongPassword.status, 401);
    QVERIFY(wrongPassword.header("Set-Cookie").isEmpty());
    QCOMPARE(wrongName.status, wrongPassword.status);
    // The bodies are identical, so the answer doesn't show whether the user exists; the API is
    // checked the same way below.
    QCOMPARE(wrongName.body, wrongPassword.body);
    QVERIFY(wrongName.text().contains(QStringLiteral("Неверное имя пользователя или пароль.")));
    QCOMPARE(fetch(web_->base + QStringLiteral("/api/stations"), "GET", {}, {{"Authorization", basic("boris", kPassword)}}).body,
             fetch(web_->base + QStringLiteral("/api/stations"), "GET", {}, {{"Authorization", basic(kUser, "x")}}).body);
}

void TestWebServer::theApiTakesBasicCredentials()
{
    const Answer answer = fetch(web_->base + QStringLiteral("/api/stations"), "GET", {},
                                {{"Authorization", basic(kUser, kPassword)}});
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.header("Content-Type").startsWith("application/json"));
    QStringList names;
    for (const QJsonValue &station : answer.json().array())
        names << station.toObject().value("station").toString();
    // All three stations from initTestCase must be listed, whichever way each was written.
    for (const QString &recorded : {QStringLiteral("цех-1"), kScriptStation, kBigStation})
        QVERIFY2(names.contains(recorded), qPrintable(names.join(QLatin1String(", "))));
    // The pages take no Basic credentials: a browser logs in with the form.
    QCOMPARE(fetch(web_->base + QStringLiteral("/"), "GET", {}, {{"Authorization", basic(kUser, kPassword)}}).status, 303);
}

void TestWebServer::storedTextIsShownAsText()
{
    const QByteArray cookie = logIn();
    QVERIFY(!cookie.isEmpty());
    const Answer overview = fetch(web_->base + QStringLiteral("/"), "GET", {}, {{"Cookie", cookie}});
    QCOMPARE(overview.status, 200);
    // Markup in the name is escaped, and the "%41" stays as written, so the name isn't
    // percent-decoded a second time.
    QVERIFY2(overview.text().contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; 100%41")), overview.body.constData());
    QVERIFY(!overview.text().contains(QStringLiteral("<script>alert")));
    // Its own page, found by its name.
    const QString path = QStringLiteral("/station/") + QString::fromLatin1(QUrl::toPercentEncoding(kScriptStation));
    const Answer station = fetch(web_->base + path, "GET", {}, {{"Cookie", cookie}});
    QCOMPARE(station.status, 200);
    QVERIFY(station.text().contains(QStringLiteral("<h1>Станция &lt;script&gt;alert(1)&lt;/script&gt; 100%41</h1>")));
    QVERIFY(!station.text().contains(QStringLiteral("<script>alert")));
    // The API gives the name as it is, as JSON text.
    const QJsonObject object = stationNamed(kScriptStation);
    QCOMPARE(object.value("station").toString(), kScriptStation);
    // The runs API finds the station by the same percent-encoded name.
    const Answer runs = fetch(web_->base + QStringLiteral("/api/stations/%1/runs")
                                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(kScriptStation))),
                              "GET", {}, {{"Authorization", basic(kUser, kPassword)}});
    QCOMPARE(runs.status, 200);
    QCOMPARE(runs.json().array().first().toObject().value("station").toString(), kScriptStation);
    QCOMPARE(fetch(web_->base + QStringLiteral("/station/nobody"), "GET", {}, {{"Cookie", cookie}}).status, 404);
}

void TestWebServer::theStationsAreJudgedAsTheStationJudgedThem()
{
    // velt-cli's table said of the last reading: ТНС 25.1, WBGT 24.6,
    // "допустимо", class 2 for category IIа; the run ended.
    const QJsonObject station = stationNamed(QStringLiteral("цех-1"));
    // QCOMPARE on doubles compares with a tolerance, so the API has to match the values to within
    // it.
    QCOMPARE(station.value("thc").toDouble(), 25.1);
    QCOMPARE(station.value("wbgt").toDouble(), 24.6);
    QCOMPARE(station.value("verdict").toString(), QStringLiteral("допустимо"));
    QCOMPARE(station.value("class").toString(), QStringLiteral("2"));
    QCOMPARE(station.value("category").toString(), QStringLiteral("IIа"));
    QCOMPARE(station.value("state").toString(), QStringLiteral("ended"));
    QCOMPARE(station.value("state_text").toString(), QStringLiteral("завершено"));
    // velt-cli reported that it owed nothing.
    QCOMPARE(station.value("backlog").toInt(-1), 0);
    const QDateTime last = QDateTime::fromString(station.value("last_time").toString(), Qt::ISODate);
    // The time must parse as ISO 8601 and lie within ten minutes of now; secsTo compares instants,
    // so the offset it carries doesn't matter.
    QVERIFY2(last.isValid() && qAbs(last.secsTo(QDateTime::currentDateTime())) < 600,
             qPrintable(station.value("last_time").toString()));
    // Without a category there is no verdict to give.
    QVERIFY(stationNamed(kScriptStation).value("verdict").isNull());
}

void TestWebServer::rowsArePagedThroughAfter()
{
    // after is the seq of the last row already seen, starting at 0 for none; with 12,000 rows the
    // requests are after=0 (1–5,000), after=5000 (5,001–10,000) and after=10000 (10,001–12,000,
    // more false).
    int after = 0;
    int seen = 0;
    int pages = 0;
    for (bool more = true; more; ++pages) {
        // Stops the loop if more never turns false.
        QVERIFY2(pages < 10, "the pages never end");
        const Answer answer = fetch(web_->base + QStringLiteral("/api/runs/%1/rows?after=%2").arg(bigRun_).arg(after),
                                    "GET", {}, {{"Authorization", basic(kUser, kPassword)}});
        QCOMPARE(answer.status, 200);
        const QJsonObject page = answer.json().object();
        const QJsonArray rows = page.value("rows").toArray();
        for (const QJsonValue &value : rows) {
            const QJsonObject row = value.toObject();
            // Seq must run 1, 2, 3… with no gap or repeat across page boundaries.
            QCOMPARE(row.value("seq").toInt(), ++seen);
            QVERIFY(row.value("thc").isDouble());
        }
        more = page.value("more").toBool();
        // next must equal the seq of the last row on the page, which is the value the next request
        // passes as after.
        QCOMPARE(page.value("next").toInt(), seen);
        after = seen;
    }
    QCOMPARE(seen, kBigRows);
    QCOMPARE(pages, 3);  // 5,000 a page
    // Each row as a station published it: the time with its offset, values
    // as numbers, the verdict for the run's category.
    const Answer one = fetch(web_->base + QStringLiteral("/api/runs/%1/rows?after=%2").arg(bigRun_).arg(kBigRows - 1),
                             "GET", {}, {{"Authorization", basic(kUser, kPassword)}});
    const QJsonObject last = one.json().object().value("rows").toArray().first().toObject();
    QCOMPARE(last.value("seq").toInt(), kBigRows);
    QCOMPARE(last.value("ta").toDouble(), 25.0);
    QCOMPARE(last.value("station").toString(), kBigStation);
    QVERIFY(!last.value("verdict").toString().isEmpty());
    // Seconds always present, and a time zone as Z or ±hh:mm.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"))
                 .match(last.value("time").toString())
                 .hasMatch(),
             qPrintable(last.value("time").toString()));
    // The last row is on this page, so there is nothing more.
    QVERIFY(one.json().object().value("more").toBool() == false);
    // Nothing after the last; a wrong number and an unknown run are said so.
    const Answer end = fetch(web_->base + QStringLiteral("/api/runs/%1/rows?after=%2").arg(bigRun_).arg(kBigRows), "GET",
                             {}, {{"Authorization", basic(kUser, kPassword)}});
    QCOMPARE(end.json().object().value("rows").toArray().size(), 0);
    // A non-numeric after is the client's error, 400, and a run id that isn't in the archive gives
    // 404.
    QCOMPARE(fetch(web_->base + QStringLiteral("/api/runs/%1/rows?after=x").arg(bigRun_), "GET", {},
                   {{"Authorization", basic(kUser, kPassword)}})
                 .status,
             400);
    QCOMPARE(fetch(web_->base + QStringLiteral("/api/runs/999999/rows"), "GET", {},
                   {{"Authorization", basic(kUser, kPassword)}})
                 .status,
             404);
}

void TestWebServer::aStationThatFallsSilentShowsNoData()
{
    // A station recording with no end, then killed as a power cut would.
    QProcess station;
    velt::test::cli::prepare(station, {});
    const QString name = QStringLiteral("печь-3");
    // Without --count the monitor runs until it is stopped.
    station.start(QStringLiteral(VELT_CLI_PATH),
                  {"--port", pathOf(*meter_), "--archive", adminUrl_, "--local-archive", folder_.filePath("silent.sqlite"),
                   "--station", name, "monitor", "--interval", "3"});
    QVERIFY(station.waitForStarted(10000));
    QJsonObject seen;
    // Polls the station list for up to 40 s, until the run shows as recording and at least one
    // reading has given a numeric thc; on failure the message shows the last JSON and velt-cli's
    // stderr.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     seen = stationNamed(name);
                     return seen.value("state").toString() == QLatin1String("recording") && seen.value("thc").isDouble();
                 },
                 40000),
             qPrintable(QStringLiteral("waited 40 s for %1 to be seen recording: %2 %3")
                            .arg(name, QString::fromUtf8(QJsonDocument(seen).toJson()),
                                 QString::fromUtf8(station.readAllStandardError()))));
    QCOMPARE(seen.value("state_text").toString(), QStringLiteral("на связи"));
    // On Unix QProcess::kill sends SIGKILL, so velt-cli cannot end its run and the archive still
    // holds it as recording; silence has to be judged from the time of the last reading.
    station.kill();
    QVERIFY(station.waitForFinished(10000));
    // Two intervals (6 s) after its last reading it is silent.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     seen = stationNamed(name);
                     return seen.value("state").toString() == QLatin1String("silent");
                 },
                 40000),
             qPrintable(QStringLiteral("waited 40 s for %1 to fall silent: %2")
                            .arg(name, QString::fromUtf8(QJsonDocument(seen).toJson()))));
    // Silence is written as the number of seconds without data.
    QVERIFY2(QRegularExpression(QStringLiteral("^нет данных \\d+ с$")).match(seen.value("state_text").toString()).hasMatch(),
             qPrintable(seen.value("state_text").toString()));
    // Its last values stay shown.
    QVERIFY(seen.value("thc").isDouble());
}

void TestWebServer::aStationCatchingUpReportsWhatItOwes()
{
    // Readings kept by a station while the archive was away, sent by sync.
    QString reason;
    const std::optional<velt::ServerAddress> admin = velt::ParseServerAddress(adminUrl_, &reason);
    QVERIFY2(admin, qPrintable(reason));
    const QString local = folder_.filePath(QStringLiteral("catching-up.sqlite"));
    {
        // A local archive filled directly, standing in for a station that couldn't reach the
        // server.
        std::unique_ptr<velt::ArchiveStore> store = velt::ArchiveStore::Open(local, &reason);
        QVERIFY2(store, qPrintable(reason));
        velt::RunStart start;
        start.kind = velt::kRunSession;
        start.station = QStringLiteral("склад-9");
        start.settings = QStringLiteral("interval=3");
        // forwardTo names the server archive as the run's destination, so sync has somewhere to
        // send it.
        start.forwardTo = admin->key();
        const qint64 run = store->BeginRun(start);
        QVERIFY2(run > 0, qPrintable(store->lastError()));
        for (int seq = 1; seq <= 3; ++seq)
            QVERIFY(velt::test::AppendReading(*store, run, seq, QStringLiteral("12:00:0%1").arg(seq),
                                         QDateTime::currentDateTimeUtc(), 450, 280, 320));
        // Ended as stopped, so once synced the station reads as ended.
        QVERIFY(store->EndRun(run, QStringLiteral("stopped")));
    }
    // Before sync the server knows nothing of the station.
    QVERIFY(stationNamed(QStringLiteral("склад-9")).isEmpty());
    const velt::test::cli::CliRun sync =
        velt::test::cli::runCli({"--archive", adminUrl_, "--local-archive", local, "archive", "sync"});
    QVERIFY2(sync.exitCode == 0, sync.err.constData());
    const QJsonObject station = stationNamed(QStringLiteral("склад-9"));
    // After sync the station must report that it owes nothing, at a report time within two minutes
    // of now.
    QCOMPARE(station.value("backlog").toInt(-1), 0);
    const QDateTime reported = QDateTime::fromString(station.value("reported").toString(), Qt::ISODate);
    QVERIFY2(reported.isValid() && qAbs(reported.secsTo(QDateTime::currentDateTime())) < 120,
             qPrintable(station.value("reported").toString()));
    QCOMPARE(station.value("state_text").toString(), QStringLiteral("завершено"));
}

void TestWebServer::protocolsAreVeltClisProtocols_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("mime");
    QTest::addColumn<QByteArray>("magic");
    // An XLSX workbook is a ZIP file, so it starts with "PK"; a PDF starts with "%PDF".
    QTest::newRow("workbook") << "xlsx" << QByteArray("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")
                              << QByteArray("PK");
    QTest::newRow("PDF") << "pdf" << QByteArray("application/pdf") << QByteArray("%PDF");
}

void TestWebServer::protocolsAreVeltClisProtocols()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, mime);
    QFETCH(QByteArray, magic);
    const QByteArray cookie = logIn();
    QVERIFY(!cookie.isEmpty());
    // The station entry's "run" field is the id of the station's latest run.
    const qint64 run = stationNamed(QStringLiteral("цех-1")).value("run").toInteger();
    const Answer answer = fetch(web_->base + QStringLiteral("/run/%1/protocol.%2").arg(run).arg(suffix), "GET", {},
                                {{"Cookie", cookie}});
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.header("Content-Type"), mime);
    QVERIFY2(answer.body.startsWith(magic), answer.body.left(200).constData());
    // Named by the station and the day (RFC 6266: UTF-8 in filename*), with
    // an ASCII name for clients that know only filename.
    const QByteArray disposition = answer.header("Content-Disposition");
    // The ASCII filename comes first, followed by "; " and the encoded form.
    QVERIFY2(disposition.startsWith(QStringLiteral("attachment; filename=\"protocol-%1.%2\"; ").arg(run).arg(suffix).toLatin1()),
             disposition.constData());
    const qsizetype encodedAt = disposition.indexOf("filename*=UTF-8''");
    QVERIFY2(encodedAt > 0, disposition.constData());
    // 17 is the length of "filename*=UTF-8''"; the rest is percent-decoded and then read as UTF-8.
    const QString named = QString::fromUtf8(QByteArray::fromPercentEncoding(disposition.mid(encodedAt + 17)));
    // The time in the name uses '-' in place of ':'.
    QVERIFY2(QRegularExpression(QStringLiteral("^Протокол цех-1 \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d\\.%1$").arg(suffix))
                 .match(named)
                 .hasMatch(),
             qPrintable(named));
    // Only the workbook is compared with velt-cli's export below.
    if (suffix != QLatin1String("xlsx"))
        return;
    // The same workbook velt-cli exports from the same run, cell for cell.
    const QString fromWeb = folder_.filePath(QStringLiteral("web.xlsx"));
    QFile file(fromWeb);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(answer.body) == answer.body.size());
    file.close();
    const QString fromCli = folder_.filePath(QStringLiteral("cli.xlsx"));
    const velt::test::cli::CliRun exported = velt::test::cli::runCli(
        {"--archive", adminUrl_, "archive", "export", QString::number(run), "-o", fromCli, "--category", "IIа"});
    QVERIFY2(exported.exitCode == 0, exported.err.constData());
    velt::test::XlsxSheet web, cli;
    QString error;
    QVERIFY2(web.load(fromWeb, &error), qPrintable(error));
    QVERIFY2(cli.load(fromCli, &error), qPrintable(error));
    QCOMPARE(web.lastRow(), cli.lastRow());
    // At least five rows, so the comparison can't pass on two sheets that are both nearly empty.
    QVERIFY(web.lastRow() >= 5);
    // Compares columns A to J of every row.
    for (int row = 1; row <= cli.lastRow(); ++row)
        for (const QChar column : QStringLiteral("ABCDEFGHIJ")) {
            const QString ref = column + QString::number(row);
            QCOMPARE(web.text(ref), cli.text(ref));
        }
}

void TestWebServer::repeatedFailedLoginsAreSlowed()
{
    // A server of its own: the failures of one address count for all.
    WebProcess web;
    QString problem;
    // A server of its own, so these failures don't throttle the shared server that later tests log
    // in to.
    QVERIFY2(web.start({"--archive", readerUrl(), "--users", usersFile_, "--listen", "127.0.0.1:0"}, &problem),
             qPrintable(problem));
    // Ten failures in a row from one address.
    for (int attempt = 1; attempt <= 10; ++attempt) {
        const Answer answer = fetch(web.base + QStringLiteral("/login"), "POST",
                                    form({{"user", kUser}, {"password", QStringLiteral("guess-%1").arg(attempt)}}));
        QVERIFY2(answer.status == 401, qPrintable(QStringLiteral("attempt %1: %2").arg(attempt).arg(answer.status)));
    }
    // Now even the right password waits, in the form and in the API.
    const Answer slowed = fetch(web.base + QStringLiteral("/login"), "POST",
                                form({{"user", kUser}, {"password", kPassword}}));
    QCOMPARE(slowed.status, 429);
    QVERIFY(slowed.header("Set-Cookie").isEmpty());
    QVERIFY(slowed.text().contains(QStringLiteral("Слишком много неудачных попыток входа")));
    // Retry-After must give a positive number of seconds.
    QVERIFY(slowed.header("Retry-After").toInt() > 0);
    QCOMPARE(fetch(web.base + QStringLiteral("/api/stations"), "GET", {}, {{"Authorization", basic(kUser, kPassword)}}).status,
             429);
    // Another server, another count: the password itself is right.
    QVERIFY(!logIn().isEmpty());
}

void TestWebServer::addressesAndTls_data()
{
    QTest::addColumn<QString>("listen");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("warned");
    // Loopback needs no warning, every address in the clear needs one, and every address over TLS
    // needs none.
    QTest::newRow("this computer") << "127.0.0.1:0" << false << false;
    QTest::newRow("the network, in the clear") << "0.0.0.0:0" << false << true;
    QTest::newRow("the network over TLS") << "0.0.0.0:0" << true << false;
}

void TestWebServer::addressesAndTls()
{
    QFETCH(QString, listen);
    QFETCH(bool, tls);
    QFETCH(bool, warned);
    QStringList arguments{"--archive", readerUrl(), "--users", usersFile_, "--listen", listen};
    if (tls) {
        const QString key = folder_.filePath(QStringLiteral("key.pem"));
        const QString certificate = folder_.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                                  "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1"});
        QVERIFY2(openssl.waitForFinished(60000) && openssl.exitCode() == 0, openssl.readAllStandardError().constData());
        arguments << "--tls-cert" << certificate << "--tls-key" << key;
    }
    WebProcess web;
    QString problem;
    QVERIFY2(web.start(arguments, &problem), qPrintable(problem));
    // The warning comes on the process's stderr when it starts.
    QCOMPARE(web.err.contains("без TLS"), warned);
    QCOMPARE(web.base.startsWith(QLatin1String("https://")), tls);
    const Answer login = fetch(web.base + QStringLiteral("/login"), "POST",
                               form({{"user", kUser}, {"password", kPassword}, {"next", "/"}}));
    QVERIFY2(login.status == 303, qPrintable(login.error + login.text()));
    // Over TLS the cookie is marked Secure and HSTS is sent; in the clear neither is.
    QCOMPARE(login.header("Set-Cookie").contains("; Secure"), tls);
    QCOMPARE(login.header("Strict-Transport-Security").isEmpty(), !tls);
}

void TestWebServer::usersAreAddedAndRemoved()
{
    const QString file = folder_.filePath(QStringLiteral("users-2"));
    // Runs velt-web on a users file of this test's own with the given stdin, returning the exit
    // code, or -1 after killing it if it hasn't ended within 60 s.
    const auto velt_web = [&file](const QStringList &arguments, const QByteArray &input) {
        QProcess process;
        process.start(QStringLiteral(VELT_WEB_PATH), QStringList{"--users", file} + arguments);
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        return process.exitCode();
    };
    // A rejected password exits with 2, and the users file is not created.
    QCOMPARE(velt_web({"--add-user", "boris"}, "пароль-1\n"), 2);  // shorter than 10 characters
    QVERIFY(!QFile::exists(file));
    QCOMPARE(velt_web({"--add-user", "boris"}, "пароль-123\n"), 0);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    // The users file must have no group or other permission bits.
    QCOMPARE(QFile::permissions(file) & others, QFile::Permissions());
    QCOMPARE(velt_web({"--add-user", "boris"}, ""), 2);        // no password given
    QCOMPARE(velt_web({"--add-user", "bad name"}, "x\n"), 2);  // not a name
    // Removing a user who isn't in the file exits with 3.
    QCOMPARE(velt_web({"--remove-user", "nobody"}, ""), 3);
    QCOMPARE(velt_web({"--remove-user", "boris"}, ""), 0);
    QFile users(file);
    QVERIFY(users.open(QIODevice::ReadOnly));
    // The removed name is gone from the file itself, not just hidden.
    QVERIFY(!users.readAll().contains("boris"));

    // A users file others can read is not served from, and the mend is named.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QProcess serving;
    serving.start(QStringLiteral(VELT_WEB_PATH), {"--users", file, "--archive", readerUrl(), "--listen", "127.0.0.1:0"});
    // waitForFinished returns true only if velt-web exits, which it should do rather than start
    // serving.
    QVERIFY2(serving.waitForFinished(60000), "velt-web went on serving from a world-readable users file");
    QCOMPARE(serving.exitCode(), 3);
    const QString said = QString::fromUtf8(serving.readAllStandardError());
    // The message names the mode found and the chmod command for this exact file.
    QVERIFY2(said.contains(QStringLiteral("права 0644")) && said.contains(QStringLiteral("chmod 600 %1").arg(file)),
             qPrintable(said));
}

void TestWebServer::namesNoArchiveHoldsAreRefused_data()
{
    QTest::addColumn<QString>("path");
    // An escaped NUL byte.
    QTest::newRow("NUL in the API") << "/api/stations/%00/runs";
    // Bytes that are not valid UTF-8.
    QTest::newRow("not UTF-8 in the API") << "/api/stations/%FF%FE/runs";
    QTest::newRow("NUL on a page") << "/station/a%00b";
    // %07 is the BEL control character.
    QTest::newRow("a control character") << "/station/%07";
    // A UTF-8 lead byte followed by a byte that can't continue it.
    QTest::newRow("not UTF-8, a survey") << "/survey/%C3%28";
}

// The client's own bad input is a bad request, never the archive being
// down, and no answer quotes the database server's words.
void TestWebServer::namesNoArchiveHoldsAreRefused()
{
    QFETCH(QString, path);
    const QByteArray cookie = logIn();
    QVERIFY(!cookie.isEmpty());
    const Answer answer = fetch(web_->base + path, "GET", {}, {{"Cookie", cookie}});
    QCOMPARE(answer.status, 400);
    // Neither database error words nor the archive-unavailable text may reach the client.
    for (const char *serverWords : {"ERROR", "EXECUTE", "недоступен"})
        QVERIFY2(!answer.body.contains(serverWords), answer.body.constData());
    // And the archive serves on.
    QCOMPARE(fetch(web_->base + QStringLiteral("/api/stations"), "GET", {}, {{"Cookie", cookie}}).status, 200);
}

void TestWebServer::foreignPagesCannotSignIn_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("value");  // "OWN" stands for the server's own origin
    QTest::addColumn<int>("status");
    QTest::newRow("own origin") << QByteArray("Origin") << "OWN" << 303;
    QTest::newRow("no origin nor referer") << QByteArray() << "" << 303;
    QTest::newRow("foreign origin") << QByteArray("Origin") << "http://evil.example" << 403;
    QTest::newRow("origin null") << QByteArray("Origin") << "null" << 403;
    // An origin includes its port, so the same host on another port is foreign.
    QTest::newRow("own host, other port") << QByteArray("Origin") << "http://127.0.0.1:1" << 403;
    QTest::newRow("foreign referer") << QByteArray("Referer") << "http://evil.example/login.html" << 403;
    // A Referer is judged by its origin, so a path on the server's own address is accepted.
    QTest::newRow("own referer") << QByteArray("Referer") << "OWN/login?next=/" << 303;
}

void TestWebServer::foreignPagesCannotSignIn()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, value);
    QFETCH(int, status);
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!header.isEmpty())
        headers.append({header, QString(value).replace(QStringLiteral("OWN"), web_->base).toUtf8()});
    const Answer answer = fetch(web_->base + QStringLiteral("/login"), "POST",
                                form({{"user", kUser}, {"password", kPassword}, {"next", "/"}}), headers);
    QCOMPARE(answer.status, status);
    // A cookie is set exactly when the login is accepted.
    QCOMPARE(answer.header("Set-Cookie").isEmpty(), status != 303);
}

namespace {

// The resident memory of a process, in KB.
qint64 residentKb(qint64 pid)
{
    // Reads the Linux /proc status file, returning -1 when the process's file can't be opened or
    // has no VmRSS line.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

}  // namespace

// Thirty clients sending 10 MB of headers, thirty holding headers that
// never end, a login posting 10 MB: each is answered 431 or 413 after its
// first bytes, and velt-web's memory stays within its bound.
void TestWebServer::hostileClientsStayWithinTheMemoryBound()
{
    // Parsed once for the host and port that the raw sockets connect to.
    const QUrl base(web_->base);
    const qint64 pid = web_->process.processId();
    // One ordinary request before the baseline, so memory for serving normal requests is already
    // counted.
    QVERIFY(fetch(web_->base + QStringLiteral("/login"), "GET").status == 200);
    const qint64 before = residentKb(pid);
    QVERIFY(before > 0);

    // A socket connected to the server, or nullptr if it can't connect within 5 s.
    const auto open = [&base] {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(base.host(), static_cast<quint16>(base.port()));
        return socket->waitForConnected(5000) ? std::move(socket) : nullptr;
    };
    // Sends up to 10 MB after head while the server takes them; the answer.
    const auto flood = [](QTcpSocket &socket, const QByteArray &head) {
        socket.write(head);
        const QByteArray chunk(64 * 1024, 'a');
        for (int sent = 0; sent < 160 && socket.state() == QAbstractSocket::ConnectedState; ++sent) {
            socket.write(chunk);
            if (!socket.waitForBytesWritten(2000))
                break;
        }
        QByteArray answer = socket.readAll();
        QDeadlineTimer deadline(10000);
        while (!answer.contains("\r\n\r\n") && !deadline.hasExpired()
               && socket.state() == QAbstractSocket::ConnectedState) {
            socket.waitForReadyRead(200);
            answer += socket.readAll();
        }
        // Adds anything that arrived after the loop ended.
        return answer + socket.readAll();
    };

    // Thirty connections that each send 15 KB of a header with no end and stay open, so the server
    // has to keep their unfinished requests buffered during the floods below.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 30; ++i) {
        held.push_back(open());
        QVERIFY(held.back());
        held.back()->write("GET / HTTP/1.1\r\nHost: a\r\nX-Pad: " + QByteArray(15 * 1024, 'h'));
        QVERIFY(held.back()->waitForBytesWritten(5000));
    }
    for (int i = 0; i < 30; ++i) {
        std::unique_ptr<QTcpSocket> socket = open();
        QVERIFY(socket);
        // A header larger than the server accepts must get 431 once the server has read enough of
        // it.
        const QByteArray answer = flood(*socket, "GET / HTTP/1.1\r\nHost: a\r\nX-Big: ");
        QVERIFY2(answer.startsWith("HTTP/1.1 431"), qPrintable(QString::number(i) + ": " + answer.left(100)));
    }
    {
        std::unique_ptr<QTcpSocket> socket = open();
        QVERIFY(socket);
        // The declared 10,485,760-byte body (10 × 1024 × 1024) must get 413 from the
        // Content-Length alone.
        const QByteArray answer = flood(*socket, "POST /login HTTP/1.1\r\nHost: a\r\nContent-Type: "
                                                 "application/x-www-form-urlencoded\r\nContent-Length: 10485760\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.left(100).constData());
    }
    // Measured while the thirty held connections are still open.
    const qint64 during = residentKb(pid);
    qInfo("velt-web resident: %lld KB before, %lld KB under the attack", before, during);
    QVERIFY2(during - before < kAttackBoundKb,
             qPrintable(QStringLiteral("%1 KB more than before").arg(during - before)));
    // Closing the held connections, then checking the shared server still serves a plain request.
    held.clear();
    QCOMPARE(fetch(web_->base + QStringLiteral("/login"), "GET").status, 200);
}

void TestWebServer::aSurveyShowsItsWorkplacesAndGivesItsProtocol()
{
    const QByteArray cookie = logIn();
    QVERIFY(!cookie.isEmpty());
    const auto get = [&](const QString &path) { return fetch(web_->base + path, "GET", {}, {{"Cookie", cookie}}); };
    // Percent-encoding the whole survey name keeps its '/' and '&' inside one path segment.
    const QString path = QStringLiteral("/survey/") + QString::fromLatin1(QUrl::toPercentEncoding(kSurvey));
    // The overview lists it, its name escaped.
    const Answer overview = get(QStringLiteral("/"));
    QCOMPARE(overview.status, 200);
    // In the link text '&' is escaped as &amp;, while the href holds the percent-encoded path.
    QVERIFY2(overview.body.contains(QStringLiteral("<a href=\"%1\">Цех 3/ОТК &amp; склад</a>").arg(path).toUtf8()),
             overview.body.constData());

    const Answer page = get(path);
    QCOMPARE(page.status, 200);
    const QString html = QString::fromUtf8(page.body);
    // The workplace's verdict in the protocol's own words: two points of
    // the four a 40 m² room needs, and no point at 0.1 m.
    for (const QString &said : {QStringLiteral("<td>Пульт</td>"),
                                QStringLiteral("2 из 4 рекомендуемых для 40 м²: недостаточно, не хватает 2 точек"),
                                QStringLiteral("т. 1: 0.1 м; т. 2: 0.1 м"), QStringLiteral("%1/protocol.pdf").arg(path)})
        QVERIFY2(html.contains(said), qPrintable(QStringLiteral("«%1» not on the page").arg(said)));
    // Any of these working-conditions classes is accepted in the class cell.
    QVERIFY2(html.contains(QRegularExpression(QStringLiteral("<td class=\"class\">(2|3\\.[1-4]|4)</td>"))), qPrintable(html));

    const Answer book = get(path + QStringLiteral("/protocol.xlsx"));
    QCOMPARE(book.status, 200);
    QVERIFY(book.body.startsWith("PK"));
    const QString saved = folder_.filePath(QStringLiteral("survey.xlsx"));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(book.body) == book.body.size());
    file.close();
    velt::test::XlsxSheet sheet;
    QString error;
    QVERIFY2(sheet.load(saved, &error), qPrintable(error));
    bool pointsSaid = false;
    // Column A must hold velt::kPointsLine somewhere.
    for (int row = 1; row <= sheet.lastRow(); ++row)
        pointsSaid = pointsSaid || sheet.text(QStringLiteral("A%1").arg(row)) == velt::kPointsLine;
    QVERIFY(pointsSaid);
    const Answer pdf = get(path + QStringLiteral("/protocol.pdf"));
    QCOMPARE(pdf.status, 200);
    QVERIFY(pdf.body.startsWith("%PDF"));

    // A survey name that isn't in the archive gives 404.
    QCOMPARE(get(QStringLiteral("/survey/%D0%BD%D0%B5%D1%82")).status, 404);
    // Without a session, nothing of it.
    QVERIFY(fetch(web_->base + path).status != 200);
}

void TestWebServer::theBrowserSeesTheFleet()
{
    // Screenshots go to the folder in VELT_WEB_SCREENSHOTS if it is set, otherwise under the
    // temporary folder.
    const QString screenshots = qEnvironmentVariable("VELT_WEB_SCREENSHOTS", folder_.filePath(QStringLiteral("shots")));
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    // The check script drives a browser through the shared server with the test's user, the
    // station recorded in initTestCase, its ТНС 25.1 written with a decimal comma, and the survey.
    browser.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(VELT_SOURCE_DIR "/tests/web/browser_check.py"), "--url", web_->base, "--user", kUser,
                   "--password", kPassword, "--station", "цех-1", "--thc", "25,1", "--survey", kSurvey,
                   "--screenshots", screenshots});
    // Up to 180 s; a script still running then is killed and the test fails with what it printed.
    const bool ended = browser.waitForFinished(180000);
    if (!ended) {
        browser.kill();
        browser.waitForFinished(5000);
    }
    // The merged channel mode puts the script's stderr into this output as well.
    const QByteArray output = browser.readAll();
    QVERIFY2(ended, qPrintable(QStringLiteral("the browser check did not end within 180 s: ") + QString::fromUtf8(output)));
    QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0, output.constData());
    qInfo("%s", output.trimmed().constData());
}

QTEST_MAIN(TestWebServer)
#include "tst_web_server.moc"
