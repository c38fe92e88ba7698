/*
 * Gives each answering thread its own lazily opened archive reader and sessions store, kept in
 * thread-local storage that is deleted when the thread ends. Callers get a pointer from Reader or
 * Sessions and, after a failed query, call ReaderFailed or SessionsFailed so that the next call
 * reconnects. SessionsProblem tries the sessions table once on a throwaway connection.
 */
#include "web/web_connections.h"

#include "archive/archive_connection.h"
#include "archive/archive_store.h"
#include "archive/server_connection.h"
#include "web/web_sessions.h"

#include <QElapsedTimer>

#include <memory>

namespace velt {

namespace {

// How long a reader stays on the primary when a standby was preferred.
constexpr qint64 kLookForStandbyMs = 30000;

}  // namespace

struct WebConnections::PerThread {
    std::unique_ptr<ArchiveStore> reader;
    QElapsedTimer onPrimarySince;  // valid while the reader is on a primary instead of a standby
    // The sessions' part goes before its connection.
    std::unique_ptr<ArchiveConnection> sessionsConnection;
    std::unique_ptr<WebSessions> sessions;
    // WebSessions is built over the connection object, so it is released first.
    ~PerThread()
    {
        sessions.reset();
        sessionsConnection.reset();
    }
};

WebConnections::WebConnections(ServerAddress reading, ServerAddress sessions)
    : reading_(std::move(reading)), sessions_(std::move(sessions))
{
}

WebConnections::~WebConnections() = default;

WebConnections::PerThread &WebConnections::local()
{
    if (!threads_.hasLocalData())
        threads_.setLocalData(new PerThread);
    return *threads_.localData();
}

ArchiveStore *WebConnections::Reader(QString *reason)
{
    PerThread &mine = local();
    // A reader that landed on the primary is dropped after 30 s so that reopening can find a
    // standby again.
    if (mine.reader && mine.onPrimarySince.isValid() && mine.onPrimarySince.hasExpired(kLookForStandbyMs))
        mine.reader.reset();
    if (!mine.reader) {
        mine.reader = ArchiveStore::OpenServerForReading(reading_, reason);
        mine.onPrimarySince.invalidate();
        // The timer runs only when the address names several servers and the store is not on a
        // standby; a single server never triggers a reconnect.
        if (mine.reader && reading_.several() && !mine.reader->OnStandby())
            mine.onPrimarySince.start();
    }
    return mine.reader.get();
}

void WebConnections::ReaderFailed() { local().reader.reset(); }

WebSessions *WebConnections::Sessions(QString *reason)
{
    PerThread &mine = local();
    if (!mine.sessions) {
        const QString name = OpenServerConnectionForSessions(sessions_, reason);
        if (name.isEmpty())
            return nullptr;
        mine.sessionsConnection = std::make_unique<ArchiveConnection>(name);
        mine.sessions = std::make_unique<WebSessions>(*mine.sessionsConnection);
    }
    return mine.sessions.get();
}

void WebConnections::SessionsFailed()
{
    PerThread &mine = local();
    mine.sessions.reset();
    mine.sessionsConnection.reset();
}

QString SessionsProblem(const ServerAddress &sessions)
{
    QString reason;
    const QString name = OpenServerConnectionForSessions(sessions, &reason);
    if (name.isEmpty())
        return reason;
    ArchiveConnection connection(name);
    WebSessions kept(connection);
    // Removing expired sessions serves as the write test: success means this role can change the
    // table here.
    if (kept.ForgetExpired(QDateTime::currentDateTimeUtc()))
        return {};
    return QStringLiteral("сеансы входа в таблице web_sessions не записать (%1); роли velt-web нужно "
                          "GRANT SELECT, INSERT, DELETE ON web_sessions TO %2")
        .arg(kept.lastError(), sessions.user.isEmpty() ? QStringLiteral("РОЛЬ") : sessions.user);
}

}  // namespace velt
