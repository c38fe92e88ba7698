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

// What a whole pass over the ports that found no meter tells: each port and
// why it gave no answer, then what to check.
QString NoMeterFindings(const SearchPass &pass);

// The window's notice: the findings, and that the search goes on. Kept on
// screen while it does.
QString NoMeterAdvice(const SearchPass &pass);

// Shown under the advice when a button needs the meter and there is none.
QString NoMeterRefusalText(const QString &buttonCaption);

// Why "Старт" and the quantities' switches stay grey until the meter is
// found and identified.
inline const QString kTextWaitsForMeter =
    QStringLiteral("Доступно, когда прибор найден и опознан");

}  // namespace velt

Q_DECLARE_METATYPE(velt::SearchPass)
