#include "measure/local_time_zone.h"

#include <QFileInfo>
#include <QtGlobal>

namespace velt {

void PinLocalTimeZone()
{
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
#endif
}

}  // namespace velt
