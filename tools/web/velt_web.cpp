// velt-web: the fleet's dashboard over the central archive.

#include "measure/local_time_zone.h"
#include "text/qt_translations.h"
#include "text/quiet_messages.h"
#include "tools/web/web_command.h"

#include <QCoreApplication>
#include <QGuiApplication>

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
    // A PDF protocol is drawn with fonts, which need the GUI library: on
    // the offscreen platform, so that the service needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velt-web"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELT_VERSION));
    velt::InstallQtTranslations(app);
    return velt::web::Run(QCoreApplication::arguments());
}
