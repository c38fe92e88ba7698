#pragma once

#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>

#include <memory>

namespace velt {

// What one HTTP server lets its clients hold: Qt HTTP Server reads a
// request whole into memory before any handler sees it, and keeps an idle
// connection for ever. These bounds keep a hostile or careless client from
// taking the server's memory or file handles.
struct ConnectionLimits {
    int maxConnections = 256;
    // The request line and headers together; past this: 431.
    qint64 maxHeaderBytes = 16 * 1024;
    // A request's body (the login form needs a few hundred bytes); past
    // this: 413.
    qint64 maxBodyBytes = 16 * 1024;
    // A connection on which nothing came or went for this long is closed.
    int idleMs = 30000;
};

class ConnectionGuard;

// The connections one server holds, the longest silent first to go.
struct OpenConnections {
    QList<ConnectionGuard *> guards;
};

// A listening socket for Qt HTTP Server (QAbstractHttpServer::bind) that
// guards every connection it hands over: a connection past the limit
// closes the one that has been silent longest (so that idle connections
// never lock out a scraper or a person), a request whose headers or body
// grow past theirs is answered 431 or 413 and its connection closed, and an
// idle connection is closed. A socket never buffers more than one
// request's bounds.
class GuardedTcpServer : public QTcpServer {
public:
    explicit GuardedTcpServer(ConnectionLimits limits, QObject *parent = nullptr);
    QTcpSocket *nextPendingConnection() override;
    int openConnections() const { return static_cast<int>(open_->guards.size()); }

private:
    ConnectionLimits limits_;
    std::shared_ptr<OpenConnections> open_ = std::make_shared<OpenConnections>();
};

// An answer to the connection's request began being made elsewhere (begun)
// or was written: meanwhile the connection is not idle, however long the
// answer takes, nor the first to make room. For a socket such a server
// handed over; any other is left alone.
void AnswerUnderWay(QTcpSocket *socket, bool begun);

// The same over TLS.
class GuardedSslServer : public QSslServer {
public:
    GuardedSslServer(ConnectionLimits limits, const QSslConfiguration &configuration, QObject *parent = nullptr);
    QTcpSocket *nextPendingConnection() override;

private:
    ConnectionLimits limits_;
    std::shared_ptr<OpenConnections> open_ = std::make_shared<OpenConnections>();
};

}  // namespace velt
