// velt-cli: the meter's operations for scripts and headless stations.

#include "measure/local_time_zone.h"
#include "tools/quiet_messages.h"
#include "tools/cli/cli.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

int main(int argc, char **argv)
{
    velt::PinLocalTimeZone();
    qInstallMessageHandler(velt::QuietQtMessages);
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
    return velt::cli::Run(QCoreApplication::arguments());
}
