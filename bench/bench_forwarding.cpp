// Store and forward to the central archive on a PostgreSQL server started
// for the run (fsync on, as a real server): the time to send a backlog of
// 100,000 readings after an outage, and what one reading costs the station
// with a server archive against the SQLite archive alone.
//
//   bench_forwarding [BACKLOG_ROWS]

#include "measure/local_time_zone.h"
#include "archive/archive_forwarder.h"
#include "archive/archive_store.h"
#include "archive/postgres_copy.h"
#include "tests/support/archive_rows.h"
#include "tests/support/postgres_cluster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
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

// A session of `rows` readings owed to destination, written straight
// through SQL in one transaction: a backlog of days, built in seconds.
qint64 buildBacklog(const QString &path, const QString &destination, int rows)
{
    QString error;
    auto store = ArchiveStore::Open(path, &error);
    if (!store) {
        std::printf("archive: %s\n", qPrintable(error));
        return -1;
    }
    velt::RunStart start;
    start.kind = velt::kRunSession;
    start.port = QStringLiteral("/dev/ttyUSB0");
    start.meterType = 24;
    start.station = QStringLiteral("bench");
    start.forwardTo = destination;
    const qint64 run = store->BeginRun(start);
    store.reset();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("build"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery row(db);
        db.transaction();
        row.prepare(QStringLiteral("INSERT INTO rows (run_id, seq, time_label, utc, rh_word, ta_word, tg_word, gap, "
                                   "thc, wbgt, rh, ta, tg, tw, td, tr, w) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, 0, 17.5, 17, 50, 20, 25, 14.3, 9.3, 28.3, 49.7)"));
        const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-3LL * rows);
        for (int seq = 1; seq <= rows; ++seq) {
            const QDateTime at = first.addSecs(3LL * seq);
            row.addBindValue(run);
            row.addBindValue(seq);
            row.addBindValue(at.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
            row.addBindValue(at.toString(Qt::ISODateWithMs));
            row.addBindValue(450 + seq % 50);
            row.addBindValue(215 + seq % 30);
            row.addBindValue(240 + seq % 40);
            if (!row.exec()) {
                std::printf("backlog: %s\n", qPrintable(row.lastError().text()));
                return -1;
            }
        }
        QSqlQuery count(db);
        count.exec(QStringLiteral("UPDATE runs SET row_count = %1 WHERE id = %2").arg(rows).arg(run));
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("build"));
    return run;
}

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

}  // namespace

int main(int argc, char **argv)
{
    velt::PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    const int backlog = argc > 1 ? std::atoi(argv[1]) : 100000;
    velt::test::PostgresCluster cluster(true);
    if (!cluster.Create() || !cluster.CreateDatabase(QStringLiteral("plant"))) {
        std::printf("PostgreSQL: %s\n", qPrintable(cluster.error()));
        return 1;
    }
    QString error;
    const velt::ServerAddress address = *velt::ParseServerAddress(cluster.url(QStringLiteral("plant")), &error);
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
    if (buildBacklog(local, destination, backlog) < 0)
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
