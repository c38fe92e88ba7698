// velt-web's sign-in: who is asking, by the session cookie or (for the API)
// HTTP Basic, the login form and the logout, and the session cookie.

#include "web/web_server.h"

#include "web/http_responses.h"
#include "web/web_pages.h"

#include <QCryptographicHash>
#include <QHttpServerRequest>
#include <QMutexLocker>
#include <QUrl>
#include <QUrlQuery>

namespace velt {

namespace {

using Method = QHttpServerRequest::Method;

const QByteArray kSessionCookie = QByteArrayLiteral("velt_session");
constexpr qint64 kBasicCacheSeconds = 300;

// The form's fields; a '+' is a space in a form, as browsers send it.
QUrlQuery formOf(const WebRequest &request)
{
    QByteArray body = request.body;
    body.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(body));
}

QString formField(const QUrlQuery &form, const QString &name)
{
    return form.queryItemValue(name, QUrl::FullyDecoded);
}

const QString kWrongLogin = QStringLiteral("Неверное имя пользователя или пароль.");

QString tooManyText(qint64 seconds)
{
    return QStringLiteral("Слишком много неудачных попыток входа с этого адреса. Повторите через %1 с.").arg(seconds);
}

}  // namespace

QString SafeNextPath(const QString &next)
{
    if (!next.startsWith(QLatin1Char('/')) || next.startsWith(QLatin1String("//")) || next.contains(QLatin1Char('\\'))
        || next.contains(QLatin1Char('\r')) || next.contains(QLatin1Char('\n')))
        return QStringLiteral("/");
    return next;
}

QString CookieValue(const QByteArray &header, const QByteArray &name)
{
    for (const QByteArray &part : header.split(';')) {
        const QByteArray item = part.trimmed();
        if (item.startsWith(name + '='))
            return QString::fromLatin1(item.mid(name.size() + 1));
    }
    return {};
}

std::optional<QString> WebServer::userOf(const WebRequest &request, Access access, QString *unavailable)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString token = CookieValue(request.cookie, kSessionCookie);
    // Asked once more on a new connection when the first fails: the
    // server may have been restarted meanwhile.
    for (int attempt = 0; attempt < 2 && !token.isEmpty(); ++attempt) {
        unavailable->clear();
        WebSessions *sessions = connections_.Sessions(unavailable);
        if (!sessions)
            continue;
        if (std::optional<QString> user = sessions->UserOf(token, now))
            return user;
        if (sessions->lastError().isEmpty())
            break;  // no such session, or one that ended
        *unavailable = sessions->lastError();
        connections_.SessionsFailed();
    }
    if (!unavailable->isEmpty())
        return std::nullopt;
    const QByteArray &authorization = request.authorization;
    if (access != Access::Api || !authorization.startsWith("Basic "))
        return std::nullopt;
    const QByteArray credentials = QByteArray::fromBase64(authorization.mid(6).trimmed());
    const qsizetype colon = credentials.indexOf(':');
    if (colon < 0)
        return std::nullopt;
    const QString name = QString::fromUtf8(credentials.left(colon));
    const QByteArray cacheKey = QCryptographicHash::hash(basicKey_ + credentials, QCryptographicHash::Sha256);
    {
        const QMutexLocker lock(&checkedBasicMutex_);
        if (const auto checked = checkedBasic_.constFind(cacheKey); checked != checkedBasic_.constEnd() && *checked > now)
            return name;
    }
    if (throttle_.WaitSeconds(request.client, now) > 0)
        return std::nullopt;
    if (!users_.Check(name, QString::fromUtf8(credentials.mid(colon + 1)))) {
        throttle_.Failed(request.client, now);
        return std::nullopt;
    }
    const QMutexLocker lock(&checkedBasicMutex_);
    checkedBasic_.removeIf([&now](const auto &entry) { return entry.value() <= now; });
    checkedBasic_.insert(cacheKey, now.addSecs(kBasicCacheSeconds));
    return name;
}

QHttpServerResponse WebServer::refusal(const WebRequest &request, Access access)
{
    if (access == Access::Page)
        return Redirect(QStringLiteral("/login?next=")
                        + QString::fromLatin1(QUrl::toPercentEncoding(request.url.path(QUrl::FullyEncoded))));
    const qint64 wait = throttle_.WaitSeconds(request.client, QDateTime::currentDateTimeUtc());
    QHttpServerResponse response = wait > 0 ? JsonProblem(tooManyText(wait), HttpStatus::TooManyRequests)
                                            : JsonProblem(QStringLiteral("Нужен вход"), HttpStatus::Unauthorized);
    // The pages' own requests get no challenge: the browser would ask for
    // a password in its own window instead of the login form.
    if (wait == 0 && request.requestedWith.isEmpty())
        response.setHeader(QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Basic realm=\"velt-web\", charset=\"UTF-8\""));
    if (wait > 0)
        response.setHeader(QByteArrayLiteral("Retry-After"), QByteArray::number(wait));
    return response;
}

bool WebServer::fromOwnPage(const WebRequest &request) const
{
    // A browser names the page a form was posted from; a form on a foreign
    // page must not sign the browser in or out here. A client that names
    // no page (curl, a script) is no browser carrying someone's cookie.
    QByteArray source = request.origin;
    if (source.isEmpty())
        source = request.referer;
    if (source.isEmpty())
        return true;
    const QUrl url(QString::fromLatin1(source));
    const QString own = QStringLiteral("%1://%2").arg(request.overTls ? QStringLiteral("https") : QStringLiteral("http"),
                                                      QString::fromLatin1(request.host));
    const QString named = url.port() < 0 ? QStringLiteral("%1://%2").arg(url.scheme(), url.host())
                                         : QStringLiteral("%1://%2:%3").arg(url.scheme(), url.host()).arg(url.port());
    return url.isValid() && !url.host().isEmpty() && named.compare(own, Qt::CaseInsensitive) == 0;
}

QHttpServerResponse WebServer::login(const WebRequest &request)
{
    if (request.method == Method::Get)
        return HtmlResponse(LoginPage({}, SafeNextPath(request.query.queryItemValue(QStringLiteral("next"), QUrl::FullyDecoded))));
    if (!fromOwnPage(request))
        return PlainTextResponse(QStringLiteral("Вход со страницы другого сайта не принимается"), HttpStatus::Forbidden);
    const QUrlQuery form = formOf(request);
    const QString next = SafeNextPath(formField(form, QStringLiteral("next")));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (const qint64 wait = throttle_.WaitSeconds(request.client, now); wait > 0) {
        QHttpServerResponse response = HtmlResponse(LoginPage(tooManyText(wait), next), HttpStatus::TooManyRequests);
        response.setHeader(QByteArrayLiteral("Retry-After"), QByteArray::number(wait));
        return response;
    }
    const QString user = formField(form, QStringLiteral("user"));
    if (!users_.Check(user, formField(form, QStringLiteral("password")))) {
        throttle_.Failed(request.client, now);
        return HtmlResponse(LoginPage(kWrongLogin, next), HttpStatus::Unauthorized);
    }
    QString reason;
    WebSessions *sessions = connections_.Sessions(&reason);
    const QString token = sessions ? sessions->Open(user, now) : QString();
    if (token.isEmpty()) {
        if (sessions) {
            reason = sessions->lastError();
            connections_.SessionsFailed();
        }
        return archiveUnavailable(Access::Page, {}, reason);
    }
    QHttpServerResponse response = Redirect(next);
    response.setHeader(QByteArrayLiteral("Set-Cookie"), sessionCookie(token.toLatin1(), WebSessions::kLifetimeSeconds, request.overTls));
    return response;
}

QHttpServerResponse WebServer::logout(const WebRequest &request)
{
    if (!fromOwnPage(request))
        return PlainTextResponse(QStringLiteral("Выход со страницы другого сайта не принимается"), HttpStatus::Forbidden);
    const QString token = CookieValue(request.cookie, kSessionCookie);
    if (!token.isEmpty()) {
        // Ended for every velt-web over the archive; a session that could
        // not be ended is said so, not passed off as ended.
        QString reason;
        WebSessions *sessions = connections_.Sessions(&reason);
        if (!sessions || !sessions->Close(token)) {
            if (sessions) {
                reason = sessions->lastError();
                connections_.SessionsFailed();
            }
            return archiveUnavailable(Access::Page, {}, reason);
        }
    }
    QHttpServerResponse response = Redirect(QStringLiteral("/login"));
    response.setHeader(QByteArrayLiteral("Set-Cookie"), sessionCookie({}, 0, request.overTls));
    return response;
}

QByteArray WebServer::sessionCookie(const QByteArray &token, qint64 maxAgeSeconds, bool overTls) const
{
    // The same attributes for setting and for clearing: a browser keeps a
    // cookie that a clearing one with other attributes does not match.
    return kSessionCookie + '=' + token + "; Path=/; Max-Age=" + QByteArray::number(maxAgeSeconds)
           + "; HttpOnly; SameSite=Strict" + (overTls ? "; Secure" : "");
}

}  // namespace velt
