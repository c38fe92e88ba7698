// velt-web over a central archive of 100 stations and 10 million rows on a
// PostgreSQL server started for the run: the time /api/stations takes on
// the server (the archive's query alone, and the whole answer over HTTP),
// and the overview page loaded in headless Chromium after a login.
//
//   bench_web [STATIONS] [ROWS_PER_STATION]

#include "archive/archive_store.h"
#include "measure/local_time_zone.h"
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

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Five runs a station, the newest still recording, its rows made by the
// server itself: ten million rows in a minute or two rather than an hour
// of forwarding.
bool buildFleet(const QString &url, int stations, int rowsPerStation)
{
    QString error;
    const velt::ServerAddress address = *velt::ParseServerAddress(url, &error);
    if (!velt::ArchiveStore::OpenServer(address, &error)) {
        std::printf("schema: %s\n", qPrintable(error));
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("build"));
    velt::ApplyServerAddress(db, address);
    if (!db.open()) {
        std::printf("build: %s\n", qPrintable(db.lastError().text()));
        return false;
    }
    const int runsPerStation = 5;
    const int rowsPerRun = rowsPerStation / runsPerStation;
    const QStringList statements = {
        QStringLiteral(
            "INSERT INTO runs (uuid, kind, started_utc, started_local, ended_utc, ended_local, ending, port, meter_type, "
            "meter_model, host, station, program_version, settings, row_count) "
            "SELECT md5(s::text || '-' || r::text), 'session', "
            "to_char(now() at time zone 'UTC' - ((%1 - r) * %2 * 10 + 60) * interval '1 second', "
            "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
            "to_char(now() - ((%1 - r) * %2 * 10 + 60) * interval '1 second', 'YYYY-MM-DD HH24:MI:SS'), "
            "CASE WHEN r < %1 THEN to_char(now() at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') END, "
            "CASE WHEN r < %1 THEN to_char(now(), 'YYYY-MM-DD HH24:MI:SS') END, "
            "CASE WHEN r < %1 THEN 'stopped' END, '/dev/ttyUSB0', 24, 'ВИКС/24', 'host-' || s, 'цех-' || s, '0.2.0', "
            "'interval=10; category=IIа', %2 "
            "FROM generate_series(1, %3) s, generate_series(1, %1) r ORDER BY r, s")
            .arg(runsPerStation)
            .arg(rowsPerRun)
            .arg(stations),
        QStringLiteral(
            "INSERT INTO rows (run_id, seq, time_label, utc, rh_word, ta_word, tg_word, gap, thc, wbgt, rh, ta, tg, tw, "
            "td, tr, w) "
            "SELECT runs.id, g, '12:00:00', to_char(now() at time zone 'UTC' - (%1 - g) * interval '10 second', "
            "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), 450 + g %% 50, 280 + g %% 30, 320 + g %% 40, 0, "
            "25.1, 24.6, 45, 28, 32, 20.1, 15, 34.4, 40.7 FROM runs, generate_series(1, %1) g")
            .arg(rowsPerRun)
            .replace(QStringLiteral("%%"), QStringLiteral("%")),
        QStringLiteral("INSERT INTO stations (name, reported_utc, backlog) SELECT DISTINCT station, "
                       "to_char(now() at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), 0 FROM runs"),
        QStringLiteral("VACUUM ANALYZE")};
    QSqlQuery query(db);
    for (const QString &statement : statements) {
        QElapsedTimer timer;
        timer.start();
        if (!query.exec(statement)) {
            std::printf("build: %s\n", qPrintable(query.lastError().text()));
            return false;
        }
        std::printf("  %s… %.1f s\n", qPrintable(statement.left(24)), timer.nsecsElapsed() / 1e9);
        std::fflush(stdout);
    }
    db.close();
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

    velt::test::PostgresCluster cluster;
    if (!cluster.Create() || !cluster.CreateDatabase(QStringLiteral("fleet"))) {
        std::printf("PostgreSQL: %s\n", qPrintable(cluster.error()));
        return 1;
    }
    const QString url = cluster.url(QStringLiteral("fleet"));
    std::printf("building %d stations × %d rows…\n", stations, rowsPerStation);
    if (!buildFleet(url, stations, rowsPerStation))
        return 1;
    QString error;
    const velt::ServerAddress address = *velt::ParseServerAddress(url, &error);

    // The archive's part: every station's newest run, its last row, its report.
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
    }

    velt::UserStore users;
    users.Set(QStringLiteral("bench"), QStringLiteral("bench-password"));
    QFile chart(QStringLiteral("/usr/share/javascript/chart.js/chart.min.js"));
    chart.open(QIODevice::ReadOnly);
    velt::WebServer server(address, users, chart.readAll(), velt::BuiltInNorms());
    const quint16 port = server.Listen(QHostAddress::LocalHost, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    // The whole answer over HTTP, credentials checked once and then known.
    QNetworkAccessManager network;
    std::vector<double> samples;
    qsizetype bytes = 0;
    for (int i = 0; i < 31; ++i) {
        QNetworkRequest request{QUrl(base + QStringLiteral("/api/stations"))};
        request.setRawHeader("Authorization", "Basic " + QByteArray("bench:bench-password").toBase64());
        QElapsedTimer timer;
        timer.start();
        QNetworkReply *reply = network.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        const double elapsed = timer.nsecsElapsed() / 1e6;
        bytes = reply->readAll().size();
        if (reply->error() != QNetworkReply::NoError) {
            std::printf("/api/stations: %s\n", qPrintable(reply->errorString()));
            return 1;
        }
        reply->deleteLater();
        if (i > 0)  // the first checks the password, on purpose slowly
            samples.push_back(elapsed);
    }
    std::printf("/api/stations over HTTP (%lld bytes): median %.2f ms, worst %.2f ms (goal ≤ 50 ms)\n",
                static_cast<long long>(bytes), median(samples), *std::max_element(samples.begin(), samples.end()));
    std::fflush(stdout);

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
