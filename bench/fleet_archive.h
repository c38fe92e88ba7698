/*
 * Builds a benchmark plant archive in a PostgreSQL cluster of its own, or finds one built earlier.
 * OpenFleet creates or reopens the cluster in a folder named by the station and row counts. It
 * then checks whether a finished "fleet" database is there, and if not, builds one under another
 * name with buildFleet and renames it into place. buildFleet sends each run through
 * ArchiveStore::Receive, as stations do, then reports every station and vacuums. onFleet runs
 * administrative SQL over a connection name of its own.
 */
#pragma once

// A plant's central archive for the benchmarks: STATIONS stations, each
// with five sessions one after another over two years, the newest still
// recording, ROWS rows a station in all, sent as stations send them (the
// server's own receiving, a COPY a run) into the archive partitioned by
// month. Kept in /var/tmp/velt-bench-fleet-STATIONSxROWS and used again by
// the next benchmark: a hundred million rows take a while to build once.

#include "archive/archive_store.h"
#include "tests/support/postgres_cluster.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cstdio>
#include <memory>

namespace velt::bench {

// Owns the cluster for as long as the Fleet lives; url names its "fleet" database.
struct Fleet {
    std::unique_ptr<velt::test::PostgresCluster> cluster;
    QString url;
    bool built = false;  // now rather than found
    double buildSeconds = 0;
};

// Runs the statements in order on one connection; once the open or any statement fails, the rest
// are skipped, the failing statement's first 60 characters are printed, and false is returned.
inline bool onFleet(const QString &url, const QStringList &statements)
{
    QString error;
    const velt::ServerAddress address = *velt::ParseServerAddress(url, &error);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("fleet-admin"));
        velt::ApplyServerAddress(db, address);
        ok = db.open();
        for (const QString &statement : statements) {
            QSqlQuery query(db);
            if (ok && !query.exec(statement)) {
                std::printf("fleet: %s: %s\n", qPrintable(statement.left(60)), qPrintable(query.lastError().text()));
                ok = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fleet-admin"));
    return ok;
}

// A reading every ten minutes; run r of five begins r × 146 days after
// the first, two years ago.
inline bool buildFleet(const QString &url, int stations, int rowsPerStation)
{
    QString error;
    const velt::ServerAddress address = *velt::ParseServerAddress(url, &error);
    std::unique_ptr<velt::ArchiveStore> server = velt::ArchiveStore::OpenServer(address, &error);
    if (!server) {
        std::printf("fleet: %s\n", qPrintable(error));
        return false;
    }
    constexpr int kRuns = 5;
    constexpr qint64 kStep = 600;
    // Integer division spreads the station's rows over five runs; for example, 100000 gives 20000
    // a run, and any remainder left by a count not divisible by five is not written.
    const int rowsPerRun = rowsPerStation / kRuns;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Places the first run so that the newest, starting 4 × 146 days later, ends its rowsPerRun
    // ten-minute readings s seconds after now; with 20000 rows a run, that is 584 days plus
    // 12,000,000 s back.
    const QDateTime first = now.addSecs(-qint64(kRuns - 1) * 146 * 86400 - rowsPerRun * kStep);
    QElapsedTimer progress;
    progress.start();
    for (int s = 1; s <= stations; ++s) {
        for (int r = 0; r < kRuns; ++r) {
            velt::RunSummary run;
            run.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            run.kind = velt::kRunSession;
            // The extra s seconds give each station's runs a start instant of their own.
            run.startedUtc = first.addSecs(qint64(r) * 146 * 86400 + s);
            run.startedLocal = run.startedUtc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            run.port = QStringLiteral("/dev/ttyUSB0");
            run.meterType = 24;
            run.meterModel = QStringLiteral("ВИКС/24");
            run.host = QStringLiteral("host-%1").arg(s);
            run.station = QStringLiteral("цех-%1").arg(s);
            run.settings = QStringLiteral("interval=600; category=IIа");
            // The newest still recording, up to now.
            const bool newest = r == kRuns - 1;
            if (!newest)
                run.ending = QStringLiteral("stopped");
            QList<velt::ArchivedRow> rows;
            rows.reserve(rowsPerRun);
            // Reading words cycle with seq: RH 450–499, ta 280–309, tg 320–359.
            for (int seq = 1; seq <= rowsPerRun; ++seq) {
                const QDateTime at = run.startedUtc.addSecs(kStep * seq);
                velt::ArchivedRow row = velt::ArchivedRow::Reading(
                    at.toString(QStringLiteral("HH:mm:ss")), at, static_cast<std::uint16_t>(450 + seq % 50),
                    static_cast<std::uint16_t>(280 + seq % 30), static_cast<std::uint16_t>(320 + seq % 40));
                row.seq = seq;
                rows << row;
            }
            // One Receive call for each run, so a run arrives in one batch; any failure stops the
            // build.
            if (!server->Receive(run, rows)) {
                std::printf("fleet: %s\n", qPrintable(server->lastError()));
                return false;
            }
        }
        // Progress is shown every 50 stations and at the last one.
        if (s % 50 == 0 || s == stations) {
            std::printf("  %d of %d stations, %.0f s\n", s, stations, progress.nsecsElapsed() / 1e9);
            std::fflush(stdout);
        }
    }
    // Each station is reported once, after all its runs are in, with 0 and the build's own now.
    for (int s = 1; s <= stations; ++s)
        server->ReportStation(QStringLiteral("цех-%1").arg(s), 0, now);
    // The store is closed before VACUUM ANALYZE runs on a connection of its own, refreshing
    // statistics after the bulk load.
    server.reset();
    return onFleet(url, {QStringLiteral("VACUUM ANALYZE")});
}

inline std::optional<Fleet> OpenFleet(int stations, int rowsPerStation)
{
    Fleet fleet;
    const QString folder = QStringLiteral("/var/tmp/velt-bench-fleet-%1x%2").arg(stations).arg(rowsPerStation);
    fleet.cluster = std::make_unique<velt::test::PostgresCluster>(folder);
    // Read before Create, so it tells whether the folder already held a cluster.
    const bool existed = fleet.cluster->Existed();
    if (!fleet.cluster->Create()) {
        std::printf("PostgreSQL: %s\n", qPrintable(fleet.cluster->error()));
        return std::nullopt;
    }
    fleet.url = fleet.cluster->url(QStringLiteral("fleet"));
    // Built whole or not at all: a build cut short leaves no database.
    const bool whole = existed && onFleet(fleet.url, {QStringLiteral("SELECT 1 FROM archive_schema")});
    if (whole)
        return fleet;
    std::printf("building %d stations × %d rows in %s…\n", stations, rowsPerStation, qPrintable(folder));
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    // When fleet_building cannot be created, for instance because an interrupted build left it, it
    // is dropped and created again from the postgres database.
    if (!fleet.cluster->CreateDatabase(QStringLiteral("fleet_building")))
        onFleet(fleet.cluster->url(QStringLiteral("postgres")), {QStringLiteral("DROP DATABASE IF EXISTS fleet_building"),
                                                                 QStringLiteral("CREATE DATABASE fleet_building")});
    const QString building = fleet.cluster->url(QStringLiteral("fleet_building"));
    // A build that fails is never renamed, so "fleet" is only ever a whole archive; dropping
    // "fleet" first clears one that failed the probe.
    if (!buildFleet(building, stations, rowsPerStation)
        || !onFleet(fleet.cluster->url(QStringLiteral("postgres")), {QStringLiteral("DROP DATABASE IF EXISTS fleet"),
                                                                     QStringLiteral("ALTER DATABASE fleet_building RENAME TO fleet")}))
        return std::nullopt;
    fleet.built = true;
    fleet.buildSeconds = timer.nsecsElapsed() / 1e9;
    std::printf("built in %.0f s\n", fleet.buildSeconds);
    return fleet;
}

}  // namespace velt::bench
