#pragma once

#include <QString>

namespace velt {

// Why name cannot name a station, or empty when it can. A station's name is
// printed in tab-separated lines and shown on terminals and pages, so it
// holds text only: no line break, tab, escape or other control character.
QString StationNameProblem(const QString &name);

}  // namespace velt
