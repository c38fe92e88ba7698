#pragma once

#include <QStringList>

namespace velt {

// The widest text each column of a reading's row can show, for the live and
// the logger tables to keep room for: the logger's longest time label, then
// nine values (a negative one, and irradiance's four digits before the point).
inline const QStringList kRecordWidestTexts = {
    QStringLiteral("23:59 31.12.99"), QStringLiteral("-88.8"), QStringLiteral("-88.8"), QStringLiteral("100.0"),
    QStringLiteral("-88.8"),          QStringLiteral("-88.8"), QStringLiteral("-88.8"), QStringLiteral("-88.8"),
    QStringLiteral("188.8"),          QStringLiteral("1888.8"),
};

}  // namespace velt
