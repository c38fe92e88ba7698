#include "web/web_server.h"

#include "web/http_responses.h"
#include "web/protocol_download.h"
#include "web/survey_download.h"

#include "archive/archive_store.h"
#include "web/fleet_json.h"
#include "web/station_state.h"
#include "web/web_pages.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <limits>

namespace velt {

namespace {

using Method = QHttpServerRequest::Method;

// A page of a run's rows, in the API and on the run's page.
constexpr int kApiRowsPage = 5000;
constexpr int kPageRows = 500;

}  // namespace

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
    tlsConfiguration_ = QSslConfiguration::defaultConfiguration();
    tlsConfiguration_.setLocalCertificate(certificate);
    tlsConfiguration_.setPrivateKey(key);
    tls_ = true;
}

quint16 WebServer::Listen(const QHostAddress &address, quint16 port)
{
    // Every connection is bounded before Qt HTTP Server reads it: see
    // ConnectionLimits.
    QTcpServer *server = tls_ ? static_cast<QTcpServer *>(new GuardedSslServer(kWebLimits, tlsConfiguration_, this))
                              : new GuardedTcpServer(kWebLimits, this);
    if (!server->listen(address, port)) {
        delete server;
        return 0;
    }
    http_.bind(server);
    return server->serverPort();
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
    const QString text = ArchiveUnavailableText(address_.display(), reason);
    return access == Access::Api
               ? JsonProblem(text, HttpStatus::ServiceUnavailable)
               : HtmlResponse(MessagePage(user, QStringLiteral("Архив недоступен"), text), HttpStatus::ServiceUnavailable);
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
    QList<SurveySummary> surveys;
    QString reason;
    if (!read(
            [&](ArchiveStore &store) {
                stations = store.Stations();
                if (store.lastError().isEmpty())
                    surveys = store.Surveys();
            },
            &reason))
        return archiveUnavailable(Access::Page, user, reason);
    return HtmlResponse(OverviewPage(user, StationsArray(stations, QDateTime::currentDateTimeUtc(), norms_), surveys));
}

QHttpServerResponse WebServer::stationPage(const QString &user, const QString &station)
{
    if (const QString problem = NameProblem(station); !problem.isEmpty())
        return HtmlResponse(MessagePage(user, QStringLiteral("Нет такой станции"), problem), HttpStatus::BadRequest);
    QList<RunSummary> runs;
    QString reason;
    if (!read([&](ArchiveStore &store) { runs = store.ListRuns({}, station); }, &reason))
        return archiveUnavailable(Access::Page, user, reason);
    if (runs.isEmpty())
        return HtmlResponse(MessagePage(user, QStringLiteral("Нет такой станции"),
                                QStringLiteral("В архиве нет прогонов станции «%1».").arg(station)),
                    HttpStatus::NotFound);
    return HtmlResponse(StationPage(user, station, runs, norms_));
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
        return HtmlResponse(MessagePage(user, QStringLiteral("Нет такого прогона"),
                                QStringLiteral("В архиве нет прогона %1.").arg(id)),
                    HttpStatus::NotFound);
    const bool more = rows.size() > kPageRows;
    if (more)
        rows.removeLast();
    return HtmlResponse(RunPage(user, *run, rows, more, norms_));
}

QHttpServerResponse WebServer::apiStations(const QString &user)
{
    QList<StationSnapshot> stations;
    QString reason;
    if (!read([&stations](ArchiveStore &store) { stations = store.Stations(); }, &reason))
        return archiveUnavailable(Access::Api, user, reason);
    return JsonResponse(QJsonDocument(StationsArray(stations, QDateTime::currentDateTimeUtc(), norms_)));
}

QHttpServerResponse WebServer::apiRuns(const QString &user, const QString &station)
{
    if (const QString problem = NameProblem(station); !problem.isEmpty())
        return JsonProblem(problem, HttpStatus::BadRequest);
    QList<RunSummary> runs;
    QString reason;
    if (!read([&](ArchiveStore &store) { runs = store.ListRuns({}, station); }, &reason))
        return archiveUnavailable(Access::Api, user, reason);
    if (runs.isEmpty())
        return JsonProblem(QStringLiteral("Нет такой станции"), HttpStatus::NotFound);
    QJsonArray array;
    for (const RunSummary &run : runs)
        array.append(RunObject(run, norms_));
    return JsonResponse(QJsonDocument(array));
}

QHttpServerResponse WebServer::apiRows(const QString &user, qint64 id, const QHttpServerRequest &request)
{
    const QString afterText = request.query().queryItemValue(QStringLiteral("after"));
    bool numbered = true;
    const int after = afterText.isEmpty() ? 0 : afterText.toInt(&numbered);
    if (!numbered)
        return JsonProblem(QStringLiteral("after: номер записи, а не «%1»").arg(afterText), HttpStatus::BadRequest);
    std::optional<RunSummary> run;
    QList<ArchivedRow> rows;
    QString reason;
    if (!readRun(id, after, kApiRowsPage + 1, &run, &rows, &reason))
        return archiveUnavailable(Access::Api, user, reason);
    if (!run)
        return JsonProblem(QStringLiteral("Нет такого прогона"), HttpStatus::NotFound);
    const bool more = rows.size() > kApiRowsPage;
    if (more)
        rows.removeLast();
    const WorkCategory category = CategoryOfSettings(run->settings);
    QJsonArray array;
    LocalClock clock;
    for (const ArchivedRow &row : rows)
        array.append(RowObject(row, run->station, category, norms_, &clock));
    return JsonResponse(QJsonDocument(QJsonObject{{QStringLiteral("run"), id},
                                          {QStringLiteral("rows"), array},
                                          {QStringLiteral("more"), more},
                                          {QStringLiteral("next"), rows.isEmpty() ? after : rows.last().seq}}));
}

QFuture<QHttpServerResponse> WebServer::protocol(qint64 id, bool pdf)
{
    // A protocol of a long run takes a while: it is written on a thread of
    // its own while the pages go on being served.
    return QtConcurrent::run([address = address_, norms = norms_, id, pdf] { return ProtocolDownload(address, norms, id, pdf); });
}

QFuture<QHttpServerResponse> WebServer::survey(const QString &user, const QString &name, std::optional<bool> pdf)
{
    if (const QString problem = NameProblem(name); !problem.isEmpty())
        return ready(PlainTextResponse(problem, HttpStatus::BadRequest));
    // A survey is judged from all its runs read whole: on a thread and a
    // connection of its own, like a run's protocol.
    return QtConcurrent::run([address = address_, norms = norms_, user, name, pdf] {
        return pdf ? SurveyProtocolDownload(address, norms, name, *pdf) : SurveyPageResponse(address, norms, user, name);
    });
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
    for (const bool pdf : {false, true})
        http_.route(QStringLiteral("/survey/<arg>/protocol.") + (pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx")),
                    Method::Get,
                    signedIn<QFuture<QHttpServerResponse>, QString>(
                        Access::Page, [this, pdf](const QString &user, QString name, const QHttpServerRequest &) {
                            return survey(user, name, pdf);
                        }));
    http_.route(QStringLiteral("/survey/<arg>"), Method::Get,
                signedIn<QFuture<QHttpServerResponse>, QString>(
                    Access::Page, [this](const QString &user, QString name, const QHttpServerRequest &) {
                        return survey(user, name, std::nullopt);
                    }));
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
