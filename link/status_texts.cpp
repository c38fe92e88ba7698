#include "link/status_texts.h"

namespace velt {

QString NoAccessText(const QString &portName)
{
#ifdef Q_OS_WIN
    return QStringLiteral("Нет доступа к порту %1: порт занят другой программой").arg(portName);
#else
    return QStringLiteral("Нет доступа к порту %1: добавьте пользователя в группу dialout "
                          "(sudo usermod -aG dialout $USER) и войдите в систему заново")
        .arg(portName);
#endif
}

QString PortMissingText(const QString &portName)
{
    return QStringLiteral("Порт %1 не найден").arg(portName);
}

QString NotSerialText(const QString &portName)
{
    return QStringLiteral("Порт %1 не является последовательным портом").arg(portName);
}

QString PortBusyText(const QString &portName)
{
    return QStringLiteral("Порт %1 занят другой программой").arg(portName);
}

QString NoHandlesText(const QString &portName)
{
    return QStringLiteral("Слишком много открытых файлов: порт %1 не открыть").arg(portName);
}

QString OpenFailureText(OpenOutcome outcome, const QString &portName)
{
    switch (outcome) {
    case OpenOutcome::Missing: return PortMissingText(portName);
    case OpenOutcome::Busy: return PortBusyText(portName);
    case OpenOutcome::NotSerial: return NotSerialText(portName);
    case OpenOutcome::NoPermission: return NoAccessText(portName);
    case OpenOutcome::NoHandles: return NoHandlesText(portName);
    case OpenOutcome::Opened:
    case OpenOutcome::Failed: break;
    }
    return {};
}

}  // namespace velt
