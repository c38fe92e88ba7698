// A day of monitoring at the 3 s interval, without the waiting. The live
// page is handed a day of readings: showing one and repainting the six
// charts may not cost more late in the day than early, and memory may grow
// by the readings kept and by nothing else. A few thousand real read cycles
// against the simulated meter keep the line's discipline. The whole day of
// real cycles (28,800, some minutes under the sanitizers) runs with the
// label full-day, beside the benchmarks. The sanitizer build reports any
// leak when the test ends; the figures are printed.

#include "tests/support/program.h"
#include "tests/support/test_shard.h"
#include "ui/chart_view.h"
#include "ui/live_page.h"
#include "ui/string_grid.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTabWidget>
#include <QTimer>
#include <QTest>
#include <QTime>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <unistd.h>

// Under AddressSanitizer the heap is the sanitizer's: GCC says so with
// __SANITIZE_ADDRESS__, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VELT_HEAP_OF_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELT_HEAP_OF_ASAN 1
#endif
#endif

#if defined(VELT_HEAP_OF_ASAN)
// From the sanitizer runtime's allocator interface (its header is not
// shipped with every compiler package).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr int kDay = 28800;
constexpr int kWarmUp = 1000;
// Real read cycles in the default run: enough for every kind of dialogue to
// meet the busy machine's stalls many times.
constexpr int kSomeCycles = 3000;
// Showing a reading late in the day may cost this many times what it cost
// early, plus the absolute slack below, before it counts as growing with the
// day (which would be 28 times).
constexpr double kMostCostRatio = 3.0;
constexpr double kCostSlackUs = 2000;
// A read cycle takes milliseconds; this bound only catches one that never
// ends.
constexpr int kCycleBoundMs = 30000;
// A reading the meter did not answer in time is the line's 2 s silence limit
// at work on a starved machine, as in a real session; it is read again, and
// counted. More than this many is a fault.
constexpr int kMostUnanswered = 50;

// The processor time this thread has taken, in nanoseconds: the display's
// cost as its own work, not stretched by the neighbours a busy machine
// runs between its steps (ctest runs several tests side by side).
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Bytes handed out by the heap and not yet given back.
long heapInUse()
{
#if defined(VELT_HEAP_OF_ASAN)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<long>(mallinfo2().uordblks);
#endif
}

long residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLong() * sysconf(_SC_PAGESIZE);
}

}  // namespace

class TestLongRun : public QObject {
    Q_OBJECT
private slots:
    // Each function in one of the shards ctest runs side by side.
    void init()
    {
        if (!velt::test::InThisShard(QTest::currentTestFunction()))
            QSKIP("run by another shard");
    }
    void aDayShownOnTheLivePage();
    void theLineKeepsItsDisciplineOverThousandsOfCycles();
    void aDayOfRealCycles();

private:
    void realCycles(int count);
};

namespace {

// One reading shown and the six charts repainted at once, in microseconds:
// the median of several, so that one stall of a busy machine does not count.
double displayCost(velt::TFMain &m)
{
    QList<double> costs;
    for (int i = 0; i < 7; ++i) {
        const qint64 start = threadCpuNs();
        const velt::MeasurementRecord record = velt::MakeRecord("12:00:00", 450, 215, 240, velt::TgShown::Measured);
        m.TabSheet1->ShowRecord(record, [](velt::AlarmQuantity) {});
        m.TabSheet1->SlideWindows(m.ChartWindow);
        for (velt::ChartView *chart : m.TabSheet1->charts())
            chart->replot(QCustomPlot::rpImmediateRefresh);
        costs << (threadCpuNs() - start) / 1000.0;
    }
    std::sort(costs.begin(), costs.end());
    return costs[costs.size() / 2];
}

void showWindow(velt::TFMain &m)
{
    m.PageControl->setCurrentIndex(0);
    m.resize(1200, 650);
    m.show();
}

// What the readings after the warm-up leave behind: the heap's and the
// resident size's growth a reading, and the cost of showing one early and
// late. Begun after the warm-up; ended, and printed, after the readings.
struct DayGrowth {
    velt::TFMain &m;
    double earlyCost = displayCost(m);
    long heapBefore = heapInUse();
    long residentBefore = residentBytes();
    double heapPerReading = 0;
    double lateCost = 0;

    void end(int readings, int earlyPoints, int latePoints)
    {
        heapPerReading = double(heapInUse() - heapBefore) / readings;
        const double residentPerReading = double(residentBytes() - residentBefore) / readings;
        lateCost = displayCost(m);
        std::printf("long run: heap +%.0f bytes a reading (%.1f a chart point), resident +%.0f bytes a reading\n",
                    heapPerReading, heapPerReading / 9, residentPerReading);
        std::printf("long run: one reading shown and six charts repainted: %.0f us at %d points, %.0f us at %d\n",
                    earlyCost, earlyPoints, lateCost, latePoints);
    }
};

// Whether the live table and the charts hold every reading (and the 14 the
// display cost showed) and the heap kept under two kilobytes a reading:
// nine chart points, their shared labels and a table row of ten texts.
// Empty when so.
QString keptProblem(velt::TFMain &m, int readings, double heapPerReading)
{
    const int shownByHand = 2 * 7;
    const velt::SeriesRef &ta = m.TabSheet1->Series13;
    if (m.StringGridD->RowCount() != readings + shownByHand + 2 || ta.chart->Count(ta.index) != readings + shownByHand)
        return QStringLiteral("%1 table rows and %2 chart points for %3 readings")
            .arg(m.StringGridD->RowCount())
            .arg(ta.chart->Count(ta.index))
            .arg(readings + shownByHand);
    if (heapPerReading >= 2048)
        return QStringLiteral("the heap grew %1 bytes a reading").arg(heapPerReading);
    return {};
}

}  // namespace

void TestLongRun::aDayShownOnTheLivePage()
{
    velt::test::Program p;
    velt::TFMain &m = *p.FMain;
    showWindow(m);
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // The readings as the session shows them, their values drifting.
    auto show = [&m](int i) {
        const QString time = QTime(0, 0).addSecs(3 * i).toString(QStringLiteral("HH:mm:ss"));
        const velt::MeasurementRecord record = velt::MakeRecord(time, static_cast<std::uint16_t>(400 + i % 200),
                                                                static_cast<std::uint16_t>(200 + i % 50),
                                                                static_cast<std::uint16_t>(230 + i % 70),
                                                                velt::TgShown::Measured);
        m.TabSheet1->ShowRecord(record, [](velt::AlarmQuantity) {});
        m.TabSheet1->SlideWindows(m.ChartWindow);
        // The window's own repaints come between readings, as in a session.
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    };
    for (int i = 0; i < kWarmUp; ++i)
        show(i);
    DayGrowth growth{m};
    // Taking a reading in may not cost more late in the day than early
    // either: the same number of readings timed after the warm-up and at the
    // end of the day.
    constexpr int kBlock = 1000;
    QElapsedTimer timer;
    timer.start();
    qint64 blockStart = threadCpuNs();
    double earlyBlockMs = 0;
    for (int i = kWarmUp; i < kDay; ++i) {
        if (i == kWarmUp + kBlock)
            earlyBlockMs = (threadCpuNs() - blockStart) / 1e6;
        if (i == kDay - kBlock)
            blockStart = threadCpuNs();
        show(i);
    }
    const double lateBlockMs = (threadCpuNs() - blockStart) / 1e6;
    std::printf("long run: a day of readings shown in %.1f s\n", timer.elapsed() / 1000.0);
    growth.end(kDay - kWarmUp, kWarmUp, kDay);
    std::printf("long run: %d readings taken in: %.0f ms of processor time after %d, %.0f ms at the end of the day\n", kBlock,
                earlyBlockMs, kWarmUp, lateBlockMs);

    const QString kept = keptProblem(m, kDay, growth.heapPerReading);
    QVERIFY2(kept.isEmpty(), qPrintable(kept));
    // The charts show a window of the newest points: their cost may not grow
    // with the points behind it.
    QVERIFY2(lateBlockMs <= kMostCostRatio * earlyBlockMs + kCostSlackUs / 1000 * kBlock,
             qPrintable(QStringLiteral("%1 readings took %2 ms at the end of the day against %3 ms early")
                            .arg(kBlock).arg(lateBlockMs).arg(earlyBlockMs)));
    QVERIFY2(growth.lateCost <= kMostCostRatio * growth.earlyCost + kCostSlackUs,
             qPrintable(QStringLiteral("%1 us at %2 points against %3 us at %4")
                            .arg(growth.lateCost)
                            .arg(kDay)
                            .arg(growth.earlyCost)
                            .arg(kWarmUp)));
}

void TestLongRun::theLineKeepsItsDisciplineOverThousandsOfCycles() { realCycles(kSomeCycles); }

void TestLongRun::aDayOfRealCycles()
{
    if (qEnvironmentVariable("VELT_LONG_RUN") != QLatin1String("day"))
        QSKIP("the day of real cycles runs with VELT_LONG_RUN=day (ctest -L full-day)");
    realCycles(kDay);
}

void TestLongRun::realCycles(int count)
{
    velt::test::Program p;
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    showWindow(m);
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // One cycle: the reading asked for, then the window's events until its
    // row is in and the charts have been repainted, or the exchange has
    // ended without one, or the bound has passed.
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&m.StringGridD->grid(), &QAbstractItemModel::rowsInserted, &loop, &QEventLoop::quit);
    connect(&m.link(), &velt::LinkThread::busyChanged, &loop, [&loop](bool busy) {
        if (!busy)
            loop.quit();
    });
    int unanswered = 0;
    QString failure;
    auto cycle = [&]() -> bool {
        for (;;) {
            const int rows = m.StringGridD->RowCount();
            m.ReadMeasurement();
            bound.start(kCycleBoundMs);
            loop.exec();
            const bool timedOut = !bound.isActive();
            bound.stop();
            QCoreApplication::processEvents();
            if (m.StringGridD->RowCount() > rows)
                return true;
            if (timedOut) {
                failure = QStringLiteral("a read cycle's row did not come within %1 s; status: %2")
                              .arg(kCycleBoundMs / 1000)
                              .arg(p.status());
                return false;
            }
            if (++unanswered > kMostUnanswered) {
                failure = QStringLiteral("%1 readings unanswered; status: %2").arg(unanswered).arg(p.status());
                return false;
            }
            std::printf("long run: a reading unanswered (%d so far): %s\n", unanswered, qPrintable(p.status()));
            std::fflush(stdout);
        }
    };
    const int warmUp = std::min(kWarmUp, count / 3);
    for (int i = 0; i < warmUp; ++i)
        QVERIFY2(cycle(), qPrintable(failure));
    DayGrowth growth{m};
    QElapsedTimer timer;
    timer.start();
    for (int i = warmUp; i < count; ++i) {
        QVERIFY2(cycle(), qPrintable(QStringLiteral("cycle %1: ").arg(i + 1) + failure));
        if ((i + 1) % 7200 == 0) {
            std::printf("long run: %d cycles, %.0f s\n", i + 1, timer.elapsed() / 1000.0);
            std::fflush(stdout);
        }
    }
    const double seconds = timer.elapsed() / 1000.0;
    const int readings = count - warmUp;
    std::printf("long run: %d read cycles in %.0f s (%.2f ms a cycle), %d readings read again\n", count, seconds,
                seconds * 1000 / readings, unanswered);
    growth.end(readings, warmUp, count);

    const QString kept = keptProblem(m, count, growth.heapPerReading);
    QVERIFY2(kept.isEmpty(), qPrintable(kept));
    // A reading the host gave up on under load leaves the meter waiting
    // inside its dialogue; nothing else may break the line's discipline.
    QStringList unexplained;
    int abandoned = 0;
    for (const std::string &violation : p.meter->violations()) {
        if (violation == "the host stopped answering inside a dialogue")
            ++abandoned;
        else
            unexplained << QString::fromStdString(violation);
    }
    QVERIFY2(unexplained.isEmpty(), qPrintable(unexplained.join("; ")));
    QVERIFY2(abandoned <= unanswered,
             qPrintable(QStringLiteral("%1 dialogues abandoned, %2 readings read again").arg(abandoned).arg(unanswered)));
}

QTEST_MAIN(TestLongRun)
#include "tst_long_run.moc"
