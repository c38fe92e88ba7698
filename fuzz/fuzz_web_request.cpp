// velt-web's handling of a request from its raw bytes: the connection's
// bounds, Qt HTTP Server's parsing, routing, the session and the page or
// API answer, against an archive on a PostgreSQL server of the harness's own
// holding one station's run. "@COOKIE@" in an input stands for a valid
// session cookie, so that the pages behind the login are reached.

#include "archive/archive_store.h"
#include "measure/norms.h"
#include "tests/support/postgres_cluster.h"
#include "web/user_store.h"
#include "web/web_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QUuid>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using velt::test::PostgresCluster;

namespace {

struct Fixture {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<PostgresCluster> cluster;
    std::unique_ptr<velt::WebServer> server;
    quint16 port = 0;
    QByteArray cookie;
};

Fixture *g_fixture = nullptr;

[[noreturn]] void giveUp(const QString &why)
{
    std::fprintf(stderr, "fuzz_web_request: %s\n", qPrintable(why));
    std::exit(1);
}

// Whether answer holds a whole response: its headers and the body their
// length names (or the end of a chunked one).
bool whole(const QByteArray &answer)
{
    const qsizetype headerEnd = answer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QByteArray head = answer.left(headerEnd).toLower();
    const qsizetype length = head.indexOf("content-length:");
    if (length >= 0) {
        const qsizetype lineEnd = head.indexOf('\n', length);
        const qint64 body = head.mid(length + 15, lineEnd < 0 ? -1 : lineEnd - length - 15).trimmed().toLongLong();
        return answer.size() - headerEnd - 4 >= body;
    }
    return head.contains("chunked") ? answer.endsWith("0\r\n\r\n") : true;
}

// Whether the server has all it needs to answer: the end of the headers,
// and the body their length names, or the end of a chunked one.
bool answerable(const QByteArray &request)
{
    qsizetype headerEnd = request.indexOf("\r\n\r\n");
    qsizetype markLength = 4;
    const qsizetype bare = request.indexOf("\n\n");
    if (bare >= 0 && (headerEnd < 0 || bare < headerEnd)) {
        headerEnd = bare;
        markLength = 2;
    }
    if (headerEnd < 0)
        return false;
    const QByteArray head = request.left(headerEnd).toLower();
    const QByteArray body = request.mid(headerEnd + markLength);
    if (head.contains("chunked"))
        return body.contains("0\r\n\r\n");
    const qsizetype length = head.indexOf("content-length:");
    if (length < 0)
        return true;
    const qsizetype lineEnd = head.indexOf('\n', length);
    return body.size() >= head.mid(length + 15, lineEnd < 0 ? -1 : lineEnd - length - 15).trimmed().toLongLong();
}

QByteArray exchange(const QByteArray &request, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, g_fixture->port);
    QDeadlineTimer deadline(timeoutMs);
    while (socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    socket.write(request);
    // A request cut short is answered only at the server's idle limit: its
    // bytes are given and the connection let go.
    if (!answerable(request))
        timeoutMs = 20;
    deadline.setRemainingTime(timeoutMs);
    QByteArray answer;
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState && !whole(answer)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        answer += socket.readAll();
    }
    socket.abort();
    // The server sees the connection go before the next input comes.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return answer + socket.readAll();
}

void setUp(int *argc, char ***argv)
{
    g_fixture = new Fixture;
    g_fixture->app = std::make_unique<QCoreApplication>(*argc, *argv);
    g_fixture->cluster = std::make_unique<PostgresCluster>();
    PostgresCluster &cluster = *g_fixture->cluster;
    if (!cluster.Create() || !cluster.CreateDatabase(QStringLiteral("fleet")))
        giveUp(cluster.error());
    QString reason;
    const std::optional<velt::ServerAddress> address = velt::ParseServerAddress(cluster.url(QStringLiteral("fleet")), &reason);
    if (!address)
        giveUp(reason);
    {
        const std::unique_ptr<velt::ArchiveStore> archive = velt::ArchiveStore::OpenServer(*address, &reason);
        if (!archive)
            giveUp(reason);
        velt::RunSummary run;
        run.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        run.kind = velt::kRunSession;
        run.startedUtc = QDateTime(QDate(2026, 3, 9), QTime(8, 0), Qt::UTC);
        run.startedLocal = QStringLiteral("2026-03-09 11:00:00");
        run.station = QStringLiteral("цех-1");
        run.settings = QStringLiteral("interval=3; category=IIа");
        run.meterType = 24;
        run.rows = 40;
        run.ending = velt::RunEnding::Stopped;
        QList<velt::ArchivedRow> rows;
        for (int seq = 1; seq <= run.rows; ++seq) {
            velt::ArchivedRow row = velt::ArchivedRow::Reading(QStringLiteral("11:00:%1").arg(seq, 2, 10, QLatin1Char('0')),
                                                               run.startedUtc.addSecs(seq * 3),
                                                               static_cast<std::uint16_t>(400 + seq), 250, 300);
            row.seq = seq;
            rows << row;
        }
        if (!archive->Receive(run, rows))
            giveUp(archive->lastError());
    }
    velt::UserStore users;
    users.Set(QStringLiteral("anna"), QStringLiteral("correct horse battery"));
    g_fixture->server = std::make_unique<velt::WebServer>(*address, users, QByteArray("/* chart */"),
                                                          velt::BuiltInNorms());
    g_fixture->port = g_fixture->server->Listen(QHostAddress::LocalHost, 0);
    if (g_fixture->port == 0)
        giveUp(QStringLiteral("velt-web did not listen"));
    const QByteArray form = "user=anna&password=correct+horse+battery&next=%2F";
    const QByteArray answer = exchange("POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                       "application/x-www-form-urlencoded\r\nContent-Length: "
                                           + QByteArray::number(form.size()) + "\r\n\r\n" + form,
                                       30000);
    const qsizetype at = answer.indexOf("velt_session=");
    if (at < 0)
        giveUp(QStringLiteral("no session from the login: %1").arg(QString::fromUtf8(answer.left(300))));
    g_fixture->cookie = answer.mid(at, answer.indexOf(';', at) - at);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setUp(argc, argv);
    // The database server is stopped when the fuzzer ends; run_fuzzer.sh
    // stops it after a crash.
    std::atexit([] { g_fixture->cluster.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray request(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    request.replace("@COOKIE@", g_fixture->cookie);
    const QByteArray answer = exchange(request, 2000);
    // An answer, when there is one, is HTTP and never the database server's
    // own words.
    if (!answer.isEmpty() && !answer.startsWith("HTTP/1.1 "))
        std::abort();
    if (answer.contains("ERROR:") || answer.contains("EXECUTE"))
        std::abort();
    return 0;
}
