#include "ui/port_chooser.h"

#include <QInputDialog>
#include <QSerialPortInfo>
#include <QStringList>

namespace velt {

QString ChooseMeterPort(QWidget *parent)
{
    QStringList devices;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
        const QString description = port.description().isEmpty() ? QString() : QStringLiteral(" — ") + port.description();
        devices << port.systemLocation() + description;
    }
    bool ok = false;
    const QString chosen = QInputDialog::getItem(
        parent, QStringLiteral("Порт прибора"),
        QStringLiteral("Порт, к которому подключён прибор (можно вписать путь к устройству):"), devices, 0, true,
        &ok);
    if (!ok)
        return {};
    // "/dev/ttyUSB0 — описание" is offered; the device is what counts.
    return chosen.section(QStringLiteral(" — "), 0, 0).trimmed();
}

}  // namespace velt
