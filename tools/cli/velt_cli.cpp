// velt-cli: the meter's operations for scripts and headless stations.

#include "measure/local_time_zone.h"
#include "text/qt_translations.h"
#include "text/quiet_messages.h"
#include "tools/cli/cli.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

int main(int argc, char **argv)
{
    velt::PinLocalTimeZone();
    // Standard error carries the tool's own messages, which name the cause;
    // Qt's and its database drivers' remarks ("QPSQLDriver::rollbackTransaction:
    // Database not open", a server's WARNING lines) would only bury them.
    // VELT_DEBUG=1 shows them. Kept to the very end: the database drivers
    // speak up as the program's statics are torn down, too.
    static const auto *quiet = new velt::QuietMessages(velt::ToolQuietPrefixes());
    Q_UNUSED(quiet);
    // A PDF protocol is drawn with fonts, which need the GUI library; it is
    // loaded only then, on the offscreen platform, so that velt-cli needs no
    // display.
    bool drawsPdf = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument = QByteArray(argv[i]).toLower();
        drawsPdf = drawsPdf || argument.endsWith(".pdf") || argument == "--format=pdf"
                   || (argument == "--format" && i + 1 < argc && QByteArray(argv[i + 1]).toLower() == "pdf");
    }
    std::unique_ptr<QCoreApplication> app;
    if (drawsPdf) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("velt-cli"));
    // The command line's own errors in Russian, as the rest.
    velt::InstallQtTranslations(*app);
    return velt::cli::Run(QCoreApplication::arguments());
}
