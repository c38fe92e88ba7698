#include "publish/alarm_program.h"

#include "publish/published_reading.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

namespace velt {

namespace {

// At the end of a run, what the program still needs.
constexpr int kShutdownGraceMs = 5000;
// Between asking a program past its limit to end and ending it.
constexpr int kTermToKillMs = 5000;

// What the station is given to reach its archive and broker; the alarm's
// program is someone else's and gets none of it.
const char *const kSecrets[] = {"VELT_MQTT_PASSWORD", "PGPASSWORD", "PGPASSFILE"};

// The program and everything it started: asked to end (SIGTERM to its
// process group), and killed kTermToKillMs later if anything of it is left.
void endProgram(QProcess &process)
{
#ifdef Q_OS_UNIX
    const pid_t group = static_cast<pid_t>(process.processId());
    if (group > 0) {
        ::kill(-group, SIGTERM);
        QElapsedTimer waited;
        waited.start();
        while (::kill(-group, 0) == 0 && waited.elapsed() < kTermToKillMs) {
            process.waitForFinished(100);  // reaps the program itself
            QThread::msleep(20);
        }
        ::kill(-group, SIGKILL);
        process.waitForFinished(2000);
        return;
    }
#endif
    process.kill();
    process.waitForFinished(2000);
}

}  // namespace

AlarmProgram::AlarmProgram(QString program, QString station, Report report, int limitMs)
    : program_(std::move(program)), station_(std::move(station)), report_(std::move(report)), limitMs_(limitMs)
{
    worker_ = std::thread([this] { work(); });
}

AlarmProgram::~AlarmProgram()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void AlarmProgram::Run(const AlarmEvent &event)
{
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(event);
    }
    wake_.notify_all();
}

void AlarmProgram::work()
{
    for (;;) {
        AlarmEvent event;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            event = queue_.front();
            queue_.pop_front();
        }
        runOne(event);
    }
}

void AlarmProgram::runOne(const AlarmEvent &event)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *secret : kSecrets)
        environment.remove(QLatin1String(secret));
    environment.insert(QStringLiteral("VELT_STATION"), station_);
    environment.insert(QStringLiteral("VELT_QUANTITY"), event.quantity);
    environment.insert(QStringLiteral("VELT_VALUE"), QString::number(event.value, 'g', 15));
    environment.insert(QStringLiteral("VELT_LIMIT"), QString::number(event.limit, 'g', 15));
    environment.insert(QStringLiteral("VELT_STATE"), event.raised ? QStringLiteral("raised") : QStringLiteral("cleared"));
    environment.insert(QStringLiteral("VELT_TIME"), TimeWithOffset(event.time));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program_);
    process.setStandardInputFile(QProcess::nullDevice());
    // Its output is not ours to print (velt-cli prints the table there); what
    // it says on standard error goes to ours, into the journal.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_UNIX
    // A group of its own, so that what it starts can be ended with it.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    process.start();
    QString failure;
    if (!process.waitForStarted(limitMs_)) {
        failure = QStringLiteral("не запускается: %1").arg(process.errorString());
    } else {
        bool stopping = false;
        int waited = 0;
        // Waited for in steps, so that the end of the run cuts it short.
        while (!process.waitForFinished(200)) {
            waited += 200;
            {
                const std::lock_guard lock(mutex_);
                stopping = stopping_;
            }
            if (waited >= limitMs_ || (stopping && waited >= kShutdownGraceMs))
                break;
        }
        if (process.state() != QProcess::NotRunning) {
            endProgram(process);
            failure = QStringLiteral("работала дольше %1 с и остановлена").arg(limitMs_ / 1000);
        } else if (process.exitStatus() != QProcess::NormalExit) {
            failure = QStringLiteral("завершилась аварийно");
        } else if (process.exitCode() != 0) {
            failure = QStringLiteral("завершилась с кодом %1").arg(process.exitCode());
        }
    }
    if (failure.isEmpty()) {
        failureTold_ = false;
        return;
    }
    if (failureTold_ || !report_)
        return;
    failureTold_ = true;
    report_(QStringLiteral("Программа оповещения %1 %2; измерение продолжается").arg(program_, failure));
}

}  // namespace velt
