#include "archive/recording_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

namespace velt {

namespace {

const QString kLinuxMark = QStringLiteral("linux");

QString bootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
}

// Field 22 of /proc/PID/stat, the start time in clock ticks since boot; the
// command's name before it is in parentheses and may hold spaces.
QString startTimeOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const int nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    // The fields after the name start at field 3.
    constexpr int kStartTime = 22 - 3;
    return fields.size() > kStartTime ? QString::fromLatin1(fields[kStartTime]) : QString();
}

}  // namespace

QString ThisRecordingProcess()
{
    const qint64 pid = QCoreApplication::applicationPid();
    const QString boot = bootId();
    const QString started = startTimeOf(pid);
    if (boot.isEmpty() || started.isEmpty())
        return {};
    return QStringList{kLinuxMark, boot, QString::number(pid), started}.join(QLatin1Char(' '));
}

bool RecordingProcessGone(const QString &identity)
{
    const QStringList parts = identity.split(QLatin1Char(' '));
    if (parts.size() != 4 || parts[0] != kLinuxMark)
        return false;
    const QString boot = bootId();
    if (boot.isEmpty())
        return false;
    if (parts[1] != boot)
        return true;
    bool ok = false;
    const qint64 pid = parts[2].toLongLong(&ok);
    if (!ok)
        return false;
    return startTimeOf(pid) != parts[3];
}

}  // namespace velt
