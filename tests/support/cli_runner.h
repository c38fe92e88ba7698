#pragma once

// velt-cli run as a user runs it, for the tests that drive the program
// itself. VELT_CLI_PATH names the program.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#ifndef VELT_CLI_PATH
#error "VELT_CLI_PATH names the velt-cli under test"
#endif

namespace velt::test::cli {

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// How a run's surroundings are set: where standard output goes, and a limit
// on the size of any file it writes, which fails its writes past the limit
// as a full disk does.
struct CliSetting {
    QString locale = QStringLiteral("C.UTF-8");
    QString standardOutputFile;
    // Standard output goes to a reader that has already gone away.
    long fileSizeLimit = -1;
    bool closeStandardOutput = false;
    // Run as the unprivileged user nobody (the test must run as root).
    bool asNobody = false;
};

inline constexpr uid_t kNobody = 65534;

inline void prepare(QProcess &process, const CliSetting &setting)
{
    // The default archive goes to a folder of the test's own, never the
    // user's.
    static QTemporaryDir dataHome;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome.path());
    // Nor the user's settings: a lab's norms file there would change what
    // an assessment says.
    env.insert("XDG_CONFIG_HOME", dataHome.filePath(QStringLiteral("config")));
    env.insert("LC_ALL", setting.locale);
    env.insert("LANG", setting.locale);
    process.setProcessEnvironment(env);
    if (!setting.standardOutputFile.isEmpty())
        process.setStandardOutputFile(setting.standardOutputFile);
    const long limit = setting.fileSizeLimit;
    const bool asNobody = setting.asNobody;
    if (limit >= 0 || asNobody) {
        process.setChildProcessModifier([limit, asNobody] {
            if (limit >= 0) {
                std::signal(SIGXFSZ, SIG_IGN);  // ignored stays ignored across exec
                // Only the soft limit: the test may lift it again (prlimit),
                // as space returns to a disk that was full.
                const rlimit size{static_cast<rlim_t>(limit), RLIM_INFINITY};
                ::setrlimit(RLIMIT_FSIZE, &size);
            }
            if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(126);
        });
    }
}

inline CliRun runCli(const QStringList &arguments, const CliSetting &setting)
{
    QProcess process;
    QProcess goneReader;
    prepare(process, setting);
    if (setting.closeStandardOutput) {
        process.setStandardOutputProcess(&goneReader);
        goneReader.start(QStringLiteral("/bin/true"), {});
        goneReader.waitForFinished(5000);
    }
    process.start(QStringLiteral(VELT_CLI_PATH), arguments);
    CliRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline CliRun runCli(const QStringList &arguments, const QString &locale = QStringLiteral("C.UTF-8"))
{
    CliSetting setting;
    setting.locale = locale;
    return runCli(arguments, setting);
}

inline QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace velt::test::cli
