/*
 * Works out where the archive file lives by default, and the name a damaged archive is moved aside
 * to.
 */
#include "archive/archive_location.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

namespace velt {

QString DefaultArchivePath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("velt-monitor/archive.sqlite"));
}

QString DamagedArchivePath(const QString &path)
{
    // Local time to the second, so two archives set aside within one second get the same name.
    return path + QStringLiteral(".damaged-")
           + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

}  // namespace velt
