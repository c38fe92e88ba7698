#pragma once

#include "archive/server_address.h"
#include "measure/norms.h"
#include "publish/guarded_tcp_server.h"
#include "web/user_store.h"
#include "web/web_sessions.h"

#include <QByteArray>
#include <QFuture>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QHttpServer>
#include <QObject>

#include <functional>
#include <memory>
#include <type_traits>
#include <optional>

class QSslCertificate;
class QSslKey;

namespace velt {

class ArchiveStore;
struct ArchivedRow;
struct RunSummary;

// What one velt-web process lets its clients hold: 256 connections, 16 KB
// of request line and headers, 16 KB of body, 30 s of silence.
inline constexpr ConnectionLimits kWebLimits{256, 16 * 1024, 16 * 1024, 30000};

// velt-web: the fleet's dashboard over the central archive, read only.
// Pages for people who log in with a form (a session cookie), a JSON API
// under /api/ that also takes HTTP Basic with the same users; everything
// but the login form and the pages' own files needs one or the other.
class WebServer : public QObject {
    Q_OBJECT
public:
    // chartJs: the chart library the station page loads, as the package
    // installs it. norms: what the readings and protocols are judged by.
    WebServer(ServerAddress archive, UserStore users, QByteArray chartJs, Norms norms, QObject *parent = nullptr);
    ~WebServer() override;

    // HTTPS from now on: the session cookie is then Secure.
    void UseTls(const QSslCertificate &certificate, const QSslKey &key);
    // The port listened on (the one asked for, or a free one for 0); 0 when
    // it cannot listen.
    quint16 Listen(const QHostAddress &address, quint16 port);

private:
    enum class Access { Page, Api };
    // Who sent the request, from its session cookie or (for the API) its
    // Basic credentials; nothing when neither is valid.
    std::optional<QString> userOf(const QHttpServerRequest &request, Access access);
    QHttpServerResponse refusal(const QHttpServerRequest &request, Access access);
    QHttpServerResponse login(const QHttpServerRequest &request);
    // The POST came from this server's own page, or from no page at all.
    bool fromOwnPage(const QHttpServerRequest &request) const;
    QHttpServerResponse logout(const QHttpServerRequest &request);
    // The session cookie carrying token, with its attributes.
    QByteArray sessionCookie(const QByteArray &token, qint64 maxAgeSeconds) const;
    // The archive, connected again after a failure; nothing with the reason.
    ArchiveStore *archive(QString *reason);
    void archiveFailed();
    // Reads the archive; false with the reason when it could not, and the
    // connection is made again next time.
    bool read(const std::function<void(ArchiveStore &)> &reading, QString *reason);
    // A run and its rows after a number, as many as limit.
    bool readRun(qint64 id, int after, int limit, std::optional<RunSummary> *run, QList<ArchivedRow> *rows,
                 QString *reason);
    QHttpServerResponse archiveUnavailable(Access access, const QString &user, const QString &reason);

    // A route's handler for whoever has signed in, the user first; anyone
    // else gets the refusal (the login form, or 401 for the API). Who is
    // asking is checked here and nowhere else.
    template <typename Response, typename... PathArguments>
    std::function<Response(PathArguments..., const QHttpServerRequest &)>
    signedIn(Access access,
             std::type_identity_t<std::function<Response(const QString &user, PathArguments..., const QHttpServerRequest &)>>
                 handler)
    {
        return [this, access, handler](PathArguments... arguments, const QHttpServerRequest &request) -> Response {
            const std::optional<QString> user = userOf(request, access);
            if (!user) {
                if constexpr (std::is_same_v<Response, QHttpServerResponse>)
                    return refusal(request, access);
                else
                    return ready(refusal(request, access));
            }
            return handler(*user, arguments..., request);
        };
    }
    static QFuture<QHttpServerResponse> ready(QHttpServerResponse &&response);

    QHttpServerResponse overview(const QString &user);
    QHttpServerResponse stationPage(const QString &user, const QString &station);
    QHttpServerResponse runPage(const QString &user, qint64 id, const QHttpServerRequest &request);
    QHttpServerResponse apiStations(const QString &user);
    QHttpServerResponse apiRuns(const QString &user, const QString &station);
    QHttpServerResponse apiRows(const QString &user, qint64 id, const QHttpServerRequest &request);
    QFuture<QHttpServerResponse> protocol(qint64 id, bool pdf);
    // A survey's page, or with pdf its protocol as a download.
    QFuture<QHttpServerResponse> survey(const QString &user, const QString &name, std::optional<bool> pdf);
    void routes();

    QHttpServer http_;
    const ServerAddress address_;
    const UserStore users_;
    const QByteArray chartJs_;
    const Norms norms_;
    bool tls_ = false;
    QSslConfiguration tlsConfiguration_;
    std::unique_ptr<ArchiveStore> archive_;
    WebSessions sessions_;
    LoginThrottle throttle_;
    // Basic credentials already checked, by their keyed hash, until when:
    // the slow hash is not worked out again for every call of a tool.
    QHash<QByteArray, QDateTime> checkedBasic_;
    QByteArray basicKey_;
};

// The page to go on to after the login form: a path on this server, "/"
// for anything else (another site, "//host", a backslash).
QString SafeNextPath(const QString &next);

// A cookie's value from a request's Cookie header; empty when absent.
QString CookieValue(const QByteArray &header, const QByteArray &name);

}  // namespace velt
