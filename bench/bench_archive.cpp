// The measurement archive at the size of years of use: 1,000 runs and 10
// million rows by default. Prints the time to append one reading (each its
// own committed, fully synced transaction), to list the runs, to open a run
// of 30,000 rows into the archive window's table and chart, and to export it
// as a workbook. The archive is built once and kept for later runs of the
// benchmark. More passes of the opening (default 3, the best counts) give a
// profiler something to see.
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/bench_archive [runs] [rows] [file] [open-passes]

#include "measure/local_time_zone.h"
#include "archive/archive_store.h"
#include "logger/logger_download.h"
#include "ui/form_archive.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <cstdio>
#include <vector>

namespace {

constexpr int kOpenedRows = 30000;

double ms(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e6; }

// Runs of equal length but the newest, which holds kOpenedRows; inserted in
// large transactions straight through SQL, as building years of use one
// commit at a time would take days.
bool build(const QString &path, int runs, qint64 rows)
{
    QString error;
    auto store = velt::ArchiveStore::Open(path, &error);
    if (!store) {
        std::printf("archive: %s\n", qPrintable(error));
        return false;
    }
    store.reset();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("build"));
    db.setDatabaseName(path);
    if (!db.open())
        return false;
    QSqlQuery query(db);
    query.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    const qint64 perRun = (rows - kOpenedRows) / std::max(1, runs - 1);
    QDateTime started = QDateTime::currentDateTimeUtc().addDays(-runs);
    QSqlQuery run(db), row(db);
    run.prepare(QStringLiteral("INSERT INTO runs (id, uuid, kind, started_utc, started_local, ended_local, ending, "
                               "port, meter_type, meter_model, host, row_count) "
                               "VALUES (?, ?, 'session', ?, ?, ?, 'stopped', 'ttyUSB0', 24, 'ВИКС/24', 'bench', ?)"));
    row.prepare(QStringLiteral("INSERT INTO rows (run_id, seq, time_label, utc, rh_word, ta_word, tg_word, "
                               "thc, wbgt, rh, ta, tg, tw, td, tr, w) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, 17.5, 17, 50, 20, 25, 14.3, 9.3, 28.3, 49.7)"));
    QElapsedTimer timer;
    timer.start();
    for (int r = 1; r <= runs; ++r) {
        const qint64 count = r == runs ? kOpenedRows : perRun;
        db.transaction();
        const QDateTime start = started.addDays(r);
        run.addBindValue(r);
        run.addBindValue(QStringLiteral("bench-%1").arg(r));
        run.addBindValue(start.toString(Qt::ISODateWithMs));
        run.addBindValue(start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        run.addBindValue(start.addSecs(3 * count).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        run.addBindValue(count);
        run.exec();
        for (qint64 seq = 1; seq <= count; ++seq) {
            const QDateTime at = start.addSecs(3 * seq);
            row.addBindValue(r);
            row.addBindValue(seq);
            row.addBindValue(at.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
            row.addBindValue(at.toString(Qt::ISODateWithMs));
            row.addBindValue(450 + static_cast<int>(seq % 50));
            row.addBindValue(215 + static_cast<int>(seq % 30));
            row.addBindValue(240 + static_cast<int>(seq % 40));
            row.exec();
        }
        db.commit();
        if (r % 100 == 0) {
            std::printf("building: %d runs, %.0f s\n", r, timer.elapsed() / 1000.0);
            std::fflush(stdout);
        }
    }
    return true;
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The floor of an append: one 4 KB write and fdatasync on a file beside
// the archive, on the same disk. Appended, each write grows the file, as a
// write-ahead log grows after the archive is opened; overwriting, the same
// blocks are written again, as the log is once it starts over. Framed, each
// appended write is SQLite's log frame instead: a 24-byte header and the
// page, so that every commit touches two blocks of the disk.
enum class FloorWrite { Appended, Framed };

// SQLite's log as the archive writes it: a header, then a frame a page.
constexpr off_t kPage = 4096, kLogHeader = 32, kFrameHeader = 24, kFrame = kFrameHeader + kPage;

struct Floors {
    std::vector<double> appended;
    std::vector<double> overwriting;
};

Floors syncedWrites(const QString &besides, int count, FloorWrite kind)
{
    const QByteArray path = (besides + QStringLiteral(".floor")).toLocal8Bit();
    Floors floors;
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0)
        return floors;
    const std::vector<char> page(kPage, 'x');
    const auto pass = [&](std::vector<double> &samples) {
        for (int i = 0; i < count; ++i) {
            QElapsedTimer timer;
            timer.start();
            const off_t frame = kLogHeader + static_cast<off_t>(i) * kFrame;
            const bool written =
                kind == FloorWrite::Framed
                    ? ::pwrite(file, page.data(), kFrameHeader, frame) == kFrameHeader
                          && ::pwrite(file, page.data(), kPage, frame + kFrameHeader) == kPage
                    : ::pwrite(file, page.data(), kPage, static_cast<off_t>(i) * kPage) == kPage;
            if (!written || ::fdatasync(file) != 0)
                return;
            samples.push_back(ms(timer));
        }
    };
    pass(floors.appended);
    pass(floors.overwriting);
    ::close(file);
    ::unlink(path.constData());
    return floors;
}

// The floor of opening a run: the same SELECT stepped through with the
// SQLite C API, every column of every row read and nothing built. Best of
// three, as the pages are then in the cache as they are for the window.
double selectFloor(const QString &path, qint64 run)
{
    sqlite3 *db = nullptr;
    double best = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        for (int pass = 0; pass < 3; ++pass) {
            QElapsedTimer timer;
            timer.start();
            sqlite3_stmt *select = nullptr;
            sqlite3_prepare_v2(db,
                               "SELECT seq, time_label, utc, rh_word, ta_word, tg_word, address, record, gap "
                               "FROM rows WHERE run_id = ? AND seq > ? ORDER BY seq LIMIT ?",
                               -1, &select, nullptr);
            sqlite3_bind_int64(select, 1, run);
            sqlite3_bind_int64(select, 2, std::numeric_limits<int>::min());
            sqlite3_bind_int64(select, 3, std::numeric_limits<int>::max());
            long long sum = 0;
            while (sqlite3_step(select) == SQLITE_ROW) {
                sum += sqlite3_column_int64(select, 0) + sqlite3_column_bytes(select, 1)
                       + (sqlite3_column_text(select, 1) != nullptr) + sqlite3_column_bytes(select, 2)
                       + (sqlite3_column_text(select, 2) != nullptr) + sqlite3_column_int64(select, 3)
                       + sqlite3_column_int64(select, 4) + sqlite3_column_int64(select, 5)
                       + sqlite3_column_int64(select, 6) + sqlite3_column_bytes(select, 7)
                       + sqlite3_column_int64(select, 8);
            }
            sqlite3_finalize(select);
            const double took = ms(timer);
            if (sum != 0 && (best < 0 || took < best))
                best = took;
        }
    }
    sqlite3_close(db);
    return best;
}

}  // namespace

int main(int argc, char **argv)
{
    velt::PinLocalTimeZone();
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 1000;
    const qint64 rows = argc > 2 ? std::atoll(argv[2]) : 10'000'000;
    const QString path = argc > 3 ? QString::fromLocal8Bit(argv[3])
                                  : QStringLiteral("/tmp/velt-bench-archive-%1-%2.sqlite").arg(runs).arg(rows);
    if (!QFile::exists(path) && !build(path, runs, rows))
        return 1;
    QSqlDatabase::removeDatabase(QStringLiteral("build"));

    QString error;
    auto store = velt::ArchiveStore::Open(path, &error);
    if (!store) {
        std::printf("archive: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("archive: %d runs, %lld rows, %.0f MB\n", runs, static_cast<long long>(rows),
                QFile(path).size() / 1e6);

    // Readings from the archive's opening on: the first ones grow the
    // write-ahead log, the later ones, after a checkpoint, write into the
    // log's blocks again, as a station does for most of its day.
    constexpr int kFirstReadings = 100, kLaterReadings = 300, kReadings = 2000;
    velt::RunStart start;
    start.kind = velt::kRunSession;
    const qint64 run = store->BeginRun(start);
    std::vector<double> appends;
    for (int seq = 1; seq <= kReadings; ++seq) {
        QElapsedTimer timer;
        timer.start();
        store->AppendReading(run, seq, QStringLiteral("12:00:00"), QDateTime::currentDateTimeUtc(), 450, 215, 240);
        appends.push_back(ms(timer));
    }
    // The log holds fewer frames than readings once it has started over.
    const bool logReused = QFileInfo(path + QStringLiteral("-wal")).size() < kReadings * kFrame;
    store->DeleteRun(run);
    const std::vector<double> first(appends.begin(), appends.begin() + kFirstReadings);
    const std::vector<double> later(appends.end() - kLaterReadings, appends.end());
    const Floors writes = syncedWrites(path, kLaterReadings, FloorWrite::Appended);
    const Floors frames = syncedWrites(path, kLaterReadings, FloorWrite::Framed);
    double total = 0;
    for (double took : appends)
        total += took;
    std::printf("append one reading (committed, synced), %d readings: mean %.2f ms, worst %.2f ms\n", kReadings,
                total / kReadings, *std::max_element(appends.begin(), appends.end()));
    if (writes.appended.empty() || writes.overwriting.empty()) {
        std::printf("  no floor: the file beside the archive could not be written\n");
    } else {
        std::printf("  the first %d after opening (the log growing): median %.2f ms; floor, one 4 KB write appended "
                    "and fdatasync on the same disk: %.2f ms; %.2f x the floor (goal <= 1.5 x)\n",
                    kFirstReadings, median(first), median(writes.appended), median(first) / median(writes.appended));
        std::printf("  the last %d (%s): median %.2f ms; floor, one 4 KB write over a block "
                    "and fdatasync: %.2f ms; %.2f x the floor (goal <= 1.5 x)\n",
                    kLaterReadings, logReused ? "the log written over again" : "the log STILL GROWING", median(later), median(writes.overwriting),
                    median(later) / median(writes.overwriting));
    }
    if (!writes.appended.empty() && !frames.appended.empty())
        std::printf("  the appended write as a frame of SQLite's log (24-byte header, then the page): median %.2f ms, "
                    "%.2f x the floor\n",
                    median(frames.appended), median(frames.appended) / median(writes.appended));

    QElapsedTimer timer;
    timer.start();
    const QList<velt::RunSummary> listed = store->ListRuns();
    std::printf("list the runs: %.1f ms for %lld runs\n", ms(timer), static_cast<long long>(listed.size()));

    velt::TFArchive window(path);
    window.Reload();
    // The window's first opening pays for the pages' first reading from the
    // disk; the floor reads them warm, so the window is timed warm too.
    window.OpenRun(0);
    std::vector<double> opens;
    const int passes = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    for (int pass = 0; pass < passes; ++pass) {
        timer.restart();
        window.OpenRun(0);
        opens.push_back(ms(timer));
    }
    const double open = *std::min_element(opens.begin(), opens.end());
    std::printf("open a run of %d rows into the table and chart: %.0f ms (goal <= 60 ms)\n", listed.value(0).rows, open);
    const double floor = selectFloor(path, listed.value(0).id);
    if (floor > 0)
        std::printf("  floor, the same SELECT stepped through with the SQLite C API: %.1f ms; the window %.1f x the floor "
                    "(goal <= 2 x)\n",
                    floor, open / floor);

    QTemporaryDir dir;
    timer.restart();
    const bool exported = window.ExportRun(dir.filePath("run.xlsx"));
    std::printf("export it as a workbook: %.0f ms%s\n", ms(timer), exported ? "" : "  [FAILED]");
    return exported ? 0 : 1;
}
