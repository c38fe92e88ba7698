// ВЕЛТ Монитор: the desktop companion program of the VELT microclimate meter.

#include "measure/local_time_zone.h"
#include "app/command_line.h"
#include "app/end_signals.h"
#include "archive/archive_location.h"
#include "archive/server_address.h"
#include "ui/form_help.h"
#include "ui/form_logo.h"
#include "ui/form_main.h"
#include "ui/form_options.h"
#include "ui/form_stat.h"
#include "text/qt_translations.h"
#include "ui/window_toggle.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char **argv)
{
    velt::PinLocalTimeZone();
    // --help and --version answer without a display: they need no window
    // system, only the core.
    bool answersOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        answersOnly = answersOnly || argument == "--help" || argument == "-h" || argument == "--version"
                      || argument == "-v";
    }
    const std::unique_ptr<QCoreApplication> app = answersOnly ? std::make_unique<QCoreApplication>(argc, argv)
                                                              : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velt-monitor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELT_VERSION));
    // Russian also in --help and the command line's errors.
    velt::InstallQtTranslations(*app);

    velt::StartOptions start;
    QString error;
    if (!velt::ParseCommandLine(QCoreApplication::arguments(), start, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    if (start.exitNow)
        return 0;

    try {
        std::unique_ptr<velt::BuiltInMeter> meter;
        velt::MainOptions options;
        if (start.simulate) {
            meter = velt::StartBuiltInMeter(start.sim, &error);
            if (!meter) {
                QMessageBox::critical(nullptr, velt::kApplicationTitle, error);
                return 1;
            }
            options.candidates = velt::FixedCandidates({meter->devicePath()});
        } else if (!start.ports.isEmpty()) {
            options.candidates = velt::FixedCandidates(start.ports);
        } else {
            options.candidates = velt::SystemCandidates();
        }

        if (!start.noArchive) {
            // A server archive is fed from the default archive on this
            // workstation.
            const bool server = velt::IsServerAddress(start.archive);
            options.archivePath = start.archive.isEmpty() || server ? velt::DefaultArchivePath() : start.archive;
            if (server)
                options.archiveServer = velt::ParseServerAddress(start.archive, nullptr);
            options.station = start.station;
        }

        // The five windows, in this order; all but the main one start hidden
        // and live until the program ends.
        // The protocol's header and the assessment's choices, kept across
        // restarts.
        QSettings remembered(QStringLiteral("velt-monitor"), QStringLiteral("velt-monitor"));
        velt::TFMain FMain(options);
        velt::TFStat FStat;
        velt::TFOptions FOptions;
        FOptions.Remember(&remembered);
        velt::TFLogo FLogo;
        velt::TFHelp FHelp;
        FMain.AttachWindows(&FStat, &FOptions, &FLogo, &FHelp);
        // Sized by its contents, within the screen and centred on it.
        velt::FitOnScreen(&FMain);
        velt::CloseOnEndSignals(&FMain);
        FMain.show();
        return QCoreApplication::exec();
    } catch (const std::exception &e) {
        QMessageBox::critical(nullptr, velt::kApplicationTitle, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, velt::kApplicationTitle, QString());
    }
    return 0;
}
