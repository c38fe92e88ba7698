// Store and forward to the central archive on a PostgreSQL server started
// for the run (fsync on, as a real server): the time to send a backlog of
// 100,000 readings after an outage, and what one reading costs the station
// with a server archive against the SQLite archive alone.
//
// Then ten logger runs of 3,000 readings sent by `velt-cli archive sync`
// against psql's \copy of the same rows.
//
// With --fleet STATIONS ROWS the backlog goes into a plant's central
// archive of that many stations and rows (bench/fleet_archive.h, built once
// and kept), partitioned by month, rather than an empty one.
//
//   bench_forwarding [BACKLOG_ROWS] [--fleet STATIONS ROWS_PER_STATION]

#include "measure/local_time_zone.h"
#include "archive/archive_forwarder.h"
#include "archive/archive_store.h"
#include "archive/postgres_copy.h"
#include "archive/row_columns.h"
#include "bench/fleet_archive.h"
#include "bench/run_builder.h"
#include "tests/support/archive_rows.h"
#include "tests/support/postgres_cluster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using velt::ArchiveStore;

namespace {

double ms(qint64 nanoseconds) { return nanoseconds / 1e6; }

struct Figures {
    double median = 0, p95 = 0, worst = 0;
};

Figures figuresOf(std::vector<qint64> samples)
{
    std::sort(samples.begin(), samples.end());
    Figures f;
    f.median = ms(samples[samples.size() / 2]);
    f.p95 = ms(samples[samples.size() * 95 / 100]);
    f.worst = ms(samples.back());
    return f;
}

// The cost on the station: each reading committed to the local archive,
// with or without a forwarder sending to the server beside it.
std::vector<qint64> readingCosts(const QString &path, velt::ArchiveForwarder *forwarder, int readings)
{
    QString error;
    auto store = ArchiveStore::Open(path, &error);
    velt::RunStart start;
    start.kind = velt::kRunSession;
    if (forwarder)
        start.forwardTo = forwarder->destination();
    const qint64 run = store->BeginRun(start);
    std::vector<qint64> costs;
    QElapsedTimer timer;
    for (int seq = 1; seq <= readings; ++seq) {
        timer.start();
        velt::test::AppendReading(*store, run, seq, QStringLiteral("12:00:00"), QDateTime::currentDateTimeUtc(), 450, 215, 240);
        if (forwarder)
            forwarder->Wake();
        costs.push_back(timer.nsecsElapsed());
        QThread::msleep(5);  // readings come seconds apart; a little air between them here
    }
    return costs;
}

// The floor: the same number of rows, formatted beforehand, sent by COPY
// alone into the archive's own table (for a run of their own), one
// transaction per 1,000 rows. Seconds, or a negative number when the
// server refused.
double copyFloor(const velt::ServerAddress &address, qint64 run, int rows)
{
    double seconds = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("floor"));
        velt::ApplyServerAddress(db, address);
        if (db.open()) {
            std::vector<QByteArray> batches;
            const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-3LL * rows);
            for (int seq = 1; seq <= rows; ++seq) {
                if ((seq - 1) % 1000 == 0)
                    batches.emplace_back();
                const QDateTime at = first.addSecs(3LL * seq);
                velt::AppendCopyLine(batches.back(),
                                     {run, seq, at.toLocalTime().toString(QStringLiteral("HH:mm:ss")),
                                      at.toString(Qt::ISODateWithMs), 450 + seq % 50, 215 + seq % 30, 240 + seq % 40,
                                      QVariant(), QVariant(), 0, 17.5, 17.0, 50.0, 20.0, 25.0, 14.3, 9.3, 28.3, 49.7});
            }
            QElapsedTimer timer;
            timer.start();
            bool ok = true;
            for (const QByteArray &batch : batches) {
                QString why;
                ok = ok && db.transaction()
                     && velt::CopyIn(db, QStringLiteral("COPY rows (run_id, seq, time_label, utc, rh_word, ta_word, tg_word, address, record, "
                                                        "gap, thc, wbgt, rh, ta, tg, tw, td, tr, w) FROM STDIN"), batch, &why) && db.commit();
                if (!ok) {
                    std::printf("floor: %s\n", qPrintable(why));
                    break;
                }
            }
            if (ok)
                seconds = timer.nsecsElapsed() / 1e9;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("floor"));
    return seconds;
}

// A program run to its end, timed; negative when it failed.
double timedRun(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    const bool ended = process.waitForFinished(600000);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::printf("%s: %s\n", qPrintable(program), process.readAll().constData());
        return -1;
    }
    return seconds;
}

// A station mostly forwards many short runs: `runs` logger downloads of
// `rows` readings each, sent by `velt-cli archive sync` as a user runs it,
// against psql's \copy of the same rows into the same table, emptied (its
// runs kept), both whole programs from start to end.
bool manyShortRuns(velt::test::PostgresCluster &cluster, int round, int runs, int rows)
{
    // A database of this run's own: a kept server has those of earlier runs.
    const QString database = QStringLiteral("short%1_%2").arg(round).arg(QCoreApplication::applicationPid());
    if (!cluster.CreateDatabase(database)) {
        std::printf("PostgreSQL: %s\n", qPrintable(cluster.error()));
        return false;
    }
    const QString url = cluster.url(database);
    QString error;
    const velt::ServerAddress address = *velt::ParseServerAddress(url, &error);
    {
        auto server = ArchiveStore::OpenServer(address, &error);  // the tables, made beforehand
        if (!server) {
            std::printf("server: %s\n", qPrintable(error));
            return false;
        }
    }
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("station.sqlite"));
    for (int run = 0; run < runs; ++run) {
        if (velt::bench::BuildRun(local, address.key(), rows, velt::kRunDownload) < 0)
            return false;
    }
    const double sync = timedRun(QStringLiteral(VELT_CLI_PATH),
                                 {QStringLiteral("--archive"), url, QStringLiteral("--local-archive"), local,
                                  QStringLiteral("archive"), QStringLiteral("sync")});
    if (sync < 0)
        return false;
    const QString psql = velt::test::PostgresCluster::ProgramFolder() + QStringLiteral("/psql");
    const QString lines = dir.filePath(QStringLiteral("rows.copy"));
    const QString columns = velt::RowColumns();
    if (timedRun(psql, {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), url,
                        QStringLiteral("-c"),
                        QStringLiteral("\\copy (SELECT %1 FROM rows ORDER BY run_id, seq) TO '%2'").arg(columns, lines),
                        QStringLiteral("-c"), QStringLiteral("TRUNCATE rows"), QStringLiteral("-c"),
                        QStringLiteral("CHECKPOINT")})
        < 0)
        return false;
    const double floor = timedRun(psql, {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), url,
                                         QStringLiteral("-c"),
                                         QStringLiteral("\\copy rows (%1) FROM '%2'").arg(columns, lines)});
    if (floor < 0)
        return false;
    std::printf("  %d runs of %d readings by velt-cli archive sync: %.3f s; psql's \\copy of the same rows: %.3f s; "
                "%.2f x (goal <= 1.5 x)\n",
                runs, rows, sync, floor, sync / floor);
    return velt::bench::onFleet(cluster.url(QStringLiteral("postgres")), {QStringLiteral("DROP DATABASE %1").arg(database)});
}

}  // namespace

int main(int argc, char **argv)
{
    velt::PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int backlog = argc > 1 && arguments[1] != QLatin1String("--fleet") ? std::atoi(argv[1]) : 100000;
    const qsizetype fleetAt = arguments.indexOf(QStringLiteral("--fleet"));
    std::optional<velt::bench::Fleet> fleet;
    velt::test::PostgresCluster cluster(true);
    QString url;
    if (fleetAt > 0 && fleetAt + 2 < arguments.size()) {
        fleet = velt::bench::OpenFleet(arguments[fleetAt + 1].toInt(), arguments[fleetAt + 2].toInt());
        if (!fleet)
            return 1;
        url = fleet->url;
        std::printf("into the central archive of %s stations and %s rows a station\n", qPrintable(arguments[fleetAt + 1]),
                    qPrintable(arguments[fleetAt + 2]));
    } else {
        if (!cluster.Create() || !cluster.CreateDatabase(QStringLiteral("plant"))) {
            std::printf("PostgreSQL: %s\n", qPrintable(cluster.error()));
            return 1;
        }
        url = cluster.url(QStringLiteral("plant"));
    }
    QString error;
    const velt::ServerAddress address = *velt::ParseServerAddress(url, &error);
    auto server = ArchiveStore::OpenServer(address, &error);
    if (!server) {
        std::printf("server: %s\n", qPrintable(error));
        return 1;
    }
    // The key a forwarder looks its runs up by.
    const QString destination = address.key();
    QTemporaryDir dir;

    // A backlog after an outage, sent in batches of 1,000 rows, each one
    // server transaction.
    const QString local = dir.filePath(QStringLiteral("station.sqlite"));
    if (velt::bench::BuildRun(local, destination, backlog) < 0)
        return 1;
    auto station = ArchiveStore::Open(local, &error);
    QElapsedTimer timer;
    timer.start();
    qint64 sent = 0;
    for (;;) {
        const velt::ForwardStep step = velt::ForwardBatch(*station, *server, destination, 1000);
        if (!step.error.isEmpty()) {
            std::printf("forwarding: %s\n", qPrintable(step.error));
            return 1;
        }
        sent += step.rows;
        if (step.done)
            break;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("backlog of %d readings sent: %lld rows in %.2f s (%.0f rows/s; goal <= 3 s)\n", backlog,
                static_cast<long long>(sent), seconds, sent / seconds);
    velt::RunStart floorRun;
    floorRun.kind = velt::kRunSession;
    floorRun.station = QStringLiteral("floor");
    const double floor = copyFloor(address, server->BeginRun(floorRun), backlog);
    if (floor > 0)
        std::printf("  floor, COPY of as many rows alone into the archive's table, 1,000 a transaction: %.2f s; forwarding %.2f x the floor "
                    "(goal <= 1.5 x)\n",
                    floor, seconds / floor);

    velt::test::PostgresCluster &running = fleet ? *fleet->cluster : cluster;
    std::printf("many short runs, each round on a database of its own:\n");
    for (int round = 1; round <= 3; ++round) {
        if (!manyShortRuns(running, round, 10, 3000))
            return 1;
    }
    // What either program costs before its first row: started, connected,
    // the tables looked at.
    if (!manyShortRuns(running, 4, 1, 1))
        return 1;

    // One reading's cost on the station.
    const int readings = 500;
    const Figures alone = figuresOf(readingCosts(dir.filePath(QStringLiteral("alone.sqlite")), nullptr, readings));
    const QString forwarded = dir.filePath(QStringLiteral("forwarded.sqlite"));
    velt::ArchiveForwarder forwarder(forwarded, address);
    forwarder.start();
    const Figures withServer = figuresOf(readingCosts(forwarded, &forwarder, readings));
    QElapsedTimer drain;
    drain.start();
    const qint64 left = forwarder.Drain(30000);
    forwarder.Stop();
    std::printf("one reading on the station, %d readings (median / 95%% / worst):\n", readings);
    std::printf("  SQLite archive alone:          %.2f / %.2f / %.2f ms\n", alone.median, alone.p95, alone.worst);
    std::printf("  with the server archive:       %.2f / %.2f / %.2f ms (the send runs on its own thread)\n",
                withServer.median, withServer.p95, withServer.worst);
    std::printf("  rows still waiting after the last reading: %lld, sent within %.0f ms\n",
                static_cast<long long>(left), ms(drain.nsecsElapsed()));
    return 0;
}
