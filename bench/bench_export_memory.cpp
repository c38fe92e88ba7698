// What velt-cli takes to read an archived run out, as a user runs it: the
// peak resident memory and the time of `archive show`, `archive export` to
// CSV, a workbook and a PDF, and `archive assess`, for runs of 3,000, 30,000
// and 300,000 readings. The memory should not grow with the run; the PDF of
// 30,000 rows, written by a program started for it, has its goal of 1 s.
//
//   bench_export_memory [LARGEST_RUN [FOLDER]]   # FOLDER: keep the archives there

#include "bench/run_builder.h"
#include "measure/local_time_zone.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char **argv)
{
    velt::PinLocalTimeZone();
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
    };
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
        for (const Command &command : commands) {
            const Measured m = runCli(QStringList{"--archive", archive, "archive"} + command.arguments);
            if (m.seconds < 0) {
                std::printf("\n%s of %d rows failed\n", command.name, rows);
                return 1;
            }
            std::printf(" | %6.1f MB / %6.2f s", m.peakKb / 1024.0, m.seconds);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::printf("goal: the memory the same at every length; the PDF of 30,000 rows <= 1 s\n");
    return 0;
}
