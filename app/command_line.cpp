/*
 * Parses the program's arguments into StartOptions and starts the built-in simulated meter that
 * --simulate asks for. ParseCommandLine registers its own options and the simulator's on a
 * QCommandLineParser. It answers --help and --version by printing and setting exitNow, before any
 * other check. It then checks the station name, the clash of --archive with --no-archive and a
 * server address, in that order, and reads the simulator's options last. SimulatedMeter wraps a
 * sim::MeterSimulator behind BuiltInMeter, and StartBuiltInMeter hands it out only after it has
 * started.
 */
#include "app/command_line.h"

#include "archive/station_name.h"

#include "archive/server_address.h"
#include "tools/sim/meter_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace velt {

// The error pointer must not be null: it is written whenever false is returned.
bool ParseCommandLine(const QStringList &arguments, StartOptions &options, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("velt-monitor", 
        "ВЕЛТ Монитор: текущие показания, логгер, часы и ячейки памяти измерителя микроклимата ВЕЛТ."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({"port",
                      QCoreApplication::translate("velt-monitor", "Последовательный порт, где искать прибор; повторите, чтобы задать несколько, они "
                                                 "пробуются по порядку. Без него ищется на портах системы, сначала "
                                                 "USB-адаптеры."),
                      "УСТРОЙСТВО"});
    parser.addOption({"simulate", QCoreApplication::translate("velt-monitor", "Запустить имитатор прибора внутри программы и искать только его порт.")});
    parser.addOption({"archive",
                      QCoreApplication::translate("velt-monitor", "Архив измерений, в который записывать (по умолчанию "
                                                 "~/.local/share/velt-monitor/archive.sqlite), или центральный архив "
                                                 "postgresql://[ПОЛЬЗОВАТЕЛЬ[:ПАРОЛЬ]@][СЕРВЕР][:ПОРТ]/БАЗА[?host=/папка/сокета], "
                                                 "куда архив по умолчанию пересылает каждую запись."),
                      "ФАЙЛ|АДРЕС"});
    parser.addOption({"station", QCoreApplication::translate("velt-monitor", "Имя станции в записанных прогонах (по умолчанию имя компьютера)."), "ИМЯ"});
    parser.addOption({"no-archive", QCoreApplication::translate("velt-monitor", "Ничего не записывать в архив.")});
    sim::AddSimOptions(parser);

    // Unknown options and options missing their value fail here, with the parser's own text.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // Help and version come before every check, so a bad --station alongside --help still prints
    // the help and ends with success.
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
    // Each repeated --port is kept, in the order given on the command line.
    options.ports = parser.values("port");
    options.archive = parser.value("archive");
    options.noArchive = parser.isSet("no-archive");
    options.station = parser.value("station");
    // An unset station stays empty and is not checked.
    if (parser.isSet("station")) {
        if (const QString problem = StationNameProblem(options.station); !problem.isEmpty()) {
            *error = QStringLiteral("--station: %1").arg(problem);
            return false;
        }
    }
    // For example, "--no-archive --archive a.sqlite" fails here, while --no-archive alone passes
    // because archive is empty.
    if (options.noArchive && !options.archive.isEmpty()) {
        *error = QCoreApplication::translate("velt-monitor", "--archive и --no-archive исключают друг друга");
        return false;
    }
    // Only an address in server form is parsed here, so a malformed one stops the start; a plain
    // file path passes unchecked.
    if (IsServerAddress(options.archive) && !ParseServerAddress(options.archive, error))
        return false;
    options.simulate = parser.isSet("simulate");
    // The simulator's options are read whether or not --simulate is set, and their result is the
    // function's result.
    return sim::ReadSimOptions(parser, options.sim, error);
}

namespace {

class SimulatedMeter final : public BuiltInMeter {
public:
    explicit SimulatedMeter(const sim::SimSetup &setup) : meter_(setup.model, setup.faults), busyMs_(setup.busyMs) {}
    // On failure the simulator's text becomes the error. On success with busyMs above zero, the
    // simulator holds its port busy for that many milliseconds.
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

// Null, with the error text, when the simulator does not start; otherwise the meter runs for as
// long as the returned pointer lives.
std::unique_ptr<BuiltInMeter> StartBuiltInMeter(const sim::SimSetup &setup, QString *error)
{
    auto meter = std::make_unique<SimulatedMeter>(setup);
    if (!meter->start(error))
        return nullptr;
    return meter;
}

}  // namespace velt
