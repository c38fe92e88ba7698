#pragma once

#include "link/byte_port.h"

#include <QString>

namespace velt {

// Texts of status panel 3 written by the device link.
inline const QString kTextSearching = QStringLiteral("Поиск оборудования ...");
inline const QString kTextConnected = QStringLiteral("Соединение прошло успешно");
inline const QString kTextNotFound = QStringLiteral("Прибор не найден");
inline const QString kTextNoReply = QStringLiteral("Нет отклика от прибора");

// Shown when a port exists but this user may not open it: on Linux serial
// devices belong to the dialout group.
QString NoAccessText(const QString &portName);

// A port named on the command line or found earlier that is not there, is no
// serial port, or that another program keeps open.
QString PortMissingText(const QString &portName);
QString NotSerialText(const QString &portName);
QString PortBusyText(const QString &portName);
// The text for a port that could not be opened; empty for one that opened.
QString OpenFailureText(OpenOutcome outcome, const QString &portName);

}  // namespace velt
