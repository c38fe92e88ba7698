#pragma once

#include <QDateTime>
#include <QLatin1String>
#include <QString>

namespace velt {

// The archive's stamps: UTC as "2026-12-13T03:15:53.658Z", and the local
// time a run began and ended as a person reads it.

// Written digit by digit: every row sent to the server carries one, and
// the general writer costs half a row's formatting.
QString UtcText(const QDateTime &moment);
// Read field by field in that form, a run's rows being read by the ten
// thousand; any other form goes to Qt's ISO reader.
QDateTime UtcFromText(const QString &text);
QDateTime UtcFromText(QLatin1String text);

// "2026-12-13 06:15:53", the workstation's clock.
QString LocalText(const QDateTime &moment);

}  // namespace velt
