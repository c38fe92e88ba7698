/*
 * Serves velt-web's pages, JSON API and protocol downloads over HTTP or HTTPS. Each route copies
 * the request into a WebRequest on the server's thread and makes the answer on a thread pool:
 * requests_ for quick answers, downloads_ for protocols and survey pages. A queued call then
 * brings the answer back to the server's thread, where the security headers are set and it is
 * written in the connection's request order, tracked per socket in PendingAnswers. Archive reads
 * go through read(), which tries a second connection once. UseTls must come before Listen, which
 * picks the plain or TLS server by tls_.
 */
#include "web/web_server.h"

#include "web/http_responses.h"
#include "web/protocol_download.h"
#include "web/survey_download.h"

#include "archive/archive_store.h"
#include "web/fleet_json.h"
#include "web/station_state.h"
#include "web/web_pages.h"
#include "text/number_text.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QMetaObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <array>
#include <limits>
#include <map>

namespace velt {

namespace {

using Method = QHttpServerRequest::Method;

// A page of a run's rows, in the API and on the run's page.
constexpr int kApiRowsPage = 5000;
// On the run's page one row more than this is asked for, so that whether there are more can be
// told without a count.
constexpr int kPageRows = 500;

// Threads that answer: enough that a few slow answers leave the rest
// free; the protocols, which take seconds, have two of their own.
int requestThreads() { return std::max(4, QThread::idealThreadCount() * 2); }
constexpr int kDownloadThreads = 2;

// A connection's answers go out in the order of its requests, whichever is
// made first: an HTTP client that sends the next request before the last
// answer came reads them so.
struct Answers {
    // asked is the next place to give a request; written is the place whose answer goes out next;
    // ready holds answers made before an earlier one, keyed by place.
    quint64 asked = 0;
    quint64 written = 0;
    std::map<quint64, std::pair<std::shared_ptr<QHttpServerResponder>, std::shared_ptr<QHttpServerResponse>>> ready;
};

}  // namespace

// Kept on the server's thread only.
struct PendingAnswers {
    // Keyed by socket pointer; an entry goes when its socket is destroyed or found disconnected.
    QHash<QTcpSocket *, Answers> bySocket;
};

// Reading and session connections get different addresses, from ReadingAddress and
// SessionsAddress.
WebServer::WebServer(ServerAddress archive, UserStore users, QByteArray chartJs, Norms norms, QObject *parent)
    : QObject(parent), address_(std::move(archive)), users_(std::move(users)), chartJs_(std::move(chartJs)),
      norms_(std::move(norms)), connections_(ReadingAddress(address_), SessionsAddress(address_)),
      pending_(std::make_unique<PendingAnswers>())
{
    // Eight 32-bit words from the system generator give 32 random bytes, new for each server
    // object.
    std::array<quint32, 8> key{};
    QRandomGenerator::system()->fillRange(key.data(), key.size());
    basicKey_ = QByteArray(reinterpret_cast<const char *>(key.data()), sizeof key);
    // The threads and their connections are kept as long as the server.
    requests_.setMaxThreadCount(requestThreads());
    requests_.setExpiryTimeout(-1);
    downloads_.setMaxThreadCount(kDownloadThreads);
    downloads_.setExpiryTimeout(-1);
    routes();
}

// clear drops tasks not yet started; waitForDone then blocks until the running ones return.
WebServer::~WebServer()
{
    // No answer is made after this; those under way finish first.
    requests_.clear();
    downloads_.clear();
    requests_.waitForDone();
    downloads_.waitForDone();
}

// Example: an address with several hosts and no target session attributes reads with
// prefer-standby; one host, or attributes set by hand, stay as given.
ServerAddress WebServer::ReadingAddress(const ServerAddress &archive)
{
    return archive.several() && archive.targetSessionAttrs.isEmpty() ? archive.choosing(QStringLiteral("prefer-standby"))
                                                                     : archive;
}

// With several hosts, sessions always go to a read-write server, whatever attributes the address
// names.
ServerAddress WebServer::SessionsAddress(const ServerAddress &archive)
{
    return archive.several() ? archive.choosing(QStringLiteral("read-write")) : archive;
}

// Listen reads tls_ to choose its server, so this only affects listeners made after it.
void WebServer::UseTls(const QSslCertificate &certificate, const QSslKey &key)
{
    tlsConfiguration_ = QSslConfiguration::defaultConfiguration();
    tlsConfiguration_.setLocalCertificate(certificate);
    tlsConfiguration_.setPrivateKey(key);
    tls_ = true;
}

void WebServer::TrustProxies(TrustedProxies proxies) { proxies_ = std::move(proxies); }

// Returns the bound port, which matters when port is 0 and the system picks one; 0 means listening
// failed and the server was deleted.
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

void WebServer::answerOn(QThreadPool &pool, QHttpServerResponder &&responder, std::function<QHttpServerResponse()> answer)
{
    // Qt HTTP Server 6.4 keeps no hold on a connection whose answer is
    // still being made: the answer is written back here, by its place in
    // the connection's order, only while the socket is there.
    PendingAnswers &pending = *pending_;
    // The raw pointer is the key in bySocket; the QPointer tells later whether the socket still
    // exists.
    QTcpSocket *socket = responder.socket();
    const QPointer<QTcpSocket> guarded(socket);
    // The destroyed hook is added only when the socket has no entry yet, so one connection gets
    // one hook.
    if (!pending.bySocket.contains(socket))
        connect(socket, &QObject::destroyed, this, [this, socket] { pending_->bySocket.remove(socket); });
    // Example: a connection's first request takes place 0, its second place 1, even if the second
    // is answered first.
    const quint64 place = pending.bySocket[socket].asked++;
    // Paired with the false call made for each answer as it is written.
    AnswerUnderWay(socket, true);
    // Moved into a shared pointer so the copyable lambdas can carry it to the pool thread and
    // back.
    auto kept = std::make_shared<QHttpServerResponder>(std::move(responder));
    pool.start([this, guarded, socket, place, kept, answer = std::move(answer)] {
        // The answer is made on the pool thread; only the queued lambda touches pending_, which
        // lives on the server's thread.
        auto response = std::make_shared<QHttpServerResponse>(answer());
        QMetaObject::invokeMethod(
            this,
            [this, guarded, socket, place, kept, response] {
                // A gone or disconnected socket drops its whole entry, earlier answers still
                // waiting included.
                if (!guarded || guarded->state() != QAbstractSocket::ConnectedState) {
                    pending_->bySocket.remove(socket);
                    return;
                }
                Answers &answers = pending_->bySocket[socket];
                secure(*response);
                answers.ready.emplace(place, std::make_pair(kept, response));
                // Example: the answer for place 1 arrives first and waits, as written is 0; when
                // place 0 arrives, both go out, 0 then 1, and written becomes 2.
                while (!answers.ready.empty() && answers.ready.begin()->first == answers.written) {
                    // The pointers are copied out before erase destroys the map's pair.
                    const auto [responderOf, responseOf] = answers.ready.begin()->second;
                    answers.ready.erase(answers.ready.begin());
                    ++answers.written;
                    AnswerUnderWay(socket, false);
                    responseOf->write(std::move(*responderOf));
                }
            },
            Qt::QueuedConnection);
    });
}

QHttpServerResponse WebServer::archiveUnavailable(Access access, const QString &user, const QString &reason)
{
    const QString text = ArchiveUnavailableText(address_.display(), reason);
    return access == Access::Api
               ? JsonProblem(text, HttpStatus::ServiceUnavailable)
               : HtmlResponse(MessagePage(user, QStringLiteral("Архив недоступен"), text), HttpStatus::ServiceUnavailable);
}

// reason holds the last error on failure; returns false when no reader can be had or both tries
// fail, so reading must bear being run twice.
bool WebServer::read(const std::function<void(ArchiveStore &)> &reading, QString *reason)
{
    // Once more on a new connection when it fails: the server it was on
    // may have gone (a standby stopped), and another of the address's take
    // over. Reading twice changes nothing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A null store means no connection could be made, with reason already set by Reader.
        ArchiveStore *store = connections_.Reader(reason);
        if (!store)
            return false;
        reading(*store);
        if (store->lastError().isEmpty())
            return true;
        *reason = store->lastError();
        // Marks the reader as failed, so the second try asks for a new connection.
        connections_.ReaderFailed();
    }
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
                // Surveys are skipped after a failed Stations, so that error is the one read sees.
                if (store.lastError().isEmpty())
                    surveys = store.Surveys();
            },
            &reason))
        return archiveUnavailable(Access::Page, user, reason);
    return HtmlResponse(OverviewPage(user, StationsArray(stations, QDateTime::currentDateTimeUtc(), norms_), surveys));
}

QHttpServerResponse WebServer::stationPage(const QString &user, const QString &station)
{
    // The name is checked before the archive is touched, and a bad one answers 400.
    if (const QString problem = NameProblem(station); !problem.isEmpty())
        return HtmlResponse(MessagePage(user, QStringLiteral("Нет такой станции"), problem), HttpStatus::BadRequest);
    QList<RunSummary> runs;
    QString reason;
    if (!read([&](ArchiveStore &store) { runs = store.ListRuns({}, station); }, &reason))
        return archiveUnavailable(Access::Page, user, reason);
    // A station with no runs is known only by its runs, so none means 404.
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
            // Rows are read only for a run that exists and a lookup that did not fail.
            if (*run && store.lastError().isEmpty())
                *rows = store.RowsAfter(id, after, limit);
        },
        reason);
}

QHttpServerResponse WebServer::runPage(const QString &user, qint64 id, const WebRequest &request)
{
    bool numbered = false;
    // On the page a missing or non-numeric after, such as "?after=abc", starts from the beginning;
    // the API answers 400 instead.
    const int after = request.query.queryItemValue(QStringLiteral("after")).toInt(&numbered);
    std::optional<RunSummary> run;
    QList<ArchivedRow> rows;
    QString reason;
    // Asks for 501 rows; if 501 come back, more is true and the last is dropped, leaving 500.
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

QHttpServerResponse WebServer::apiRows(const QString &user, qint64 id, const WebRequest &request)
{
    const QString afterText = request.query.queryItemValue(QStringLiteral("after"));
    bool numbered = true;
    // An empty after means 0; "x" fails toInt and answers 400.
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
    // Written straight as text, in the order of keys Qt's writer keeps:
    // five thousand rows as objects cost several times their reading.
    QByteArray body;
    // About 240 bytes per row plus 64 for the envelope, so the body seldom grows while being
    // written.
    body.reserve(rows.size() * 240 + 64);
    body += "{\"more\":";
    body += more ? "true" : "false";
    body += ",\"next\":";
    // next is the last row's seq, or the after given when no rows came, so a client that passes
    // next back never goes backwards: after=120 with no new rows gives next 120.
    AppendInteger(body, rows.isEmpty() ? after : rows.last().seq);
    body += ",\"rows\":[";
    RowJsonWriter writer(run->station, category, norms_);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            body += ',';
        writer.Append(body, rows[i]);
    }
    body += "],\"run\":";
    AppendInteger(body, id);
    body += '}';
    return JsonTextResponse(body);
}

// Applied to every answer before writing; a Cache-Control the handler set is kept, all others get
// no-store.
void WebServer::secure(QHttpServerResponse &response) const
{
    // The pages load nothing from elsewhere and run no inline script.
    response.setHeader(QByteArrayLiteral("Content-Security-Policy"),
                       QByteArrayLiteral("default-src 'self'; img-src 'self' data:; frame-ancestors 'none'"));
    response.setHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    response.setHeader(QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("same-origin"));
    if (!response.hasHeader(QByteArrayLiteral("Cache-Control")))
        response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    // HSTS follows this server's own TLS only, not a proxy's, as tls_ ignores X-Forwarded-Proto.
    if (tls_)
        response.setHeader(QByteArrayLiteral("Strict-Transport-Security"), QByteArrayLiteral("max-age=31536000"));
}

void WebServer::routes()
{
    // The router matches the decoded path, so a station's name reaches its
    // handler as it is stored, "/" and all: a name is the rest of the path
    // up to a route's fixed end.
    http_.router()->addConverter(QMetaType::fromType<QString>(), QLatin1String(".+"));
    // Every answer, the static files and the missing ones too, goes by
    // answerOn, so that a connection's answers keep its requests' order.
    const auto plain = [this](std::function<QHttpServerResponse(const WebRequest &)> handler) {
        // No sign-in here: login, logout and the static files are open to all, the request copied
        // at once on the server's thread.
        return [this, handler](QHttpServerResponder &&responder, const QHttpServerRequest &request) {
            answerOn(requests_, std::move(responder),
                     [handler, copied = WebRequest::Of(request, proxies_, tls_)] { return handler(copied); });
        };
    };
    http_.route(QStringLiteral("/"), Method::Get,
                signedIn<>(Access::Page, requests_, [this](const QString &user, const WebRequest &) { return overview(user); }));
    http_.route(QStringLiteral("/login"), Method::Get | Method::Post,
                plain([this](const WebRequest &request) { return login(request); }));
    http_.route(QStringLiteral("/logout"), Method::Post, plain([this](const WebRequest &request) { return logout(request); }));
    http_.route(QStringLiteral("/static/velt.js"), Method::Get, plain([](const WebRequest &) {
                    return QHttpServerResponse::fromFile(QStringLiteral(":/web/velt.js"));
                }));
    http_.route(QStringLiteral("/static/velt.css"), Method::Get, plain([](const WebRequest &) {
                    return QHttpServerResponse::fromFile(QStringLiteral(":/web/velt.css"));
                }));
    http_.route(QStringLiteral("/static/chart.js"), Method::Get, plain([this](const WebRequest &) {
                    // chart.js comes from the bytes handed to the constructor, not from the
                    // resources.
                    return QHttpServerResponse(QByteArrayLiteral("text/javascript"), chartJs_);
                }));
    http_.route(QStringLiteral("/station/<arg>"), Method::Get,
                signedIn<QString>(Access::Page, requests_, [this](const QString &user, QString station, const WebRequest &) {
                    return stationPage(user, station);
                }));
    // The protocols, and a survey judged from all its runs read whole, take
    // a while: made on threads and connections of their own.
    for (const bool pdf : {false, true})
        http_.route(QStringLiteral("/run/<arg>/protocol.") + (pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx")),
                    Method::Get,
                    signedIn<qint64>(Access::Page, downloads_, [this, pdf](const QString &, qint64 id, const WebRequest &) {
                        // Runs on downloads_ with the reading connection's address, so long
                        // protocols leave requests_ free.
                        return ProtocolDownload(connections_.reading(), norms_, id, pdf);
                    }));
    for (const bool pdf : {false, true})
        http_.route(QStringLiteral("/survey/<arg>/protocol.") + (pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx")),
                    Method::Get,
                    signedIn<QString>(Access::Page, downloads_, [this, pdf](const QString &, QString name, const WebRequest &) {
                        if (const QString problem = NameProblem(name); !problem.isEmpty())
                            return PlainTextResponse(problem, HttpStatus::BadRequest);
                        return SurveyProtocolDownload(connections_.reading(), norms_, name, pdf);
                    }));
    // The survey protocol routes come before this one, whose ".+" would also take
    // "NAME/protocol.pdf" as a name.
    http_.route(QStringLiteral("/survey/<arg>"), Method::Get,
                signedIn<QString>(Access::Page, downloads_, [this](const QString &user, QString name, const WebRequest &) {
                    if (const QString problem = NameProblem(name); !problem.isEmpty())
                        return PlainTextResponse(problem, HttpStatus::BadRequest);
                    // A survey page reads all its runs whole, so it also runs on downloads_.
                    return SurveyPageResponse(connections_.reading(), norms_, user, name);
                }));
    http_.route(QStringLiteral("/run/<arg>"), Method::Get,
                signedIn<qint64>(Access::Page, requests_, [this](const QString &user, qint64 id, const WebRequest &request) {
                    return runPage(user, id, request);
                }));
    http_.route(QStringLiteral("/api/stations"), Method::Get,
                signedIn<>(Access::Api, requests_, [this](const QString &user, const WebRequest &) { return apiStations(user); }));
    http_.route(QStringLiteral("/api/stations/<arg>/runs"), Method::Get,
                signedIn<QString>(Access::Api, requests_, [this](const QString &user, QString station, const WebRequest &) {
                    return apiRuns(user, station);
                }));
    http_.route(QStringLiteral("/api/runs/<arg>/rows"), Method::Get,
                signedIn<qint64>(Access::Api, requests_, [this](const QString &user, qint64 id, const WebRequest &request) {
                    return apiRows(user, id, request);
                }));
    // Even a 404 goes through answerOn, so it cannot overtake an earlier answer on the same
    // connection.
    http_.setMissingHandler([this](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        answerOn(requests_, std::move(responder), [] { return QHttpServerResponse(HttpStatus::NotFound); });
    });
    // secure uses setHeader, so running it again on an answer leaves the same headers.
    http_.afterRequest([this](QHttpServerResponse &&response) {
        secure(response);
        return std::move(response);
    });
}

}  // namespace velt
