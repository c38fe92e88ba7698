// velt-cli: the meter's operations for scripts and headless stations.

#include "tools/cli/cli.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

int main(int argc, char **argv)
{
    // A PDF protocol is drawn with fonts, which need the GUI library; it is
    // loaded only then, on the offscreen platform, so that velt-cli needs no
    // display.
    bool drawsPdf = false;
    for (int i = 1; i < argc; ++i)
        drawsPdf = drawsPdf || QByteArray(argv[i]).toLower().endsWith(".pdf");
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
