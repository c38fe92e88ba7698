/*
 * Makes a run in a station's SQLite archive through ArchiveStore, then fills in its rows with
 * plain SQL. The store is released before the raw connection opens, and reopened only to end a
 * download, so only one of them holds the file at a time. Returns the run's id, or -1 when
 * opening, an insert or ending fails.
 */
#pragma once

// A run written straight into a station's archive for the benchmarks.

#include "archive/archive_store.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace velt::bench {

// A run of `rows` readings owed to destination, written straight
// through SQL in one transaction: a backlog of days, built in seconds. A
// logger's run is ended as a download ends it.
inline qint64 BuildRun(const QString &path, const QString &destination, int rows, const QString &kind = velt::kRunSession)
{
    QString error;
    auto store = velt::ArchiveStore::Open(path, &error);
    if (!store) {
        std::printf("archive: %s\n", qPrintable(error));
        return -1;
    }
    velt::RunStart start;
    start.kind = kind;
    start.port = QStringLiteral("/dev/ttyUSB0");
    start.meterType = 24;
    start.station = QStringLiteral("bench");
    start.forwardTo = destination;
    const qint64 run = store->BeginRun(start);
    // Releases the store before the raw connection opens the same file.
    store.reset();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("build"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery row(db);
        // One transaction, so all the inserts are committed together at the end.
        db.transaction();
        row.prepare(QStringLiteral("INSERT INTO rows (run_id, seq, time_label, utc, rh_word, ta_word, tg_word, gap, "
                                   "thc, wbgt, rh, ta, tg, tw, td, tr, w) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, 0, 17.5, 17, 50, 20, 25, 14.3, 9.3, 28.3, 49.7)"));
        // Readings three seconds apart that end at now: seq = rows falls on the current time, so
        // 1,200 rows cover the last hour.
        const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-3LL * rows);
        for (int seq = 1; seq <= rows; ++seq) {
            const QDateTime at = first.addSecs(3LL * seq);
            row.addBindValue(run);
            row.addBindValue(seq);
            // The label is local time, while utc holds ISO time with milliseconds.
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
        // row_count is set by hand, since the rows were inserted around the store.
        count.exec(QStringLiteral("UPDATE runs SET row_count = %1 WHERE id = %2").arg(rows).arg(run));
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("build"));
    // Only a download run is ended as Complete; a session run is left open.
    if (kind == velt::kRunDownload) {
        store = velt::ArchiveStore::Open(path, &error);
        if (!store || !store->EndRun(run, velt::RunEnding::Complete)) {
            std::printf("ending: %s\n", qPrintable(store ? store->lastError() : error));
            return -1;
        }
    }
    return run;
}

}  // namespace velt::bench
