#pragma once

#include <QStringList>

namespace velt {

// One row as a CSV line (RFC 4180): cells separated by ",", a cell holding a
// separator, a quote or a line break quoted, the line ended by CR LF.
QString CsvLine(const QStringList &cells);

}  // namespace velt
