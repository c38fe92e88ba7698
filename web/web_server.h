#pragma once

#include "archive/server_address.h"
#include "measure/norms.h"
#include "publish/guarded_tcp_server.h"
#include "web/user_store.h"
#include "web/web_connections.h"
#include "web/web_request.h"
#include "web/web_sessions.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QMutex>
#include <QObject>
#include <QSslConfiguration>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QSslCertificate;
class QSslKey;

namespace velt {

class ArchiveStore;
struct ArchivedRow;
struct RunSummary;
struct PendingAnswers;

// What one velt-web process lets its clients hold: 256 connections, 16 KB
// of request line and headers, 16 KB of body, 30 s of silence.
inline constexpr ConnectionLimits kWebLimits{256, 16 * 1024, 16 * 1024, 30000};

// velt-web: the fleet's dashboard over the central archive, which it only
// reads but for its sessions. Pages for people who log in with a form (a
// session cookie), a JSON API under /api/ that also takes HTTP Basic with
// the same users; everything but the login form and the pages' own files
// needs one or the other.
//
// Qt HTTP Server takes the requests on the thread that made the server;
// each is answered on a pool of threads, each with its connections of its
// own (WebConnections), and the protocols on a pool of their own, so that
// a long download never holds up the overview.
class WebServer : public QObject {
    Q_OBJECT
public:
    // archive: the central archive; read on a standby where it names one
    // (libpq's prefer-standby, unless it says otherwise), the sessions
    // kept on the server that takes writes. chartJs: the chart library
    // the station page loads, as the package installs it. norms: what the
    // readings and protocols are judged by.
    WebServer(ServerAddress archive, UserStore users, QByteArray chartJs, Norms norms, QObject *parent = nullptr);
    ~WebServer() override;

    // HTTPS from now on: the session cookie is then Secure.
    void UseTls(const QSslCertificate &certificate, const QSslKey &key);
    // The reverse proxies it stands behind (WebRequest).
    void TrustProxies(TrustedProxies proxies);
    // The port listened on (the one asked for, or a free one for 0); 0 when
    // it cannot listen.
    quint16 Listen(const QHostAddress &address, quint16 port);

    // The addresses the archive is read at and the sessions kept at.
    static ServerAddress ReadingAddress(const ServerAddress &archive);
    static ServerAddress SessionsAddress(const ServerAddress &archive);

private:
    enum class Access { Page, Api };
    // Who sent the request, from its session cookie or (for the API) its
    // Basic credentials; nothing when neither is valid, and then with
    // unavailable set when the sessions could not be asked.
    std::optional<QString> userOf(const WebRequest &request, Access access, QString *unavailable);
    QHttpServerResponse refusal(const WebRequest &request, Access access);
    QHttpServerResponse login(const WebRequest &request);
    // The POST came from this server's own page, or from no page at all.
    bool fromOwnPage(const WebRequest &request) const;
    QHttpServerResponse logout(const WebRequest &request);
    // The session cookie carrying token, with its attributes: Secure when
    // the browser's connection is TLS.
    QByteArray sessionCookie(const QByteArray &token, qint64 maxAgeSeconds, bool overTls) const;
    // Reads the archive on this thread's connection; false with the reason
    // when it could not, and the connection is made again next time.
    bool read(const std::function<void(ArchiveStore &)> &reading, QString *reason);
    // A run and its rows after a number, as many as limit.
    bool readRun(qint64 id, int after, int limit, std::optional<RunSummary> *run, QList<ArchivedRow> *rows,
                 QString *reason);
    QHttpServerResponse archiveUnavailable(Access access, const QString &user, const QString &reason);

    // Answers on a thread of pool; written back here, and not at all to a
    // client that went away meanwhile.
    void answerOn(QThreadPool &pool, QHttpServerResponder &&responder, std::function<QHttpServerResponse()> answer);

    // A route's handler for whoever has signed in, the user first; anyone
    // else gets the refusal (the login form, or 401 for the API). Who is
    // asking is checked here and nowhere else, on the thread that answers.
    template <typename... PathArguments>
    std::function<void(PathArguments..., QHttpServerResponder &&, const QHttpServerRequest &)>
    signedIn(Access access, QThreadPool &pool,
             std::type_identity_t<std::function<QHttpServerResponse(const QString &user, PathArguments...,
                                                                     const WebRequest &)>>
                 handler)
    {
        return [this, access, &pool, handler](PathArguments... arguments, QHttpServerResponder &&responder,
                                              const QHttpServerRequest &request) {
            answerOn(pool, std::move(responder), [this, access, handler, copied = WebRequest::Of(request, proxies_, tls_), arguments...] {
                QString unavailable;
                const std::optional<QString> user = userOf(copied, access, &unavailable);
                if (user)
                    return handler(*user, arguments..., copied);
                return unavailable.isEmpty() ? refusal(copied, access) : archiveUnavailable(access, {}, unavailable);
            });
        };
    }

    QHttpServerResponse overview(const QString &user);
    QHttpServerResponse stationPage(const QString &user, const QString &station);
    QHttpServerResponse runPage(const QString &user, qint64 id, const WebRequest &request);
    QHttpServerResponse apiStations(const QString &user);
    QHttpServerResponse apiRuns(const QString &user, const QString &station);
    QHttpServerResponse apiRows(const QString &user, qint64 id, const WebRequest &request);
    void routes();
    // The headers every answer carries.
    void secure(QHttpServerResponse &response) const;

    QHttpServer http_;
    const ServerAddress address_;
    const UserStore users_;
    const QByteArray chartJs_;
    const Norms norms_;
    bool tls_ = false;
    QSslConfiguration tlsConfiguration_;
    TrustedProxies proxies_;
    WebConnections connections_;
    LoginThrottle throttle_;
    // Basic credentials already checked, by their keyed hash, until when:
    // the slow hash is not worked out again for every call of a tool.
    QMutex checkedBasicMutex_;
    QHash<QByteArray, QDateTime> checkedBasic_;
    QByteArray basicKey_;
    // The answers being made, by connection, on this thread only.
    std::unique_ptr<PendingAnswers> pending_;
    // Last, so that they end first: no answer is made once the rest goes.
    QThreadPool downloads_;
    QThreadPool requests_;
};

// The page to go on to after the login form: a path on this server, "/"
// for anything else (another site, "//host", a backslash).
QString SafeNextPath(const QString &next);

// A cookie's value from a request's Cookie header; empty when absent.
QString CookieValue(const QByteArray &header, const QByteArray &name);

}  // namespace velt
