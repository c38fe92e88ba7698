#pragma once

#include "tools/sim/meter_simulator.h"
#include "ui/form_help.h"
#include "ui/form_logo.h"
#include "ui/form_main.h"
#include "ui/form_options.h"
#include "ui/form_stat.h"
#include "ui/status_panels.h"

#include <QTest>

#include <memory>

namespace velt::test {

// The program's five windows searching only a simulated meter's port, with
// the splash timer stopped and no fonts installed.
struct Program {
    std::unique_ptr<sim::MeterSimulator> meter;
    std::unique_ptr<TFMain> FMain;
    TFStat FStat;
    TFOptions FOptions;
    TFLogo FLogo;
    TFHelp FHelp;
    QTime clock;  // the workstation's time of day, when set

    // alias: a stable name for the meter's device that follows it when it
    // is unplugged and plugged in again; the program searches that name.
    // archive: the file the program records into; empty: it records nothing.
    // server: the central archive the archive forwards to.
    // adjust: changes to the window's options before it is made.
    explicit Program(sim::MeterModel model = {}, sim::LineFaults faults = {}, const QString &alias = {},
                     const QString &archive = {}, std::optional<ServerAddress> server = {},
                     const std::function<void(MainOptions &)> &adjust = {})
        : meter(std::make_unique<sim::MeterSimulator>(std::move(model), faults))
    {
        meter->start();
        if (!alias.isEmpty())
            meter->setAlias(alias.toStdString());
        MainOptions options;
        options.candidates =
            FixedCandidates({alias.isEmpty() ? QString::fromStdString(meter->devicePath()) : alias});
        options.installFonts = false;
        options.archivePath = archive;
        options.archiveServer = std::move(server);
        // A protocol's header is never asked for in a dialog here, and a
        // question is answered yes (a test that cares sets its own).
        options.askProtocolDetails = [](ProtocolDetails &) { return true; };
        options.confirm = [](const QString &) { return true; };
        options.clock = [this] { return clock.isValid() ? clock : QTime::currentTime(); };
        if (adjust)
            adjust(options);
        FMain = std::make_unique<TFMain>(options);
        FMain->TimerLogo.stop();
        FMain->AttachWindows(&FStat, &FOptions, &FLogo, &FHelp);
    }

    QString status() const { return FMain->StatusBar->Text(StatusPanel::Message); }

    // Waits for the search, then identifies the meter as the detection tick does.
    bool identify()
    {
        if (!QTest::qWaitFor([this] { return FMain->link().DeviceFound(); }, 5000))
            return false;
        FMain->TimerDetektTimer();
        return QTest::qWaitFor([this] { return !FMain->StatusBar->Text(StatusPanel::TypeCode).isEmpty() && !FMain->link().busy(); },
                               5000);
    }
};

}  // namespace velt::test
