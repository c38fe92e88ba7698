// Every connection to an HTTP server of the program is bounded before Qt
// HTTP Server reads it: how many, how long its headers and body, how long
// it may stay silent. Small limits here; velt-web's own are tested on
// velt-web.

#include "publish/guarded_tcp_server.h"

#include <QDeadlineTimer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>

#include <memory>
#include <vector>

class TestConnectionLimits : public QObject {
    Q_OBJECT
private slots:
    void init();
    void oversizedRequestsAreRefused_data();
    void oversizedRequestsAreRefused();
    void connectionsPastTheLimitCloseTheLongestSilent();
    void silentConnectionsAreClosed();
    void keptAliveRequestsEachGetTheirBounds();
    void aConnectionWaitingForItsAnswerIsNotIdle();

private:
    // The answer to raw bytes sent on a new connection, read until the
    // server closes it or 5 s pass.
    QByteArray exchange(const QByteArray &request);
    // Returns nullptr if the connection is not made within 5 s.
    std::unique_ptr<QTcpSocket> connectOne();

    std::unique_ptr<QHttpServer> http_;
    velt::GuardedTcpServer *listener_ = nullptr;
    // Only maxConnections and idleMs are read by name. The request rows are sized around these
    // values: about 650 header bytes with a 400-byte body pass, while 2000-byte headers or a
    // 1024-byte chunk are refused.
    static constexpr velt::ConnectionLimits kLimits{3, 1024, 512, 400};
};

void TestConnectionLimits::init()
{
    // init runs before each test function, so every test gets a fresh server and listener, and
    // connection counts and evictions never carry over between tests.
    http_ = std::make_unique<QHttpServer>();
    http_->route(QStringLiteral("/"), [](const QHttpServerRequest &request) {
        return QHttpServerResponse("text/plain", "seen " + QByteArray::number(request.body().size()));
    });
    // An answer that takes five idle limits to make, elsewhere, as velt-web
    // makes its answers on other threads.
    http_->route(QStringLiteral("/slow"), [](QHttpServerResponder &&responder, const QHttpServerRequest &) {
        QTcpSocket *socket = responder.socket();
        // Marks the connection as having an answer under way, so the idle limit does not close it
        // while nothing is sent. The mark is cleared just before the write, so the connection
        // counts as idle again afterwards.
        velt::AnswerUnderWay(socket, true);
        // The responder is moved into a shared_ptr so the timer's lambda can keep it after the
        // handler returns. The timer's context is the socket, so the call is dropped if the socket
        // is destroyed first.
        auto kept = std::make_shared<QHttpServerResponder>(std::move(responder));
        QTimer::singleShot(kLimits.idleMs * 5, socket, [socket, kept] {
            velt::AnswerUnderWay(socket, false);
            kept->write("made at last", "text/plain");
        });
    });
    listener_ = new velt::GuardedTcpServer(kLimits);
    // Port 0 lets the system choose a free port, which is read back through serverPort().
    QVERIFY(listener_->listen(QHostAddress::LocalHost, 0));
    http_->bind(listener_);
}

std::unique_ptr<QTcpSocket> TestConnectionLimits::connectOne()
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, listener_->serverPort());
    return socket->waitForConnected(5000) ? std::move(socket) : nullptr;
}

QByteArray TestConnectionLimits::exchange(const QByteArray &request)
{
    std::unique_ptr<QTcpSocket> socket = connectOne();
    if (!socket)
        return "<no connection>";
    socket->write(request);
    QByteArray answer;
    QDeadlineTimer deadline(5000);
    // The loop ends when the server closes the connection, as it does after a refusal, or after 5
    // s.
    while (!deadline.hasExpired() && socket->state() == QAbstractSocket::ConnectedState) {
        QTest::qWait(10);  // the server answers on this thread's loop
        answer += socket->readAll();
        // A 200 leaves the connection open for keep-alive, so waiting for a close would take the
        // full 5 s. Complete headers end the wait instead, and the last readAll collects whatever
        // has already arrived.
        if (answer.contains("\r\n\r\n") && answer.startsWith("HTTP/1.1 200"))
            break;
    }
    return answer + socket->readAll();
}

void TestConnectionLimits::oversizedRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("within the limits") << QByteArray("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello")
                                       << QByteArray("HTTP/1.1 200");
    QTest::newRow("headers past the limit")
        << "GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + QByteArray(2000, 'a') + "\r\n\r\n" << QByteArray("HTTP/1.1 431");
    QTest::newRow("headers that never end")
        << "GET / HTTP/1.1\r\nHost: a\r\n" + QByteArray("X-A: b\r\n").repeated(300) << QByteArray("HTTP/1.1 431");
    QTest::newRow("a body declared past the limit")
        << QByteArray("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 10000000\r\n\r\nabc") << QByteArray("HTTP/1.1 413");
    QTest::newRow("a chunked body past the limit")
        << "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n400\r\n" + QByteArray(1024, 'b') + "\r\n"
        << QByteArray("HTTP/1.1 413");
}

void TestConnectionLimits::oversizedRequestsAreRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    const QByteArray answer = exchange(request);
    QVERIFY2(answer.startsWith(status), answer.left(200).constData());
}

void TestConnectionLimits::connectionsPastTheLimitCloseTheLongestSilent()
{
    // Held open, silent; the first the longest.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // Each connection is waited on until the server counts it, then 20 ms pass. This makes their
    // times of last activity distinct, with the first one oldest.
    for (int i = 0; i < kLimits.maxConnections; ++i) {
        held.push_back(connectOne());
        QVERIFY(held.back());
        QVERIFY2(QTest::qWaitFor([&] { return listener_->openConnections() == i + 1; }, 5000),
                 "waiting for the server to take a held connection");
        QTest::qWait(20);
    }
    // The next one is served, and the one silent longest made room for it.
    QVERIFY(exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").startsWith("HTTP/1.1 200"));
    QVERIFY2(QTest::qWaitFor([&] { return held.front()->state() == QAbstractSocket::UnconnectedState; }, 5000),
             "waiting for the connection silent longest to be closed");
    for (std::size_t i = 1; i < held.size(); ++i)
        QCOMPARE(held[i]->state(), QAbstractSocket::ConnectedState);
    QVERIFY(listener_->openConnections() <= kLimits.maxConnections);
}

void TestConnectionLimits::silentConnectionsAreClosed()
{
    std::unique_ptr<QTcpSocket> silent = connectOne();
    std::unique_ptr<QTcpSocket> halfway = connectOne();
    QVERIFY(silent && halfway);
    // A request line and Host header without the closing blank line: an unfinished request also
    // counts as silent.
    halfway->write("GET / HTTP/1.1\r\nHost: a\r\n");
    // Both connections get up to ten idle limits to be closed.
    QVERIFY2(QTest::qWaitFor([&] { return silent->state() == QAbstractSocket::UnconnectedState
                                          && halfway->state() == QAbstractSocket::UnconnectedState; },
                             kLimits.idleMs * 10),
             "waiting for the silent connections to be closed");
    QVERIFY2(QTest::qWaitFor([&] { return listener_->openConnections() == 0; }, 5000),
             "waiting for the server to count them gone");
}

void TestConnectionLimits::aConnectionWaitingForItsAnswerIsNotIdle()
{
    std::unique_ptr<QTcpSocket> waiting = connectOne();
    QVERIFY(waiting);
    waiting->write("GET /slow HTTP/1.1\r\nHost: a\r\n\r\n");
    QByteArray answer;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     answer += waiting->readAll();
                     return answer.contains("made at last") || waiting->state() != QAbstractSocket::ConnectedState;
                 },
                 kLimits.idleMs * 20),
             "waiting for the slow answer");
    QVERIFY2(answer.startsWith("HTTP/1.1 200") && answer.contains("made at last"), answer.constData());
    // Answered, it is idle again, and closed as any other.
    QVERIFY2(QTest::qWaitFor([&] { return waiting->state() == QAbstractSocket::UnconnectedState; }, kLimits.idleMs * 10),
             "waiting for the answered connection to be closed once idle");
}

void TestConnectionLimits::keptAliveRequestsEachGetTheirBounds()
{
    // Three requests on one connection, each within the limits though all
    // together are past them.
    std::unique_ptr<QTcpSocket> socket = connectOne();
    QVERIFY(socket);
    // Each request has about 650 header bytes and a 400-byte body, sizes the limits allow. Three
    // on one connection total past the 1024-byte chunk refused above, so the bounds must start
    // over for each request.
    const QByteArray request = "POST / HTTP/1.1\r\nHost: a\r\nX-Pad: " + QByteArray(600, 'p')
                               + "\r\nContent-Length: 400\r\n\r\n" + QByteArray(400, 'c');
    QByteArray answers;
    for (int i = 0; i < 3; ++i) {
        socket->write(request);
        QVERIFY2(QTest::qWaitFor([&] {
                     answers += socket->readAll();
                     // The route answers with the body size it saw, so each pass waits until one
                     // more "seen 400" has arrived.
                     return answers.count("seen 400") == i + 1;
                 }, 5000),
                 qPrintable("waiting for answer " + QString::number(i + 1) + ": " + answers.right(200)));
    }
}

QTEST_MAIN(TestConnectionLimits)
#include "tst_connection_limits.moc"
