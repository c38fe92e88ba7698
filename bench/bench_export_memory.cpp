// What velt-cli takes to read an archived run out, as a user runs it: the
// peak resident memory and the time of `archive show`, `archive export` to
// CSV, a workbook and a PDF, and `archive assess`, for runs of 3,000, 30,000
// and 300,000 readings. The memory should not grow with the run; the PDF of
// 30,000 rows, written by a program started for it, has its goal of 1 s.
// The floor of every command is `archive list`: velt-cli started, its
// archive opened and its runs listed; the PDF's is that and Qt's PDF
// writer alone writing the table's pages, in this process.
//
//   bench_export_memory [LARGEST_RUN [FOLDER]]   # FOLDER: keep the archives there

#include "bench/pdf_floor.h"
#include "bench/run_builder.h"
#include "measure/local_time_zone.h"
#include "reports/run_protocol.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Measured {
    double seconds = -1;
    long peakKb = 0;
};

// velt-cli with arguments, its standard output thrown away; its own peak
// resident size from the kernel's accounting of the child.
Measured runCli(const QStringList &arguments)
{
    std::vector<QByteArray> owned;
    owned.push_back(QByteArrayLiteral(VELT_CLI_PATH));
    for (const QString &argument : arguments)
        owned.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_WRONLY);
        dup2(nothing, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    Measured measured;
    if (child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        measured.seconds = timer.nsecsElapsed() / 1e9;
        measured.peakKb = usage.ru_maxrss;
    }
    return measured;
}

// The PDF's floor for the run in archive, written into pdf: Qt's writer's
// milliseconds on standard output, or a negative figure. Run in a process
// of its own: a child forked from a process that held a long run's pages
// would count that process's memory as its own peak.
int writePdfFloor(const QString &archive, const QString &pdf)
{
    QString problem;
    const std::unique_ptr<velt::ArchiveStore> store = velt::ArchiveStore::OpenForReading(archive, &problem);
    const std::optional<QList<velt::ProtocolRow>> protocol =
        store ? velt::ReadRunProtocol(*store, store->ListRuns().value(0), &problem) : std::nullopt;
    if (!protocol) {
        std::printf("-1 %s\n", qPrintable(problem));
        return 1;
    }
    const velt::bench::PdfTableFloor floor(velt::bench::PdfTableOf(*protocol));
    std::printf("%.3f %d\n", floor.WriteMs(pdf), floor.pages());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    velt::PinLocalTimeZone();
    if (argc == 4 && std::string_view(argv[1]) == "--pdf-floor") {
        // Fonts with no display needed, as velt-cli has them.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return writePdfFloor(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    const int largest = argc > 1 ? std::atoi(argv[1]) : 300000;
    QTemporaryDir temporary;
    const QDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path());
    struct Command {
        const char *name;
        QStringList arguments;  // after --archive FILE archive
    };
    const std::vector<Command> commands = {
        {"show", {"show", "1"}},
        {"export CSV", {"export", "1", "-o", dir.filePath("run.csv")}},
        {"export workbook", {"export", "1", "-o", dir.filePath("run.xlsx")}},
        {"export PDF", {"export", "1", "-o", dir.filePath("run.pdf")}},
        {"assess", {"assess", "1", "--category", "IIa"}},
        {"floor: list", {"list"}},
    };
    struct PdfAgainstFloor {
        int rows;
        double seconds, floorSeconds;
        int pages;
    };
    std::vector<PdfAgainstFloor> pdfs;
    std::printf("velt-cli reading a run out: peak resident memory / time\n");
    std::printf("%-16s", "rows");
    for (const Command &command : commands)
        std::printf(" | %-20s", command.name);
    std::printf("\n");
    for (int rows = 3000; rows <= largest; rows *= 10) {
        const QString archive = dir.filePath(QStringLiteral("run-%1.sqlite").arg(rows));
        if (velt::bench::BuildRun(archive, {}, rows, velt::kRunDownload) < 0)
            return 1;
        std::printf("%-16d", rows);
        double pdfSeconds = 0, listSeconds = 0;
        for (const Command &command : commands) {
            const Measured m = runCli(QStringList{"--archive", archive, "archive"} + command.arguments);
            if (m.seconds < 0) {
                std::printf("\n%s of %d rows failed\n", command.name, rows);
                return 1;
            }
            std::printf(" | %6.1f MB / %6.2f s", m.peakKb / 1024.0, m.seconds);
            std::fflush(stdout);
            if (std::string_view(command.name) == "export PDF")
                pdfSeconds = m.seconds;
            else if (std::string_view(command.name) == "floor: list")
                listSeconds = m.seconds;
        }
        std::printf("\n");
        QProcess floor;
        floor.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--pdf-floor"), archive, dir.filePath(QStringLiteral("floor.pdf"))});
        const bool finished = floor.waitForFinished(600000);
        const QList<QByteArray> said = floor.readAllStandardOutput().trimmed().split(' ');
        const double writerMs = said.value(0).toDouble();
        if (!finished || floor.exitCode() != 0 || writerMs < 0) {
            std::printf("the PDF's floor for %d rows could not be written: %s\n", rows, said.join(' ').constData());
            return 1;
        }
        pdfs.push_back({rows, pdfSeconds, listSeconds + writerMs / 1e3, said.value(1).toInt()});
    }
    for (const PdfAgainstFloor &pdf : pdfs)
        std::printf("the PDF of %d rows: %.2f s; its floor, `archive list` and Qt's PDF writer alone writing the "
                    "table's %d pages: %.2f s; %.2f x\n",
                    pdf.rows, pdf.seconds, pdf.pages, pdf.floorSeconds, pdf.seconds / pdf.floorSeconds);
    std::printf("goal: the memory the same at every length; the PDF of 30,000 rows <= 1 s\n");
    return 0;
}
