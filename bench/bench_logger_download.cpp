// The logger download's pace against the meter simulator.
//
// Unpaced, the simulator answers at once: what is measured is the host's own
// cost per record and per byte. Paced, the simulator takes a true 9600-baud
// byte time for every byte and a turnaround before each of its replies: the
// total is compared with the least the line allows, 38 byte times and 19
// turnarounds a record. The paced download runs three times: without the
// archive; with every record handed to the archive's own thread, which
// commits it while the next record is on the line, as the window does; and
// with every record committed in line before the next is asked for, as
// velt-cli download does.
//
//   build/release/bench/bench_logger_download [records]

#include "tests/support/archive_rows.h"
#include "archive/archive_store.h"
#include "archive/archive_thread.h"
#include "link/exchange.h"
#include "link/qt_serial_port.h"
#include "link/serial_link.h"
#include "logger/logger_download.h"
#include "tools/sim/meter_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kBytesEachWay = 19;

struct Run {
    int records = 0;
    double seconds = 0;
    bool ok = false;
    // Why it ended, as the window would say it, and what the meter found
    // wrong on the line: printed for a run that failed or came short.
    QString ending;
    std::vector<std::string> violations;
};

Run download(int records, const velt::sim::LineFaults &faults, velt::ArchiveStore *archive = nullptr,
             velt::ArchiveThread *archiveThread = nullptr)
{
    velt::sim::MeterModel model;
    model.logger.count = records;
    model.logger.minutesPerRecord = 0;
    velt::sim::MeterSimulator meter(model, faults);
    Run run;
    if (!meter.start())
        return run;
    velt::QtSerialPort port;
    velt::SerialLink link(port);
    link.setCandidates({QString::fromStdString(meter.devicePath())});
    link.PortIndex = 1;
    std::atomic<bool> cancel{false};
    qint64 archived = -1;
    velt::RunStart start;
    start.kind = velt::kRunDownload;
    if (archive)
        archived = archive->BeginRun(start);
    const velt::ArchiveThread::Run threadRun = archiveThread ? archiveThread->NewRun() : 0;
    if (archiveThread)
        archiveThread->BeginRun(threadRun, start);
    QElapsedTimer timer;
    timer.start();
    velt::DownloadOutcome end;
    const velt::ExchangeResult result = velt::RunExchange(link, [&](velt::SerialLink &l) {
        end = velt::DownloadLogger(l, cancel, [&](const velt::LoggerRecord &record) {
            if (archive && !velt::test::AppendLoggerRecord(*archive, archived, run.records + 1, record))
                cancel = true;
            if (archiveThread)
                archiveThread->Record(threadRun, record, {});
            ++run.records;
        });
    });
    if (archiveThread) {
        // Done when the last record is committed too.
        bool drained = false;
        archiveThread->EndRun(threadRun, QStringLiteral("complete"), [&drained] { drained = true; });
        while (!drained)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.violations = meter.violations();
    run.ending = result.ok() ? velt::DownloadEndText(end, run.records) : result.statusText;
    run.ok = result.ok() && run.violations.empty() && run.records == records;
    return run;
}

}  // namespace

// What a failed or short run went through.
void explain(const char *what, const Run &run)
{
    if (run.ok)
        return;
    std::printf("  %s ended: %s\n", what, qPrintable(run.ending));
    for (const std::string &violation : run.violations)
        std::printf("  meter: %s\n", violation.c_str());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 3000;

    const Run fast = download(records, {});
    const double perRecordUs = fast.seconds * 1e6 / fast.records;
    std::printf("unpaced: %d records in %.2f s: %.0f us a record, %.1f us a byte (%d each way a record)%s\n",
                fast.records, fast.seconds, perRecordUs, perRecordUs / (2 * kBytesEachWay), kBytesEachWay,
                fast.ok ? "" : "  [FAILED]");
    explain("unpaced", fast);

    velt::sim::LineFaults paced;
    paced.paced = true;
    paced.turnaround = std::chrono::microseconds(1000);
    const Run slow = download(records, paced);
    const double byteTime = velt::sim::MeterSimulator::kByteTime.count() / 1e6;
    const double wire = slow.records * (2 * kBytesEachWay * byteTime + kBytesEachWay * 0.001);
    std::printf("paced at 9600 baud, 1 ms turnaround: %d records in %.1f s, wire minimum %.1f s, ratio %.3f%s\n",
                slow.records, slow.seconds, wire, slow.seconds / wire, slow.ok ? "" : "  [FAILED]");
    explain("paced", slow);

    QTemporaryDir dir;
    Run window;
    {
        velt::ArchiveThread archiveThread(dir.filePath("window.sqlite"));
        archiveThread.Open();
        window = download(records, paced, nullptr, &archiveThread);
    }
    std::printf("paced, each record committed on the archive's thread (the window): %d records in %.1f s, "
                "%.4f times without%s\n",
                window.records, window.seconds, window.seconds / slow.seconds, window.ok ? "" : "  [FAILED]");
    explain("the window's path", window);

    QString error;
    auto archive = velt::ArchiveStore::Open(dir.filePath("cli.sqlite"), &error);
    if (!archive) {
        std::printf("archive: %s\n", qPrintable(error));
        return 1;
    }
    const Run inLine = download(records, paced, archive.get());
    std::printf("paced, each record committed in line (velt-cli): %d records in %.1f s, %.4f times without%s\n",
                inLine.records, inLine.seconds, inLine.seconds / slow.seconds, inLine.ok ? "" : "  [FAILED]");
    explain("velt-cli's path", inLine);
    return fast.ok && slow.ok && window.ok && inLine.ok ? 0 : 1;
}
