#include "text/user_files.h"

#include <QStandardPaths>

namespace velt {

QString UserConfigFile(const QString &name)
{
    // Returns a path inside a velt-monitor folder of the user's generic configuration location, or
    // empty when there is none.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/velt-monitor/") + name;
}

}  // namespace velt
