// The measurement archive at the size of years of use: 1,000 runs and 10
// million rows by default. Prints the time to append one reading (each its
// own committed, fully synced transaction), to list the runs, to open a run
// of 30,000 rows into the archive window's table, chart and assessment (a
// category of work chosen), and to export it
// as a workbook. The archive is built once and kept for later runs of the
// benchmark. More passes of the opening (default 5, the best counts) give a
// profiler something to see.
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/bench_archive [runs] [rows] [file] [open-passes]

#include "measure/local_time_zone.h"
#include "tests/support/archive_rows.h"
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
#include <sched.h>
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

// The floor of an append: one 4 KB write over a block already in place and
// fdatasync, on a file beside the archive, on the same disk, as the
// archive writes its log: from its first reading on, over the blocks the
// log was given when the run began. This disk's sync takes 0.09 ms at one
// moment and 0.11 ms a little later, so each floor write is taken right
// after a reading and sees the disk as the reading did.
constexpr off_t kPage = 4096, kFrame = 24 + kPage;

class FloorFile
{
public:
    // blocks written and synced, for the floor to write over.
    FloorFile(const QString &path, int blocks)
        : path_(path.toLocal8Bit()), file_(::open(path_.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600)),
          page_(kPage, 'x'), blocks_(blocks)
    {
        for (off_t block = 0; file_ >= 0 && block < blocks_; ++block)
            ::pwrite(file_, page_.data(), kPage, block * kPage);
        if (file_ >= 0)
            ::fdatasync(file_);
    }
    ~FloorFile()
    {
        if (file_ >= 0) {
            ::close(file_);
            ::unlink(path_.constData());
        }
    }
    FloorFile(const FloorFile &) = delete;
    FloorFile &operator=(const FloorFile &) = delete;

    // The milliseconds the write and its sync took, or a negative number
    // when the file could not be written.
    double Overwrite()
    {
        const off_t block = written_++ % blocks_;
        QElapsedTimer timer;
        timer.start();
        return file_ >= 0 && ::pwrite(file_, page_.data(), kPage, block * kPage) == kPage && ::fdatasync(file_) == 0
                   ? ms(timer)
                   : -1;
    }

private:
    QByteArray path_;
    int file_;
    std::vector<char> page_;
    off_t blocks_, written_ = 0;
};

// The floor's pass on one processor, the next one each pass: a virtual
// machine's processors need not be equal (this one's second steps at half
// the first's pace), and the floor is the best the library does on any of
// them. The window runs where the system puts it, as for a user.
template <class Floor>
double floorOnProcessor(Floor &floor, int pass)
{
    cpu_set_t all;
    if (sched_getaffinity(0, sizeof all, &all) != 0)
        return floor.Pass();
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
            processors.push_back(cpu);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processors[static_cast<std::size_t>(pass) % processors.size()], &one);
    sched_setaffinity(0, sizeof one, &one);
    const double took = floor.Pass();
    sched_setaffinity(0, sizeof all, &all);
    return took;
}

// The floor of opening a run: the same SELECT stepped through with the
// SQLite C API on a connection of its own, every column of every row read
// and nothing built. The connection is opened without SQLite's own mutex,
// as Qt's driver opens the program's: with it, every step and every column
// read would take and give back a lock, a quarter more time the program
// does not spend. Timed in turn with the window's openings, so that the
// pages are in the cache for both and a change in the machine's pace
// falls on both alike.
class SelectFloor {
public:
    SelectFloor(const QString &path, qint64 run) : run_(run)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~SelectFloor() { sqlite3_close(db_); }

    // Milliseconds; negative when the rows could not be read.
    double Pass()
    {
        if (!db_)
            return -1;
        QElapsedTimer timer;
        timer.start();
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db_,
                           "SELECT seq, time_label, utc, rh_word, ta_word, tg_word, address, record, gap "
                           "FROM rows WHERE run_id = ? AND seq > ? ORDER BY seq LIMIT ?",
                           -1, &select, nullptr);
        sqlite3_bind_int64(select, 1, run_);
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
        return sum != 0 ? took : -1;
    }

private:
    sqlite3 *db_ = nullptr;
    qint64 run_;
};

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

    // Readings from the archive's opening on: the first ones into the log's
    // blocks given to it when the run began, the later ones into the same
    // blocks again once a checkpoint has started the log over, as a station
    // does for most of its day.
    constexpr int kFirstReadings = 100, kLaterReadings = 300, kReadings = 2000;
    velt::RunStart start;
    start.kind = velt::kRunSession;
    QElapsedTimer began;
    began.start();
    const qint64 run = store->BeginRun(start);
    const double beginning = ms(began);
    const QString log = path + QStringLiteral("-wal");
    const qint64 reservedLog = QFileInfo(log).size();
    std::printf("begin a run, its log given %.1f MB: %.1f ms\n", reservedLog / 1e6, beginning);
    qint64 firstLog = 0;
    std::vector<double> appends, firstFloor, laterFloor;
    {
        FloorFile floor(path + QStringLiteral(".floor"), kFirstReadings);
        for (int seq = 1; seq <= kReadings; ++seq) {
            QElapsedTimer timer;
            timer.start();
            velt::test::AppendReading(*store, run, seq, QStringLiteral("12:00:00"), QDateTime::currentDateTimeUtc(), 450, 215, 240);
            appends.push_back(ms(timer));
            if (seq <= kFirstReadings)
                firstFloor.push_back(floor.Overwrite());
            else if (seq > kReadings - kLaterReadings)
                laterFloor.push_back(floor.Overwrite());
            if (seq == kFirstReadings)
                firstLog = QFileInfo(log).size();
        }
    }
    // The log holds fewer frames than readings once it has started over.
    const bool logReused = QFileInfo(log).size() < kReadings * kFrame;
    store->DeleteRun(run);
    const std::vector<double> first(appends.begin(), appends.begin() + kFirstReadings);
    const std::vector<double> later(appends.end() - kLaterReadings, appends.end());
    const auto failed = [](const std::vector<double> &writes) {
        return std::any_of(writes.begin(), writes.end(), [](double took) { return took < 0; });
    };
    double total = 0;
    for (double took : appends)
        total += took;
    std::printf("append one reading (committed, synced), %d readings: mean %.2f ms, worst %.2f ms\n", kReadings,
                total / kReadings, *std::max_element(appends.begin(), appends.end()));
    if (failed(firstFloor) || failed(laterFloor)) {
        std::printf("  no floor: the file beside the archive could not be written\n");
    } else {
        std::printf("  the first %d after opening (%s): median %.2f ms; floor, one 4 KB write over a block and "
                    "fdatasync on the same disk after each: %.2f ms; %.2f x the floor (goal <= 1.5 x)\n",
                    kFirstReadings,
                    firstLog == reservedLog ? "the log written into the blocks it was given" : "the log GROWING",
                    median(first), median(firstFloor), median(first) / median(firstFloor));
        std::printf("  the last %d (%s): median %.2f ms; floor, the same after each: %.2f ms; %.2f x the floor "
                    "(goal <= 1.5 x)\n",
                    kLaterReadings, logReused ? "the log written over again" : "the log STILL GROWING", median(later),
                    median(laterFloor), median(later) / median(laterFloor));
    }

    QElapsedTimer timer;
    timer.start();
    const QList<velt::RunSummary> listed = store->ListRuns();
    std::printf("list the runs: %.1f ms for %lld runs\n", ms(timer), static_cast<long long>(listed.size()));

    velt::TFArchive window(path);
    // A category of work chosen, as by whoever judges the runs they open:
    // the assessment beside the table is then made as well.
    window.workCategory = [] { return velt::WorkCategory::IIa; };
    window.Reload();
    // The window's first opening pays for the pages' first reading from the
    // disk; the floor reads them warm, so the window is timed warm too.
    window.OpenRun(0);
    SelectFloor floorSelect(path, listed.value(0).id);
    std::vector<double> opens, floors;
    const int passes = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    for (int pass = 0; pass < passes; ++pass) {
        timer.restart();
        window.OpenRun(0);
        opens.push_back(ms(timer));
        floors.push_back(floorOnProcessor(floorSelect, pass));
    }
    const double open = *std::min_element(opens.begin(), opens.end());
    const double floor = *std::min_element(floors.begin(), floors.end());
    std::printf("open a run of %d rows into the table, chart and assessment: %.0f ms (goal <= 60 ms)\n",
                listed.value(0).rows, open);
    if (floor > 0)
        std::printf("  floor, the same SELECT stepped through with the SQLite C API: %.1f ms; the window %.2f x the floor "
                    "(goal <= 1.5 x; the best of %d passes each, taken in turn, the floor's on each processor in turn)\n",
                    floor, open / floor, passes);

    QTemporaryDir dir;
    timer.restart();
    const bool exported = window.ExportRun(dir.filePath("run.xlsx"));
    std::printf("export it as a workbook: %.0f ms%s\n", ms(timer), exported ? "" : "  [FAILED]");
    return exported ? 0 : 1;
}
