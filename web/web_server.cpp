#include "web/web_server.h"

#include "archive/archive_store.h"
#include "reports/run_protocol.h"
#include "web/fleet_json.h"
#include "web/station_state.h"
#include "web/web_pages.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <limits>

namespace velt {

namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

const QByteArray kSessionCookie = QByteArrayLiteral("velt_session");
// A page of a run's rows, in the API and on the run's page.
constexpr int kApiRowsPage = 5000;
constexpr int kPageRows = 500;
constexpr qint64 kBasicCacheSeconds = 300;

QHttpServerResponse html(const QByteArray &body, Status status = Status::Ok)
{
    return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), body, status);
}

QHttpServerResponse json(const QJsonDocument &document)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json"), document.toJson(QJsonDocument::Compact));
}

QHttpServerResponse jsonProblem(const QString &text, Status status)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json"),
                               QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact),
                               status);
}

QHttpServerResponse redirect(const QString &to)
{
    QHttpServerResponse response(Status::SeeOther);
    response.setHeader(QByteArrayLiteral("Location"), to.toUtf8());
    return response;
}

// The form's fields; a '+' is a space in a form, as browsers send it.
QUrlQuery formOf(const QHttpServerRequest &request)
{
    QByteArray body = request.body();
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

WebServer::WebServer(ServerAddress archive, UserStore users, QByteArray chartJs, Norms norms, QObject *parent)
    : QObject(parent), address_(std::move(archive)), users_(std::move(users)), chartJs_(std::move(chartJs)),
      norms_(std::move(norms))
{
    std::array<quint32, 8> key{};
    QRandomGenerator::system()->fillRange(key.data(), key.size());
    basicKey_ = QByteArray(reinterpret_cast<const char *>(key.data()), sizeof key);
    routes();
}

WebServer::~WebServer() = default;

void WebServer::UseTls(const QSslCertificate &certificate, const QSslKey &key)
{
    http_.sslSetup(certificate, key);
    tls_ = true;
}

quint16 WebServer::Listen(const QHostAddress &address, quint16 port) { return http_.listen(address, port); }

std::optional<QString> WebServer::userOf(const QHttpServerRequest &request, Access access)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString token = CookieValue(request.value(QByteArrayLiteral("Cookie")), kSessionCookie);
    if (!token.isEmpty())
        if (std::optional<QString> user = sessions_.UserOf(token, now))
            return user;
    const QByteArray authorization = request.value(QByteArrayLiteral("Authorization"));
    if (access != Access::Api || !authorization.startsWith("Basic "))
        return std::nullopt;
    const QByteArray credentials = QByteArray::fromBase64(authorization.mid(6).trimmed());
    const qsizetype colon = credentials.indexOf(':');
    if (colon < 0)
        return std::nullopt;
    const QString name = QString::fromUtf8(credentials.left(colon));
    const QByteArray cacheKey = QCryptographicHash::hash(basicKey_ + credentials, QCryptographicHash::Sha256);
    if (const auto checked = checkedBasic_.constFind(cacheKey); checked != checkedBasic_.constEnd() && *checked > now)
        return name;
    if (throttle_.WaitSeconds(request.remoteAddress(), now) > 0)
        return std::nullopt;
    if (!users_.Check(name, QString::fromUtf8(credentials.mid(colon + 1)))) {
        throttle_.Failed(request.remoteAddress(), now);
        return std::nullopt;
    }
    checkedBasic_.removeIf([&now](const auto &entry) { return entry.value() <= now; });
    checkedBasic_.insert(cacheKey, now.addSecs(kBasicCacheSeconds));
    return name;
}

QHttpServerResponse WebServer::refusal(const QHttpServerRequest &request, Access access)
{
    if (access == Access::Page)
        return redirect(QStringLiteral("/login?next=")
                        + QString::fromLatin1(QUrl::toPercentEncoding(request.url().path(QUrl::FullyEncoded))));
    const qint64 wait = throttle_.WaitSeconds(request.remoteAddress(), QDateTime::currentDateTimeUtc());
    QHttpServerResponse response = wait > 0 ? jsonProblem(tooManyText(wait), Status::TooManyRequests)
                                            : jsonProblem(QStringLiteral("Нужен вход"), Status::Unauthorized);
    // The pages' own requests get no challenge: the browser would ask for
    // a password in its own window instead of the login form.
    if (wait == 0 && request.value(QByteArrayLiteral("X-Requested-With")).isEmpty())
        response.setHeader(QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Basic realm=\"velt-web\", charset=\"UTF-8\""));
    if (wait > 0)
        response.setHeader(QByteArrayLiteral("Retry-After"), QByteArray::number(wait));
    return response;
}

QHttpServerResponse WebServer::login(const QHttpServerRequest &request)
{
    if (request.method() == Method::Get)
        return html(LoginPage({}, SafeNextPath(request.query().queryItemValue(QStringLiteral("next"), QUrl::FullyDecoded))));
    const QUrlQuery form = formOf(request);
    const QString next = SafeNextPath(formField(form, QStringLiteral("next")));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (const qint64 wait = throttle_.WaitSeconds(request.remoteAddress(), now); wait > 0) {
        QHttpServerResponse response = html(LoginPage(tooManyText(wait), next), Status::TooManyRequests);
        response.setHeader(QByteArrayLiteral("Retry-After"), QByteArray::number(wait));
        return response;
    }
    const QString user = formField(form, QStringLiteral("user"));
    if (!users_.Check(user, formField(form, QStringLiteral("password")))) {
        throttle_.Failed(request.remoteAddress(), now);
        return html(LoginPage(kWrongLogin, next), Status::Unauthorized);
    }
    QHttpServerResponse response = redirect(next);
    response.setHeader(QByteArrayLiteral("Set-Cookie"),
                       sessionCookie(sessions_.Open(user, now).toLatin1(), WebSessions::kLifetimeSeconds));
    return response;
}

QHttpServerResponse WebServer::logout(const QHttpServerRequest &request)
{
    sessions_.Close(CookieValue(request.value(QByteArrayLiteral("Cookie")), kSessionCookie));
    QHttpServerResponse response = redirect(QStringLiteral("/login"));
    response.setHeader(QByteArrayLiteral("Set-Cookie"), sessionCookie({}, 0));
    return response;
}

QByteArray WebServer::sessionCookie(const QByteArray &token, qint64 maxAgeSeconds) const
{
    // The same attributes for setting and for clearing: a browser keeps a
    // cookie that a clearing one with other attributes does not match.
    return kSessionCookie + '=' + token + "; Path=/; Max-Age=" + QByteArray::number(maxAgeSeconds)
           + "; HttpOnly; SameSite=Strict" + (tls_ ? "; Secure" : "");
}

ArchiveStore *WebServer::archive(QString *reason)
{
    if (!archive_)
        archive_ = ArchiveStore::OpenServerForReading(address_, reason);
    return archive_.get();
}

void WebServer::archiveFailed() { archive_.reset(); }

QHttpServerResponse WebServer::archiveUnavailable(Access access, const QString &user, const QString &reason)
{
    const QString text = QStringLiteral("Архив %1 недоступен: %2").arg(address_.display(), reason);
    return access == Access::Api
               ? jsonProblem(text, Status::ServiceUnavailable)
               : html(MessagePage(user, QStringLiteral("Архив недоступен"), text), Status::ServiceUnavailable);
}

bool WebServer::read(const std::function<void(ArchiveStore &)> &reading, QString *reason)
{
    ArchiveStore *store = archive(reason);
    if (!store)
        return false;
    reading(*store);
    if (store->lastError().isEmpty())
        return true;
    *reason = store->lastError();
    archiveFailed();
    return false;
}

QHttpServerResponse WebServer::overview(const QString &user)
{
    QList<StationSnapshot> stations;
    QString reason;
    if (!read([&stations](ArchiveStore &store) { stations = store.Stations(); }, &reason))
        return archiveUnavailable(Access::Page, user, reason);
    return html(OverviewPage(user, StationsArray(stations, QDateTime::currentDateTimeUtc(), norms_)));
}

QHttpServerResponse WebServer::stationPage(const QString &user, const QString &station)
{
    QList<RunSummary> runs;
    QString reason;
    if (!read([&](ArchiveStore &store) { runs = store.ListRuns({}, station); }, &reason))
        return archiveUnavailable(Access::Page, user, reason);
    if (runs.isEmpty())
        return html(MessagePage(user, QStringLiteral("Нет такой станции"),
                                QStringLiteral("В архиве нет прогонов станции «%1».").arg(station)),
                    Status::NotFound);
    return html(StationPage(user, station, runs, norms_));
}

bool WebServer::readRun(qint64 id, int after, int limit, std::optional<RunSummary> *run, QList<ArchivedRow> *rows,
                        QString *reason)
{
    return read(
        [&](ArchiveStore &store) {
            *run = store.FindRun(id);
            if (*run && store.lastError().isEmpty())
                *rows = store.RowsAfter(id, after, limit);
        },
        reason);
}

QHttpServerResponse WebServer::runPage(const QString &user, qint64 id, const QHttpServerRequest &request)
{
    bool numbered = false;
    const int after = request.query().queryItemValue(QStringLiteral("after")).toInt(&numbered);
    std::optional<RunSummary> run;
    QList<ArchivedRow> rows;
    QString reason;
    if (!readRun(id, numbered ? after : 0, kPageRows + 1, &run, &rows, &reason))
        return archiveUnavailable(Access::Page, user, reason);
    if (!run)
        return html(MessagePage(user, QStringLiteral("Нет такого прогона"),
                                QStringLiteral("В архиве нет прогона %1.").arg(id)),
                    Status::NotFound);
    const bool more = rows.size() > kPageRows;
    if (more)
        rows.removeLast();
    return html(RunPage(user, *run, rows, more, norms_));
}

QHttpServerResponse WebServer::apiStations(const QString &user)
{
    QList<StationSnapshot> stations;
    QString reason;
    if (!read([&stations](ArchiveStore &store) { stations = store.Stations(); }, &reason))
        return archiveUnavailable(Access::Api, user, reason);
    return json(QJsonDocument(StationsArray(stations, QDateTime::currentDateTimeUtc(), norms_)));
}

QHttpServerResponse WebServer::apiRuns(const QString &user, const QString &station)
{
    QList<RunSummary> runs;
    QString reason;
    if (!read([&](ArchiveStore &store) { runs = store.ListRuns({}, station); }, &reason))
        return archiveUnavailable(Access::Api, user, reason);
    if (runs.isEmpty())
        return jsonProblem(QStringLiteral("Нет такой станции"), Status::NotFound);
    QJsonArray array;
    for (const RunSummary &run : runs)
        array.append(RunObject(run, norms_));
    return json(QJsonDocument(array));
}

QHttpServerResponse WebServer::apiRows(const QString &user, qint64 id, const QHttpServerRequest &request)
{
    const QString afterText = request.query().queryItemValue(QStringLiteral("after"));
    bool numbered = true;
    const int after = afterText.isEmpty() ? 0 : afterText.toInt(&numbered);
    if (!numbered)
        return jsonProblem(QStringLiteral("after: номер записи, а не «%1»").arg(afterText), Status::BadRequest);
    std::optional<RunSummary> run;
    QList<ArchivedRow> rows;
    QString reason;
    if (!readRun(id, after, kApiRowsPage + 1, &run, &rows, &reason))
        return archiveUnavailable(Access::Api, user, reason);
    if (!run)
        return jsonProblem(QStringLiteral("Нет такого прогона"), Status::NotFound);
    const bool more = rows.size() > kApiRowsPage;
    if (more)
        rows.removeLast();
    const WorkCategory category = CategoryOfSettings(run->settings);
    QJsonArray array;
    LocalClock clock;
    for (const ArchivedRow &row : rows)
        array.append(RowObject(row, run->station, category, norms_, &clock));
    return json(QJsonDocument(QJsonObject{{QStringLiteral("run"), id},
                                          {QStringLiteral("rows"), array},
                                          {QStringLiteral("more"), more},
                                          {QStringLiteral("next"), rows.isEmpty() ? after : rows.last().seq}}));
}

namespace {

QHttpServerResponse plainText(const QString &text, Status status)
{
    return QHttpServerResponse(QByteArrayLiteral("text/plain; charset=utf-8"), text.toUtf8(), status);
}

// A run's protocol as velt-cli writes it, on a connection of its own.
QHttpServerResponse protocolOf(const ServerAddress &address, const Norms &norms, qint64 id, bool pdf)
{
    QString reason;
    const std::unique_ptr<ArchiveStore> store = ArchiveStore::OpenServerForReading(address, &reason);
    const std::optional<RunSummary> run = store ? store->FindRun(id) : std::nullopt;
    if (!store || !store->lastError().isEmpty())
        return plainText(QStringLiteral("Архив недоступен: %1").arg(store ? store->lastError() : reason),
                         Status::ServiceUnavailable);
    if (!run)
        return plainText(QStringLiteral("Нет такого прогона"), Status::NotFound);
    QTemporaryDir folder;
    const QString suffix = pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx");
    const QString path = folder.filePath(QStringLiteral("protocol.") + suffix);
    ProtocolDetails details;
    details.category = CategoryOfSettings(run->settings);
    details.norms = norms;
    QFile file(path);
    if (!folder.isValid())
        reason = folder.errorString();
    else if (SaveRunProtocol(*store, *run, pdf ? ProtocolFile::Pdf : ProtocolFile::Workbook, path, details, &reason)
                 == RunProtocolResult::Saved
             && file.open(QIODevice::ReadOnly)) {
        QHttpServerResponse response(
            pdf ? QByteArrayLiteral("application/pdf")
                : QByteArrayLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
            file.readAll());
        response.setHeader(QByteArrayLiteral("Content-Disposition"),
                           QStringLiteral("attachment; filename=\"protocol-%1.%2\"").arg(id).arg(suffix).toLatin1());
        return response;
    }
    return plainText(QStringLiteral("Протокол не составлен: %1").arg(reason.isEmpty() ? file.errorString() : reason),
                     Status::InternalServerError);
}

}  // namespace

QFuture<QHttpServerResponse> WebServer::protocol(qint64 id, bool pdf)
{
    // A protocol of a long run takes a while: it is written on a thread of
    // its own while the pages go on being served.
    return QtConcurrent::run([address = address_, norms = norms_, id, pdf] { return protocolOf(address, norms, id, pdf); });
}

QFuture<QHttpServerResponse> WebServer::ready(QHttpServerResponse &&response)
{
    QFutureInterface<QHttpServerResponse> answered;
    answered.reportStarted();
    answered.reportAndMoveResult(std::move(response));
    answered.reportFinished();
    return answered.future();
}

void WebServer::routes()
{
    // The router matches the decoded path, so a station's name reaches its
    // handler as it is stored, "/" and all: a name is the rest of the path
    // up to a route's fixed end.
    http_.router()->addConverter(QMetaType::fromType<QString>(), QLatin1String(".+"));
    http_.route(QStringLiteral("/"), Method::Get,
                signedIn<QHttpServerResponse>(Access::Page, [this](const QString &user, const QHttpServerRequest &) {
                    return overview(user);
                }));
    http_.route(QStringLiteral("/login"), Method::Get | Method::Post,
                [this](const QHttpServerRequest &request) { return login(request); });
    http_.route(QStringLiteral("/logout"), Method::Post,
                [this](const QHttpServerRequest &request) { return logout(request); });
    http_.route(QStringLiteral("/static/velt.js"), Method::Get, [] {
        return QHttpServerResponse::fromFile(QStringLiteral(":/web/velt.js"));
    });
    http_.route(QStringLiteral("/static/velt.css"), Method::Get, [] {
        return QHttpServerResponse::fromFile(QStringLiteral(":/web/velt.css"));
    });
    http_.route(QStringLiteral("/static/chart.js"), Method::Get, [this] {
        return QHttpServerResponse(QByteArrayLiteral("text/javascript"), chartJs_);
    });
    http_.route(QStringLiteral("/station/<arg>"), Method::Get,
                signedIn<QHttpServerResponse, QString>(
                    Access::Page, [this](const QString &user, QString station, const QHttpServerRequest &) {
                        return stationPage(user, station);
                    }));
    for (const bool pdf : {false, true})
        http_.route(QStringLiteral("/run/<arg>/protocol.") + (pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx")),
                    Method::Get,
                    signedIn<QFuture<QHttpServerResponse>, qint64>(
                        Access::Page,
                        [this, pdf](const QString &, qint64 id, const QHttpServerRequest &) { return protocol(id, pdf); }));
    http_.route(QStringLiteral("/run/<arg>"), Method::Get,
                signedIn<QHttpServerResponse, qint64>(
                    Access::Page, [this](const QString &user, qint64 id, const QHttpServerRequest &request) {
                        return runPage(user, id, request);
                    }));
    http_.route(QStringLiteral("/api/stations"), Method::Get,
                signedIn<QHttpServerResponse>(Access::Api, [this](const QString &user, const QHttpServerRequest &) {
                    return apiStations(user);
                }));
    http_.route(QStringLiteral("/api/stations/<arg>/runs"), Method::Get,
                signedIn<QHttpServerResponse, QString>(
                    Access::Api, [this](const QString &user, QString station, const QHttpServerRequest &) {
                        return apiRuns(user, station);
                    }));
    http_.route(QStringLiteral("/api/runs/<arg>/rows"), Method::Get,
                signedIn<QHttpServerResponse, qint64>(
                    Access::Api, [this](const QString &user, qint64 id, const QHttpServerRequest &request) {
                        return apiRows(user, id, request);
                    }));
    http_.afterRequest([this](QHttpServerResponse &&response) {
        // The pages load nothing from elsewhere and run no inline script.
        response.setHeader(QByteArrayLiteral("Content-Security-Policy"),
                           QByteArrayLiteral("default-src 'self'; img-src 'self' data:; frame-ancestors 'none'"));
        response.setHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
        response.setHeader(QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("same-origin"));
        if (!response.hasHeader(QByteArrayLiteral("Cache-Control")))
            response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
        if (tls_)
            response.setHeader(QByteArrayLiteral("Strict-Transport-Security"), QByteArrayLiteral("max-age=31536000"));
        return std::move(response);
    });
}

}  // namespace velt
