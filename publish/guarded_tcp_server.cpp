#include "publish/guarded_tcp_server.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace velt {

namespace {

#ifdef Q_OS_WIN
using SocketHandle = SOCKET;
constexpr int kShutWrite = SD_SEND;
#else
using SocketHandle = int;
constexpr int kShutWrite = SHUT_WR;
#endif

// How long a refused request's connection stays to have its answer read.
constexpr int kLingerMs = 2000;

}  // namespace

// Watches one connection's bytes ahead of Qt HTTP Server, whose handler is
// connected after this one and so reads what this one has let through.
// Qt HTTP Server reads everything a socket holds at each readyRead, so the
// bytes available here are those that came since the last time.
class ConnectionGuard : public QObject {
public:
    ConnectionGuard(QTcpSocket *socket, const ConnectionLimits &limits, std::shared_ptr<OpenConnections> open)
        : QObject(socket), socket_(socket), limits_(limits), open_(std::move(open))
    {
        open_->guards.append(this);
        socket->setReadBufferSize(limits.maxHeaderBytes + limits.maxBodyBytes + 1);
        idle_.setSingleShot(true);
        idle_.setInterval(limits.idleMs);
        connect(&idle_, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
        connect(socket, &QTcpSocket::bytesWritten, this, &ConnectionGuard::active);
        active();
    }
    ~ConnectionGuard() override { open_->guards.removeOne(this); }

    // Closed to make room: counted gone at once, though the socket goes later.
    void evict()
    {
        open_->guards.removeOne(this);
        socket_->abort();
    }
    // A connection whose answer is being made is not silent: its client
    // waits for the server, not the other way round.
    qint64 silentMs() const { return answering_ > 0 ? 0 : sinceActivity_.elapsed(); }
    void answering(bool begun)
    {
        answering_ += begun ? 1 : -1;
        if (answering_ > 0)
            idle_.stop();
        else
            active();
    }

private:
    void active()
    {
        sinceActivity_.start();
        if (!refused_ && answering_ <= 0)
            idle_.start();
    }

    void onReadyRead()
    {
        active();
        if (refused_) {
            discard();
            return;
        }
        // Qt HTTP Server holds a request in a transaction until it is whole:
        // none open means the last request was answered, and this is a new one.
        if (!socket_->isTransactionStarted())
            startRequest();
        const QByteArray fresh = socket_->peek(socket_->bytesAvailable());
        if (!inBody_) {
            const qsizetype end = headerEnd(fresh);
            const qsizetype headerPart = end < 0 ? fresh.size() : end;
            const qint64 room = limits_.maxHeaderBytes + 1 - header_.size();
            header_ += QByteArrayView(fresh).first(static_cast<qsizetype>(std::min<qint64>(headerPart, room)));
            headerBytes_ += headerPart;
            if (headerBytes_ > limits_.maxHeaderBytes)
                return refuse(431, "Request Header Fields Too Large", "Заголовки запроса слишком велики");
            if (end < 0)
                return;
            inBody_ = true;
            bodyBytes_ = fresh.size() - end;
            if (declaredLength() > limits_.maxBodyBytes)
                return refuse(413, "Content Too Large", "Тело запроса слишком велико");
        } else {
            bodyBytes_ += fresh.size();
        }
        if (bodyBytes_ > limits_.maxBodyBytes)
            refuse(413, "Content Too Large", "Тело запроса слишком велико");
    }

    void startRequest()
    {
        inBody_ = false;
        headerBytes_ = bodyBytes_ = 0;
        header_.clear();
        tail_.clear();
    }

    // Where the headers end in fresh (just past their blank line), or -1;
    // the blank line may straddle two arrivals.
    qsizetype headerEnd(const QByteArray &fresh)
    {
        const QByteArray seen = tail_ + fresh;
        qsizetype end = -1;
        for (const QByteArrayView mark : {QByteArrayView("\r\n\r\n"), QByteArrayView("\n\n")}) {
            const qsizetype at = seen.indexOf(mark);
            if (at >= 0 && (end < 0 || at + mark.size() < end))
                end = at + mark.size();
        }
        tail_ = seen.right(3);
        return end < 0 ? -1 : std::max<qsizetype>(0, end - (seen.size() - fresh.size()));
    }

    qint64 declaredLength() const
    {
        for (const QByteArray &line : header_.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.first(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0) {
                bool ok = false;
                const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&ok);
                return ok ? length : -1;
            }
        }
        return -1;
    }

    // The answer, then the end of what this side sends; what the client
    // still sends is read and dropped for a moment before the connection
    // closes. Closed at once, with its bytes unread, the connection would be
    // reset, and the client could lose the answer before reading it.
    void refuse(int status, const char *reason, const char *text)
    {
        refused_ = true;
        const QByteArray body = QByteArray(text) + '\n';
        socket_->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                       + "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: "
                       + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        discard();
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
            if (socket_->bytesToWrite() == 0)
                ::shutdown(static_cast<SocketHandle>(socket_->socketDescriptor()), kShutWrite);
        });
        idle_.stop();
        QTimer::singleShot(kLingerMs, socket_, [socket = socket_] { socket->abort(); });
    }

    // Nothing of a refused request reaches the server, nor stays in memory.
    void discard()
    {
        if (socket_->isTransactionStarted())
            socket_->commitTransaction();
        socket_->readAll();
    }

    QTcpSocket *socket_;
    ConnectionLimits limits_;
    std::shared_ptr<OpenConnections> open_;
    QTimer idle_;
    QElapsedTimer sinceActivity_;
    bool refused_ = false;
    int answering_ = 0;
    bool inBody_ = false;
    qint64 headerBytes_ = 0;
    qint64 bodyBytes_ = 0;
    QByteArray header_;  // at most maxHeaderBytes of it
    QByteArray tail_;    // the last bytes seen, for a blank line split in two
};

void AnswerUnderWay(QTcpSocket *socket, bool begun)
{
    if (!socket)
        return;
    for (QObject *child : socket->children())
        if (auto *guard = dynamic_cast<ConnectionGuard *>(child)) {
            guard->answering(begun);
            return;
        }
}

namespace {

// The next connection, guarded; at the limit, the connection silent longest
// makes room for it.
QTcpSocket *admit(QTcpSocket *socket, const ConnectionLimits &limits, const std::shared_ptr<OpenConnections> &open)
{
    while (open->guards.size() >= limits.maxConnections) {
        ConnectionGuard *oldest = *std::max_element(
            open->guards.begin(), open->guards.end(),
            [](const ConnectionGuard *a, const ConnectionGuard *b) { return a->silentMs() < b->silentMs(); });
        oldest->evict();
    }
    new ConnectionGuard(socket, limits, open);
    // An answer goes out as it is written: held back for the client's
    // acknowledgement of the bytes before it (Nagle), an answer a little
    // past a write of Qt's would wait for the client's delayed one, 40 ms.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return socket;
}

}  // namespace

GuardedTcpServer::GuardedTcpServer(ConnectionLimits limits, QObject *parent) : QTcpServer(parent), limits_(limits) {}

QTcpSocket *GuardedTcpServer::nextPendingConnection()
{
    QTcpSocket *socket = QTcpServer::nextPendingConnection();
    return socket ? admit(socket, limits_, open_) : nullptr;
}

GuardedSslServer::GuardedSslServer(ConnectionLimits limits, const QSslConfiguration &configuration, QObject *parent)
    : QSslServer(parent), limits_(limits)
{
    setSslConfiguration(configuration);
}

QTcpSocket *GuardedSslServer::nextPendingConnection()
{
    QTcpSocket *socket = QSslServer::nextPendingConnection();
    return socket ? admit(socket, limits_, open_) : nullptr;
}

}  // namespace velt
