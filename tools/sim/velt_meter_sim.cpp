// velt-meter-sim: a simulated microclimate meter on a pseudo-terminal.
// Prints the device path, then answers until interrupted; every departure of
// the host from the protocol's acknowledgement and echo discipline is
// reported on standard error. SIGUSR1 pulls the cable, SIGUSR2 plugs it back
// in (a new pseudo-terminal; --alias keeps a stable name for it).

#include "text/qt_translations.h"
#include "tools/sim/meter_simulator.h"
#include "tools/sim/sim_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

namespace {
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_unplug = 0;
volatile std::sig_atomic_t g_replug = 0;
void onSignal(int) { g_stop = 1; }
void onUnplug(int) { g_unplug = 1; }
void onReplug(int) { g_replug = 1; }
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velt-meter-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELT_VERSION));
    velt::InstallQtTranslations(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("velt-meter-sim", "Имитатор измерителя микроклимата ВЕЛТ на псевдотерминале."));
    parser.addHelpOption();
    parser.addVersionOption();
    velt::sim::AddSimOptions(parser);
    parser.addOption({"alias", QCoreApplication::translate("velt-meter-sim", "Символическая ссылка на устройство, которая следует за ним при переподключении."), "путь"});
    // A usage error is status 2, as the manual page says (process() gives 1).
    if (!parser.parse(QCoreApplication::arguments())) {
        std::cerr << parser.errorText().toStdString() << "\n";
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    velt::sim::SimSetup setup;
    QString error;
    if (!velt::sim::ReadSimOptions(parser, setup, &error)) {
        std::cerr << error.toStdString() << "\n";
        return 2;
    }

    velt::sim::MeterSimulator meter(setup.model, setup.faults);
    std::string openError;
    if (!meter.start(&openError)) {
        std::cerr << openError << "\n";
        return 1;
    }
    if (parser.isSet("alias") && !meter.setAlias(parser.value("alias").toStdString())) {
        std::cerr << "cannot make the link " << parser.value("alias").toStdString() << "\n";
        return 1;
    }
    std::cout << meter.devicePath() << std::endl;
    if (setup.busyMs > 0 && !meter.holdPort(std::chrono::milliseconds(setup.busyMs), &openError))
        std::cerr << "cannot hold the port: " << openError << std::endl;

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGUSR1, onUnplug);
    std::signal(SIGUSR2, onReplug);
    std::size_t reported = 0;
    while (!g_stop) {
        if (g_unplug) {
            g_unplug = 0;
            meter.unplug();
            std::cerr << "cable pulled" << std::endl;
        }
        if (g_replug) {
            g_replug = 0;
            if (meter.replug())
                std::cout << meter.devicePath() << std::endl;
            else
                std::cerr << "cannot plug back in" << std::endl;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto violations = meter.violations();
        for (; reported < violations.size(); ++reported)
            std::cerr << "protocol violation: " << violations[reported] << std::endl;
    }
    meter.stop();
    return 0;
}
