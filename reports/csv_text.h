#pragma once

#include <QByteArray>
#include <QStringList>

namespace velt {

// How a table goes out as text.
//   TabSeparated: cells between tabs, lines ended by LF.
//   Csv: for programs (RFC 4180): "," between cells, a decimal point, CR LF.
//   CsvExcel: for a spreadsheet set up for Russian: ";" between cells, a
//     decimal comma in the values, CR LF, and a UTF-8 byte order mark first,
//     so that the file opens straight into columns with its Cyrillic intact.
enum class TableFormat { TabSeparated, Csv, CsvExcel };

// One row as a line of format; a cell holding the separator, a quote or a
// line break is quoted.
QString TableLine(TableFormat format, const QStringList &cells);

// What the text begins with, before its first line.
QByteArray TableTextStart(TableFormat format);

// One row as a CSV line (RFC 4180).
inline QString CsvLine(const QStringList &cells) { return TableLine(TableFormat::Csv, cells); }

}  // namespace velt
