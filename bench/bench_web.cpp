// velt-web over a plant's central archive, 100 stations and 10 million rows
// by default (1,000 and 100 million: bench_web 1000 100000), partitioned by
// month, on a PostgreSQL server of its own kept beside for the next run
// (bench/fleet_archive.h): the time /api/stations takes on the server (the
// archive's query alone, and the whole answer over HTTP), a station's runs
// and a run's first page of rows; 50 pollers asking every second, alone
// and while a long protocol is downloaded; and the overview page loaded in
// headless Chromium after a login.
//
//   bench_web [STATIONS] [ROWS_PER_STATION]

#include "archive/archive_store.h"
#include "bench/fleet_archive.h"
#include "measure/local_time_zone.h"
#include "tests/support/archive_rows.h"
#include "tests/support/postgres_cluster.h"
#include "web/user_store.h"
#include "web/web_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The answer to one request over HTTP with Basic credentials, timed; -1
// on failure.
double timedGet(QNetworkAccessManager &network, const QString &url, qsizetype *bytes = nullptr,
                const QByteArray &cookie = {})
{
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (cookie.isEmpty())
        request.setRawHeader("Authorization", "Basic " + QByteArray("bench:bench-password").toBase64());
    else
        request.setRawHeader("Cookie", cookie);
    QElapsedTimer timer;
    timer.start();
    QNetworkReply *reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = timer.nsecsElapsed() / 1e6;
    const QByteArray body = reply->readAll();
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError
                    && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    if (!ok)
        std::printf("%s: %s\n", qPrintable(url), qPrintable(reply->errorString()));
    if (bytes)
        *bytes = body.size();
    reply->deleteLater();
    return ok ? elapsed : -1;
}

// Median and worst of 30 answers, after one that checks the password.
// A session's cookie, as the browser gets it.
QByteArray logIn(QNetworkAccessManager &network, const QString &base)
{
    QNetworkRequest request{QUrl(base + QStringLiteral("/login"))};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = network.post(request, QByteArrayLiteral("user=bench&password=bench-password&next=%2F"));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray cookie = reply->rawHeader("Set-Cookie");
    reply->deleteLater();
    return cookie.left(cookie.indexOf(';'));
}

// The answer's floor, where it has one: the archive's part of it read
// through the archive's own reader in this process.
struct Floor {
    const char *what = nullptr;
    double ms = 0;
};

bool timeAnswers(QNetworkAccessManager &network, const QString &url, const char *what, double goal,
                 const QByteArray &cookie = {}, const Floor &floor = {})
{
    std::vector<double> samples;
    qsizetype bytes = 0;
    for (int i = 0; i < 31; ++i) {
        const double took = timedGet(network, url, &bytes, cookie);
        if (took < 0)
            return false;
        if (i > 0)
            samples.push_back(took);
    }
    std::sort(samples.begin(), samples.end());
    std::printf("%s (%lld bytes): median %.2f ms, 95%% %.2f ms, worst %.2f ms (goal ≤ %.0f ms)\n", what,
                static_cast<long long>(bytes), median(samples), samples[samples.size() * 95 / 100], samples.back(), goal);
    if (floor.what && floor.ms > 0)
        std::printf("    against %s, %.2f ms: %.2f x\n", floor.what, floor.ms, median(samples) / floor.ms);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    velt::PinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int stations = argc > 1 ? std::atoi(argv[1]) : 100;
    const int rowsPerStation = argc > 2 ? std::atoi(argv[2]) : 100000;

    std::optional<velt::bench::Fleet> fleet = velt::bench::OpenFleet(stations, rowsPerStation);
    if (!fleet)
        return 1;
    const QString url = fleet->url;
    QString error;
    const velt::ServerAddress address = *velt::ParseServerAddress(url, &error);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("size"));
        velt::ApplyServerAddress(db, address);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT (SELECT sum(row_count) FROM runs), pg_size_pretty(pg_database_size('fleet')), "
                                          "(SELECT count(*) FROM pg_inherits WHERE inhparent = 'rows'::regclass)"))
                && query.next())
                std::printf("the archive: %lld rows, %s, %d tables of months and the undated\n",
                            query.value(0).toLongLong(), qPrintable(query.value(1).toString()), query.value(2).toInt());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("size"));
    // A run of thirty thousand rows for the protocol downloaded beside the
    // pollers.
    qint64 protocolRun = 0;
    {
        auto store = velt::ArchiveStore::OpenServer(address, &error);
        if (!store) {
            std::printf("archive: %s\n", qPrintable(error));
            return 1;
        }
        QList<velt::RunSummary> runs = store->ListRuns({}, QStringLiteral("протокол"));
        if (runs.isEmpty()) {
            // A stopped run of thirty thousand readings, a day of them.
            const velt::test::ForwardedRun run =
                velt::test::StoppedRun(QStringLiteral("протокол"), 30000, 3, QStringLiteral("IIа"));
            if (!store->Receive(run.run, run.rows)) {
                std::printf("archive: %s\n", qPrintable(store->lastError()));
                return 1;
            }
            runs = store->ListRuns({}, QStringLiteral("протокол"));
        }
        protocolRun = runs.value(0).id;
    }

    // The archive's part: every station's newest run, its last row, its report.
    Floor stationsFloor{"the archive's query for every station"}, rowsFloor{"the archive's read of those rows"};
    {
        auto store = velt::ArchiveStore::OpenServerForReading(address, &error);
        if (!store) {
            std::printf("archive: %s\n", qPrintable(error));
            return 1;
        }
        std::vector<double> samples;
        qsizetype found = 0;
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer timer;
            timer.start();
            found = store->Stations().size();
            samples.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("the archive's query for %lld stations: median %.2f ms, worst %.2f ms\n",
                    static_cast<long long>(found), median(samples), *std::max_element(samples.begin(), samples.end()));
        stationsFloor.ms = median(samples);
        // A run's first page of rows as the API reads it: the archive's part.
        const qint64 run = store->ListRuns({}, QStringLiteral("цех-1")).value(0).id;
        samples.clear();
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer timer;
            timer.start();
            found = store->RowsAfter(run, 0, 5001).size();
            samples.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("the archive's read of a run's first %lld rows: median %.2f ms\n", static_cast<long long>(found),
                    median(samples));
        rowsFloor.ms = median(samples);
    }

    velt::UserStore users;
    users.Set(QStringLiteral("bench"), QStringLiteral("bench-password"));
    QFile chart(QStringLiteral("/usr/share/javascript/chart.js/chart.min.js"));
    chart.open(QIODevice::ReadOnly);
    velt::WebServer server(address, users, chart.readAll(), velt::BuiltInNorms());
    const quint16 port = server.Listen(QHostAddress::LocalHost, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    // Each answer over HTTP, credentials checked once and then known.
    QNetworkAccessManager network;
    qint64 newestRun = 0;
    {
        auto store = velt::ArchiveStore::OpenServerForReading(address, &error);
        newestRun = store ? store->ListRuns({}, QStringLiteral("цех-1")).value(0).id : 0;
    }
    if (!timeAnswers(network, base + QStringLiteral("/api/stations"), "/api/stations over HTTP", 50, {}, stationsFloor)
        || !timeAnswers(network, base + QStringLiteral("/api/stations/%1/runs").arg(QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("цех-1")))),
                        "a station's runs, /api/stations/NAME/runs", 20)
        || !timeAnswers(network, base + QStringLiteral("/api/runs/%1/rows?after=0").arg(newestRun),
                        "a run's first page of rows, /api/runs/ID/rows (5,000 rows)", 20, {}, rowsFloor)
        || !timeAnswers(network, base + QStringLiteral("/run/%1").arg(newestRun), "a run's first page, /run/ID (500 rows)", 20,
                        logIn(network, base)))
        return 1;

    // Pollers and the page in other processes: velt-web answers on its
    // threads while this one only carries the bytes.
    std::printf("50 pollers, each asking for /api/stations every second for 20 s:\n  ");
    std::fflush(stdout);
    const QString pollers = QStringLiteral(VELT_SOURCE_DIR "/bench/web_pollers.py");
    const auto pollersRun = [&](const QStringList &extra) {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedChannels);
        script.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{pollers, base, QStringLiteral("bench"), QStringLiteral("bench-password"),
                                 QStringLiteral("50"), QStringLiteral("20"), QStringLiteral("1")}
                         + extra);
        QEventLoop loop;
        QObject::connect(&script, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        if (script.state() != QProcess::NotRunning)
            script.kill();
    };
    pollersRun({});
    std::printf("  the same while the protocol of a 30,000-row run is downloaded again and again (goal: 95%% ≤ 100 ms):\n  ");
    std::fflush(stdout);
    pollersRun({QString::number(protocolRun)});

    // The overview page in a real browser.
    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedChannels);
    browser.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(VELT_SOURCE_DIR "/bench/web_page_load.py"), base, QStringLiteral("bench"),
                   QStringLiteral("bench-password")});
    QEventLoop loop;
    QObject::connect(&browser, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    loop.exec();
    if (browser.state() != QProcess::NotRunning)
        browser.kill();
    return 0;
}
