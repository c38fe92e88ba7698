#pragma once

#include "link/byte_port.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace velt {

// One port of a search pass that found no meter, and how it went.
struct PortTried {
    QString name;  // display name, e.g. ttyUSB0
    OpenOutcome open = OpenOutcome::Missing;
};
using SearchPass = QList<PortTried>;

// What the user reads when a whole pass over the ports found no meter:
// each port and why it gave no answer, then what to check. Kept on screen
// while the search goes on.
QString NoMeterAdvice(const SearchPass &pass);

// Shown under the advice when a button needs the meter and there is none.
QString NoMeterRefusalText(const QString &buttonCaption);

// Why "Старт" and the quantities' switches stay grey until the meter is
// found and identified.
inline const QString kTextWaitsForMeter =
    QStringLiteral("Доступно, когда прибор найден и опознан");

}  // namespace velt

Q_DECLARE_METATYPE(velt::SearchPass)
