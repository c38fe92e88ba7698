#pragma once

#include "reports/csv_text.h"

#include <QString>

#include <optional>

namespace velt::cli {

// What -o FILE receives.
enum class OutputFormat { Table, Csv, CsvExcel, Workbook, Pdf };

// The format asked for with --format (tsv, csv, csv-excel, xlsx, pdf) or,
// without it, told by FILE's name: .xlsx, .pdf, .csv, .tsv; a name without
// an extension gets otherwise (nullopt: the name tells nothing the command
// can use). FILE "-" is standard output. Null with the usage error's text in
// usage when the choice is wrong: an unknown format or extension, or a
// workbook or PDF for a terminal.
std::optional<OutputFormat> ChooseOutputFormat(const QString &file, const QString &formatOption,
                                               std::optional<OutputFormat> otherwise, QString *usage);

bool IsBinary(OutputFormat format);

// How a text format's table is written.
TableFormat TableFormatOf(OutputFormat format);

// The name a whole file for FILE is written to: standard output for "-".
QString WholeFileName(const QString &file);

}  // namespace velt::cli
