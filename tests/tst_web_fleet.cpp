// velt-web beyond one process and one server: two velt-web processes over
// one archive sharing their sessions, a restart that logs nobody out,
// reading a streaming standby (a real one, pg_basebackup -R) while the
// sessions go to the primary, falling back to the primary when the
// standby stops, and a long download that leaves the overview answered.

#include "archive/archive_store.h"
#include "tests/support/archive_rows.h"
#include "tests/support/cli_runner.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/web_client.h"

#include <QDeadlineTimer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using velt::test::PostgresCluster;
using velt::test::web::Answer;
using velt::test::web::WebProcess;
using velt::test::web::basic;
using velt::test::web::fetch;
using velt::test::web::form;

namespace {

// The role velt-web logs in as. It may read every table, and may insert into and delete from
// web_sessions only.
const QString kWebRole = QStringLiteral("velt_web");
// Shared by both roles created in initTestCase, and percent-encoded when put into a URL.
const QString kWebPassword = QStringLiteral("w3b-s3ss10ns");
// A role granted SELECT alone, with which velt-web must refuse to start.
const QString kViewer = QStringLiteral("velt_viewer");
// The user held in velt-web's users file, added in initTestCase with kPassword.
const QString kUser = QStringLiteral("anna");
const QString kPassword = QStringLiteral("печь горячая 7");
// The row count of the run forwarded in initTestCase. The download test requires its PDF to still
// be under way after six other answers.
constexpr int kLongRun = 30000;

// Statements as the administrator, on one server.
bool asAdministrator(const PostgresCluster &cluster, const QStringList &statements, QStringList *values = nullptr)
{
    // A fresh connection name per call, so calls never collide with another entry in
    // QSqlDatabase's registry of named connections.
    const QString name = QStringLiteral("admin-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        // The inner scope ends db and its queries before removeDatabase, which otherwise would
        // find the connection still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // Using a folder as the host name makes libpq connect through the Unix socket in that
        // folder.
        db.setHostName(cluster.socketFolder());
        db.setDatabaseName(QStringLiteral("fleet"));
        db.setUserName(PostgresCluster::user());
        db.setPassword(PostgresCluster::password());
        ok = db.open();
        if (!ok)
            qWarning("administrator: %s", qPrintable(db.lastError().text()));
        // After the first failure ok stays false and the remaining statements are not executed.
        // Only the failed statement is warned of.
        for (const QString &statement : statements) {
            QSqlQuery query(db);
            if (ok && !query.exec(statement)) {
                qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
                ok = false;
            }
            // values gathers the first column of every row of every statement, in order.
            while (ok && values && query.next())
                *values << query.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // Returns false if the connection failed to open or if any statement failed.
    return ok;
}

// Returns the first column of the first row, or an empty string if the statement failed or
// returned no rows.
QString valueOn(const PostgresCluster &cluster, const QString &statement)
{
    QStringList values;
    asAdministrator(cluster, {statement}, &values);
    return values.value(0);
}

// A session's cookie from a login on base, or empty with why said.
QByteArray logIn(const QString &base)
{
    // A form-encoded login naming the user, the password and the page to go to afterwards.
    const Answer answer = fetch(base + QStringLiteral("/login"), "POST",
                                form({{"user", kUser}, {"password", kPassword}, {"next", "/"}}));
    const QByteArray cookie = answer.header("Set-Cookie");
    // A successful login answers 303 with a velt_session cookie. Anything else is warned of with
    // its status, body and transport error, and gives an empty result that callers check.
    if (answer.status != 303 || !cookie.startsWith("velt_session=")) {
        qWarning("login: %d %s %s", answer.status, answer.body.constData(), qPrintable(answer.error));
        return {};
    }
    // Keeps only the name=value part before the first ';', ready to send back as a Cookie header.
    // Without a ';', indexOf gives -1 and left keeps the whole header.
    return cookie.left(cookie.indexOf(';'));
}

// The status of a body-less GET that carries the session cookie.
int statusOf(const QString &url, const QByteArray &cookie)
{
    return fetch(url, "GET", {}, {{"Cookie", cookie}}).status;
}

}  // namespace

class TestWebFleet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void twoProcessesShareTheirSessions();
    void aRestartLogsNobodyOut();
    void expiredSessionsAreRemoved();
    void aRoleThatCannotKeepSessionsIsRefused();
    void theStandbyIsReadAndThePrimaryTakesOverWhenItStops();
    void aLongDownloadLeavesTheOverviewAnswered();
    void behindAProxyTheClientIsTheOneItNames();

private:
    // primary and standby, the standby first: velt-web prefers it,
    // stations take the one that takes writes.
    QString bothServers(const QString &role, const QString &password) const;
    // Port 0 lets the system pick a free port, so several velt-web processes can listen at once.
    QStringList webArguments(const QString &archive) const;
    // Returns null, with the reason warned, when the process does not start; callers verify the
    // pointer.
    std::unique_ptr<WebProcess> startWeb(const QString &archive);

    // Both servers live for the whole test case; the standby is made from the primary in
    // initTestCase.
    PostgresCluster primary_, standby_;
    // Holds the users file for the life of the test case.
    QTemporaryDir folder_;
    QString usersFile_;
    // The id of the long run on the primary, which is the download test's target.
    qint64 longRun_ = 0;
};

QString TestWebFleet::bothServers(const QString &role, const QString &password) const
{
    // Both socket folders go into the host parameter, standby first. The password is
    // percent-encoded so its characters cannot break the user-info part of the URL.
    return QStringLiteral("postgresql://%1:%2@/fleet?host=%3,%4")
        .arg(role, QString::fromLatin1(QUrl::toPercentEncoding(password)), standby_.socketFolder(), primary_.socketFolder());
}

QStringList TestWebFleet::webArguments(const QString &archive) const
{
    return {"--archive", archive, "--users", usersFile_, "--listen", "127.0.0.1:0"};
}

std::unique_ptr<WebProcess> TestWebFleet::startWeb(const QString &archive)
{
    auto web = std::make_unique<WebProcess>();
    QString problem;
    if (!web->start(webArguments(archive), &problem)) {
        qWarning("%s", qPrintable(problem));
        return nullptr;
    }
    return web;
}

void TestWebFleet::initTestCase()
{
    // The primary and its fleet database come first; the standby is copied from the primary later.
    QVERIFY2(primary_.Create(), qPrintable(primary_.error()));
    QVERIFY2(primary_.CreateDatabase(QStringLiteral("fleet")), qPrintable(primary_.error()));
    QString reason;
    // The administrator URL of the primary alone, used for the store that receives the long run.
    const std::optional<velt::ServerAddress> admin = velt::ParseServerAddress(primary_.url("fleet"), &reason);
    QVERIFY2(admin, qPrintable(reason));
    {
        // A station's long run, as a station forwards it.
        std::unique_ptr<velt::ArchiveStore> server = velt::ArchiveStore::OpenServer(*admin, &reason);
        QVERIFY2(server, qPrintable(reason));
        // A finished run of kLongRun rows from station печь-1, built by StoppedRun.
        const velt::test::ForwardedRun run = velt::test::StoppedRun(QStringLiteral("печь-1"), kLongRun, 3, QStringLiteral("IIа"));
        QVERIFY2(server->Receive(run.run, run.rows), qPrintable(server->lastError()));
        // The database was created just above, so the first listed run is the one just received.
        longRun_ = server->ListRuns().value(0).id;
    }
    // velt-web's role reads everything and writes its sessions alone; a
    // viewer's role only reads.
    QVERIFY(asAdministrator(
        primary_,
        {QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kWebRole, kWebPassword),
         QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(kWebRole),
         QStringLiteral("GRANT INSERT, DELETE ON web_sessions TO %1").arg(kWebRole),
         QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kViewer, kWebPassword),
         QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(kViewer)}));
    // Made only after the roles and the run exist on the primary, and from the primary.
    QVERIFY2(standby_.CreateStandbyOf(primary_), qPrintable(standby_.error()));
    // pg_is_in_recovery is true only on a standby, so this confirms what CreateStandbyOf built.
    QCOMPARE(valueOn(standby_, "SELECT pg_is_in_recovery()"), QStringLiteral("true"));

    usersFile_ = folder_.filePath(QStringLiteral("users"));
    QProcess add;
    // --add-user reads the password from standard input. The newline ends it, and closing the
    // channel gives end of input.
    add.start(QStringLiteral(VELT_WEB_PATH), {"--users", usersFile_, "--add-user", kUser});
    add.write((kPassword + QLatin1Char('\n')).toUtf8());
    add.closeWriteChannel();
    // Bounded at one minute; the error output becomes the failure message.
    QVERIFY2(add.waitForFinished(60000) && add.exitCode() == 0, add.readAllStandardError().constData());
}

void TestWebFleet::twoProcessesShareTheirSessions()
{
    const std::unique_ptr<WebProcess> one = startWeb(bothServers(kWebRole, kWebPassword));
    const std::unique_ptr<WebProcess> other = startWeb(bothServers(kWebRole, kWebPassword));
    QVERIFY(one && other);
    // Each process listens on its own system-chosen port.
    QVERIFY(one->base != other->base);
    const QByteArray cookie = logIn(one->base);
    QVERIFY(!cookie.isEmpty());
    // The other process takes the cookie: the page and the API.
    QCOMPARE(statusOf(other->base + "/", cookie), 200);
    QCOMPARE(statusOf(other->base + "/api/stations", cookie), 200);
    // Kept by its hash alone, on the primary.
    const QString token = QString::fromLatin1(cookie.mid(cookie.indexOf('=') + 1));
    // The table must hold the token's SHA-256 in hex exactly once, and never the token itself.
    QCOMPARE(valueOn(primary_, QStringLiteral("SELECT count(*) FROM web_sessions WHERE token_hash = '%1'")
                                   .arg(QString::fromLatin1(QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex()))),
             QStringLiteral("1"));
    QCOMPARE(valueOn(primary_, QStringLiteral("SELECT count(*) FROM web_sessions WHERE token_hash = '%1'").arg(token)),
             QStringLiteral("0"));

    // "Выйти" on the other ends it on both.
    const Answer logout = fetch(other->base + "/logout", "POST", "x", {{"Cookie", cookie}});
    // Logout answers with a redirect.
    QCOMPARE(logout.status, 303);
    // Afterwards, on both processes, pages redirect with 303 and the API answers 401.
    QCOMPARE(statusOf(one->base + "/", cookie), 303);
    QCOMPARE(statusOf(one->base + "/api/stations", cookie), 401);
    QCOMPARE(statusOf(other->base + "/", cookie), 303);
}

void TestWebFleet::aRestartLogsNobodyOut()
{
    std::unique_ptr<WebProcess> web = startWeb(bothServers(kWebRole, kWebPassword));
    QVERIFY(web);
    const QByteArray cookie = logIn(web->base);
    QVERIFY(!cookie.isEmpty());
    // Resetting the pointer ends the process; the new process must still accept the cookie issued
    // before.
    web.reset();  // SIGTERM, as systemctl restart sends it
    web = startWeb(bothServers(kWebRole, kWebPassword));
    QVERIFY(web);
    QCOMPARE(statusOf(web->base + "/", cookie), 200);
}

void TestWebFleet::expiredSessionsAreRemoved()
{
    // An expired session, inserted as the administrator before velt-web starts.
    QVERIFY(asAdministrator(primary_, {"INSERT INTO web_sessions (token_hash, user_name, created_utc, expires_utc) "
                                       "VALUES ('old-one', 'anna', '2020-01-01T00:00:00.000Z', '2020-01-01T12:00:00.000Z')"}));
    const std::unique_ptr<WebProcess> web = startWeb(bothServers(kWebRole, kWebPassword));
    QVERIFY(web);
    // Starting velt-web must delete sessions whose expiry has passed.
    QCOMPARE(valueOn(primary_, "SELECT count(*) FROM web_sessions WHERE token_hash = 'old-one'"), QStringLiteral("0"));
    // A second expired session, inserted while velt-web is running.
    QVERIFY(asAdministrator(primary_, {"INSERT INTO web_sessions (token_hash, user_name, created_utc, expires_utc) "
                                       "VALUES ('old-two', 'anna', '2020-01-01T00:00:00.000Z', '2020-01-01T12:00:00.000Z')"}));
    // A login must remove expired sessions too.
    QVERIFY(!logIn(web->base).isEmpty());
    QCOMPARE(valueOn(primary_, "SELECT count(*) FROM web_sessions WHERE token_hash = 'old-two'"), QStringLiteral("0"));
}

void TestWebFleet::aRoleThatCannotKeepSessionsIsRefused()
{
    // Run directly rather than through WebProcess, because it is expected to exit.
    QProcess web;
    velt::test::cli::prepare(web, {});
    web.start(QStringLiteral(VELT_WEB_PATH), webArguments(bothServers(kViewer, kWebPassword)));
    QVERIFY2(web.waitForFinished(30000), "velt-web with a read-only role did not end within 30 s");
    // Exit code 4 for a role that cannot keep sessions. Its message gives the GRANT statement to
    // run, with the role named.
    QCOMPARE(web.exitCode(), 4);
    const QByteArray said = web.readAllStandardError();
    QVERIFY2(said.contains("GRANT SELECT, INSERT, DELETE ON web_sessions TO velt_viewer"), said.constData());
}

void TestWebFleet::theStandbyIsReadAndThePrimaryTakesOverWhenItStops()
{
    const std::unique_ptr<WebProcess> web = startWeb(bothServers(kWebRole, kWebPassword));
    QVERIFY(web);
    const QByteArray cookie = logIn(web->base);
    QVERIFY(!cookie.isEmpty());
    // The API answers while velt-web reads through the standby.
    QCOMPARE(statusOf(web->base + "/api/stations", cookie), 200);
    // Its reading connections are on the standby.
    QVERIFY2(valueOn(standby_, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = '%1'").arg(kWebRole))
                 .toInt() > 0,
             "velt-web reads nothing on the standby");

    // A station forwards a new run: given both servers it writes into the
    // primary, and velt-web on the standby shows it within seconds.
    QTemporaryDir station;
    // The station keeps its run in a local SQLite file before forwarding it.
    const QString local = station.filePath("station.sqlite");
    QString reason;
    // The station is given both servers, with administrator credentials, so that forwarding writes
    // reach the primary.
    const std::optional<velt::ServerAddress> both =
        velt::ParseServerAddress(bothServers(PostgresCluster::user(), PostgresCluster::password()), &reason);
    QVERIFY2(both, qPrintable(reason));
    {
        std::unique_ptr<velt::ArchiveStore> store = velt::ArchiveStore::Open(local, &reason);
        QVERIFY2(store, qPrintable(reason));
        velt::RunStart start;
        start.kind = velt::kRunSession;
        start.station = QStringLiteral("печь-2");
        start.settings = QStringLiteral("interval=3");
        // The run names its forwarding target by the address's key; sync later forwards it there.
        start.forwardTo = both->key();
        const qint64 run = store->BeginRun(start);
        QVERIFY(run > 0);
        // One reading, stamped with the current UTC time.
        QVERIFY(velt::test::AppendReading(*store, run, 1, "12:00:00", QDateTime::currentDateTimeUtc(), 450, 280, 320));
    }
    // sync forwards the local run to the archive given as --archive.
    const velt::test::cli::CliRun sync = velt::test::cli::runCli(
        {"--archive", bothServers(PostgresCluster::user(), PostgresCluster::password()), "--local-archive", local, "archive",
         "sync"});
    QVERIFY2(sync.exitCode == 0, sync.err.constData());
    // seen asks the API for stations and looks for печь-2, which was written to the primary.
    const auto seen = [&] {
        const Answer stations = fetch(web->base + "/api/stations", "GET", {}, {{"Cookie", cookie}});
        for (const QJsonValue &value : stations.json().array())
            if (value.toObject().value("station").toString() == QStringLiteral("печь-2"))
                return true;
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    // Polled every 200 ms for up to 15 s; qWait keeps the event loop running in the meantime.
    while (!seen() && waited.elapsed() < 15000)
        QTest::qWait(200);
    QVERIFY2(seen(), "the standby did not show the station's new run within 15 s");
    // The time taken is logged, not checked.
    qInfo("the new run shown through the standby after %lld ms", static_cast<long long>(waited.elapsed()));

    // The standby stops: velt-web reads the primary, no one logged out.
    QVERIFY2(standby_.Stop(), qPrintable(standby_.error()));
    // With the standby stopped, the same cookie still gives 200 on both the API and the page, and
    // the new run is still seen.
    QCOMPARE(statusOf(web->base + "/api/stations", cookie), 200);
    QCOMPARE(statusOf(web->base + "/", cookie), 200);
    QVERIFY2(seen(), "the primary does not show what the standby showed");
    // And back: the standby follows the primary again, and is read again.
    QVERIFY2(standby_.Start(), qPrintable(standby_.error()));
    QCOMPARE(statusOf(web->base + "/api/stations", cookie), 200);
}

void TestWebFleet::aLongDownloadLeavesTheOverviewAnswered()
{
    const std::unique_ptr<WebProcess> web = startWeb(bothServers(kWebRole, kWebPassword));
    QVERIFY(web);
    const QByteArray cookie = logIn(web->base);
    QVERIFY(!cookie.isEmpty());
    // The protocol of thirty thousand rows, under way.
    QNetworkAccessManager network;
    // The PDF protocol of the long run.
    QNetworkRequest request{QUrl(web->base + QStringLiteral("/run/%1/protocol.pdf").arg(longRun_))};
    request.setRawHeader("Cookie", cookie);
    // Two minutes without data before the transfer is aborted.
    request.setTransferTimeout(120000);
    // get returns at once; the reply makes progress only while an event loop runs.
    QNetworkReply *download = network.get(request);
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Meanwhile the overview and the API go on being answered.
    int answered = 0;
    // Three rounds, each a synchronous API request and a page request, while the download is open.
    // answered counts the rounds in which both gave 200.
    for (int i = 0; i < 3; ++i)
        if (statusOf(web->base + "/api/stations", cookie) == 200 && statusOf(web->base + "/", cookie) == 200)
            ++answered;
    // Taken right after the six requests, before any wait for the download.
    const bool downloadStillUnderWay = !download->isFinished();
    const qint64 overviewsTook = sinceStart.elapsed();
    QDeadlineTimer deadline(120000);
    // Waits up to 120 s in 100 ms steps of the event loop.
    while (!download->isFinished() && !deadline.hasExpired())
        QTest::qWait(100);
    QVERIFY2(download->isFinished(), "the protocol did not come within 120 s");
    QCOMPARE(download->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // A PDF file begins with "%PDF".
    QVERIFY(download->readAll().startsWith("%PDF"));
    qInfo("six answers in %lld ms while the protocol took %lld ms", static_cast<long long>(overviewsTook),
          static_cast<long long>(sinceStart.elapsed()));
    QCOMPARE(answered, 3);
    QVERIFY2(downloadStillUnderWay, "the protocol was done before the overview was answered: nothing was shown");
    download->deleteLater();
}

void TestWebFleet::behindAProxyTheClientIsTheOneItNames()
{
    auto proxied = std::make_unique<WebProcess>();
    QString problem;
    QVERIFY2(proxied->start(webArguments(bothServers(kWebRole, kWebPassword)) + QStringList{"--proxy", "127.0.0.1"}, &problem),
             qPrintable(problem));
    const QByteArray good = form({{"user", kUser}, {"password", kPassword}, {"next", "/"}});
    const QByteArray bad = form({{"user", kUser}, {"password", "не тот"}, {"next", "/"}});
    // The proxy ends TLS: the browser's page is https, and so is the cookie.
    const QList<QPair<QByteArray, QByteArray>> overTls{{"Host", "velt.plant.example"},
                                                       {"Origin", "https://velt.plant.example"},
                                                       {"X-Forwarded-Proto", "https"},
                                                       {"X-Forwarded-For", "192.0.2.5"}};
    // Behind the proxy, a forwarded https protocol makes the session cookie Secure.
    const Answer login = fetch(proxied->base + "/login", "POST", good, overTls);
    QCOMPARE(login.status, 303);
    QVERIFY2(login.header("Set-Cookie").contains("; Secure"), login.header("Set-Cookie").constData());
    // The same https Origin without X-Forwarded-Proto is refused with 403.
    QCOMPARE(fetch(proxied->base + "/login", "POST", good,
                   {{"Host", "velt.plant.example"}, {"Origin", "https://velt.plant.example"}})
                 .status,
             403);
    // Failed logins count against the client the proxy names, the last
    // address of its header, not against the proxy.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(fetch(proxied->base + "/login", "POST", bad, {{"X-Forwarded-For", "203.0.113.9, 192.0.2.5"}}).status, 401);
    // After ten failures, the client named last in the header is refused with 429 even with the
    // right password. A different named client still logs in with 303.
    QCOMPARE(fetch(proxied->base + "/login", "POST", good, {{"X-Forwarded-For", "192.0.2.5"}}).status, 429);
    QCOMPARE(fetch(proxied->base + "/login", "POST", good, {{"X-Forwarded-For", "192.0.2.6"}}).status, 303);

    // Without --proxy the header is anyone's to write, and counts for nothing.
    const std::unique_ptr<WebProcess> direct = startWeb(bothServers(kWebRole, kWebPassword));
    QVERIFY(direct);
    // Ten failures, each claiming a different forwarded address.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(fetch(direct->base + "/login", "POST", bad, {{"X-Forwarded-For", QByteArray("192.0.2.") + QByteArray::number(20 + i)}}).status,
                 401);
    // The next request, claiming yet another address and giving the right password, is still
    // refused with 429, so the claimed addresses counted for nothing.
    QCOMPARE(fetch(direct->base + "/login", "POST", good, {{"X-Forwarded-For", "192.0.2.99"}}).status, 429);
    // Without --proxy, an https protocol claimed in the headers does not make the cookie Secure.
    QVERIFY2(!fetch(direct->base + "/login", "POST", good, overTls).header("Set-Cookie").contains("Secure"),
             "an https the client claims made the cookie Secure");
}

QTEST_MAIN(TestWebFleet)
#include "tst_web_fleet.moc"
