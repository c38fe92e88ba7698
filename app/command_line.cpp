#include "app/command_line.h"

#include "archive/station_name.h"

#include "archive/server_address.h"
#include "tools/sim/meter_simulator.h"

#include <QCommandLineParser>

#include <cstdio>

namespace velt {

bool ParseCommandLine(const QStringList &arguments, StartOptions &options, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("ВЕЛТ Монитор: live readings, logger, clock and memory cells of the VELT microclimate meter."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({"port", "Serial device to search for the meter; repeat to give several, tried in order. "
                              "Without it the system's serial ports are searched, USB adapters first.",
                      "DEV"});
    parser.addOption({"simulate", "Start a simulated meter inside the program and search only its port."});
    parser.addOption({"archive", "The measurement archive to record into (default: "
                                 "~/.local/share/velt-monitor/archive.sqlite), or a central archive "
                                 "postgresql://[USER[:PASSWORD]@][HOST][:PORT]/DB[?host=/socket/dir] that the "
                                 "default archive forwards every row to.",
                      "FILE|URL"});
    parser.addOption({"station", "The station's name in the runs it records (default: the host name).", "NAME"});
    parser.addOption({"no-archive", "Record nothing."});
    sim::AddSimOptions(parser);

    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        options.exitNow = true;
        return true;
    }
    if (parser.isSet("version")) {
        std::printf("velt-monitor %s\n", VELT_VERSION);
        options.exitNow = true;
        return true;
    }
    options.ports = parser.values("port");
    options.archive = parser.value("archive");
    options.noArchive = parser.isSet("no-archive");
    options.station = parser.value("station");
    if (parser.isSet("station")) {
        if (const QString problem = StationNameProblem(options.station); !problem.isEmpty()) {
            *error = QStringLiteral("--station: %1").arg(problem);
            return false;
        }
    }
    if (options.noArchive && !options.archive.isEmpty()) {
        *error = QStringLiteral("--archive and --no-archive exclude each other");
        return false;
    }
    if (IsServerAddress(options.archive) && !ParseServerAddress(options.archive, error))
        return false;
    options.simulate = parser.isSet("simulate");
    return sim::ReadSimOptions(parser, options.sim, error);
}

namespace {

class SimulatedMeter final : public BuiltInMeter {
public:
    explicit SimulatedMeter(const sim::SimSetup &setup) : meter_(setup.model, setup.faults), busyMs_(setup.busyMs) {}
    bool start(QString *error)
    {
        std::string text;
        if (meter_.start(&text)) {
            if (busyMs_ > 0)
                meter_.holdPort(std::chrono::milliseconds(busyMs_));
            return true;
        }
        *error = QString::fromStdString(text);
        return false;
    }
    QString devicePath() const override { return QString::fromStdString(meter_.devicePath()); }

private:
    sim::MeterSimulator meter_;
    int busyMs_ = 0;
};

}  // namespace

std::unique_ptr<BuiltInMeter> StartBuiltInMeter(const sim::SimSetup &setup, QString *error)
{
    auto meter = std::make_unique<SimulatedMeter>(setup);
    if (!meter->start(error))
        return nullptr;
    return meter;
}

}  // namespace velt
