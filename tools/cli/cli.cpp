#include "tools/cli/cli.h"

#include "logger/device_clock.h"

#include "link/meter_search.h"
#include "link/qt_serial_port.h"
#include "link/serial_link.h"
#include "publish/station_publisher.h"
#include "tools/cli/archive_choice.h"
#include "tools/cli/archive_commands.h"
#include "tools/cli/bash_completion.h"
#include "tools/cli/download_command.h"
#include "tools/cli/messages.h"
#include "tools/cli/meter_commands.h"
#include "tools/cli/monitor_command.h"
#include "tools/cli/request.h"
#include "tools/cli/survey_commands.h"
#include "tools/cli/usage_text.h"

#include <QSysInfo>

#include <csignal>
#include <memory>

namespace velt::cli {

namespace {

// A whole pass is at most eight probes of 440 ms; two passes also catch a
// meter that was busy with its own display when first asked.
constexpr int kSearchPasses = 2;

// monitor, with what it publishes: readings and alarms out to the plant's
// systems where the options ask for them.
int monitor(SerialLink &link, const Request &request, const PortCandidates &candidates, CommandArchive &recording)
{
    MonitorPlan plan;
    plan.interval = request.interval;
    plan.count = request.count;
    plan.outputPath = request.output;
    plan.keepGoing = request.keepGoing;
    plan.candidates = candidates;
    plan.category = request.details.category;
    plan.wbgt = request.assessment.request.wbgt;
    plan.norms = request.assessment.norms;
    plan.rule = request.details.rule;
    plan.place = request.place;
    plan.instrumentOf = [&request](const QString &model, const QDate &day) { return InstrumentOf(request, model, day); };
    QList<AlarmLimit> limits = request.limits;
    // The ТНС index is watched against the category's class 2 bound.
    if (const std::optional<AlarmLimit> thc = ThcAlarmLimit(plan.category, plan.norms))
        limits.append(*thc);
    const PublishingOptions &publishing = *request.publishing;
    std::unique_ptr<StationPublisher> publisher;
    if (publishing.mqtt || publishing.metrics || !publishing.onAlarm.isEmpty() || !limits.isEmpty()) {
        const QString station = request.archive.station.isEmpty() ? QSysInfo::machineHostName() : request.archive.station;
        publisher = std::make_unique<StationPublisher>(station, publishing, [](const QString &text) { err(text); });
        QString problem;
        if (!publisher->Start(&problem)) {
            err(problem);
            return kCannotWrite;
        }
        publisher->SetLimits(limits);
        recording.setOnBacklog([p = publisher.get()](qint64 rows) { p->SetBacklog(rows); });
        plan.publisher = publisher.get();
    }
    const int status = Monitor(link, plan, recording.recorder());
    recording.setOnBacklog({});
    return status;
}

}  // namespace

int Run(const QStringList &arguments)
{
#ifdef SIGPIPE
    // A reader that went away is a failed write, told as such, not a
    // silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // For the build, which installs it: not in the help.
    if (arguments.size() == 2 && arguments[1] == QLatin1String("--bash-completion"))
        return printAnswer(BashCompletionScript());
    QString usage;
    const std::optional<Request> request = ReadRequest(arguments, &usage);
    if (!request)
        return usageError(usage);
    if (request->answer == Request::Answer::Help)
        return printAnswer(UsageText());
    if (request->answer == Request::Answer::Version)
        return printAnswer(QStringLiteral("velt-cli %1\n").arg(QStringLiteral(VELT_VERSION)));
    if (request->command == QLatin1String("archive"))
        return RunArchiveCommand(*request);
    if (request->command == QLatin1String("survey"))
        return RunSurveyCommand(*request);

    QtSerialPort serial;
    SerialLink link(serial);
    const PortCandidates candidates = request->ports.isEmpty() ? SystemCandidates() : FixedCandidates(request->ports);
    QString searchError;
    if (!SearchForMeter(link, candidates, kSearchPasses, &searchError)) {
        err(searchError);
        return kNoReply;
    }
    const QString &command = request->command;
    if (command == QLatin1String("identify"))
        return Identify(link);
    if (command == QLatin1String("read"))
        return Read(link);
    if (command == QLatin1String("memory"))
        return Memory(link);
    if (command == QLatin1String("set-clock"))
        return SetClock(link, request->clockAt.value_or(ClockFieldsOf(QDateTime::currentDateTime())));
    // The archive is opened only where it records; a failing one is told
    // once and the measurement goes on without it.
    CommandArchive recording(request->archive, request->record);
    const int status = command == QLatin1String("monitor")
                           ? monitor(link, *request, candidates, recording)
                           : Download(link, request->output, request->downloadFormat, recording.recorder(),
                                      request->details, request->place,
                                      [&request](const QString &model, const QDate &day) {
                                          return InstrumentOf(*request, model, day);
                                      });
    // The rows are safe in the local archive: what the server has not got
    // yet changes nothing in the status. A row printed but not in the local
    // archive does, unless the status already tells a fault.
    const bool archived = recording.Finish(kFinalSendMs);
    return status == kOk && !archived ? kNotArchived : status;
}

}  // namespace velt::cli
