// velt-web: the fleet's dashboard over the central archive.

#include "measure/local_time_zone.h"
#include "tools/quiet_messages.h"
#include "tools/web/web_command.h"

#include <QCoreApplication>
#include <QGuiApplication>

int main(int argc, char **argv)
{
    velt::PinLocalTimeZone();
    qInstallMessageHandler(velt::QuietQtMessages);
    // A PDF protocol is drawn with fonts, which need the GUI library: on
    // the offscreen platform, so that the service needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velt-web"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELT_VERSION));
    return velt::web::Run(QCoreApplication::arguments());
}
