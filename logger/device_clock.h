#pragma once

#include "link/meter_codec.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

namespace velt {

class SerialLink;

inline const QString kTextClockWriting = QStringLiteral("Запись времяни и даты ...");
inline const QString kTextClockDone = QStringLiteral("Запись времяни и даты завершена");

// The fields for a moment of the workstation's clock; seconds are dropped.
ClockFields ClockFieldsOf(const QDateTime &moment);

// Sends the message, each byte acknowledged. Throws MeterSilent.
void SetMeterClock(SerialLink &link, const ClockFields &fields);

}  // namespace velt
