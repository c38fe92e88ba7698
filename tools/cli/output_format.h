#pragma once

#include <QString>

#include <optional>

namespace velt::cli {

// What -o FILE receives.
enum class OutputFormat { Table, Csv, Workbook, Pdf };

// The format asked for with --format (tsv, csv, xlsx, pdf) or, without it,
// told by FILE's name: .xlsx, .pdf, .csv, .tsv; any other name gets
// otherwise (nullopt: the name tells nothing the command can use). FILE "-"
// is standard output. Null with the usage error's text in usage when the
// choice is wrong: an unknown format, or a workbook or PDF for a terminal.
std::optional<OutputFormat> ChooseOutputFormat(const QString &file, const QString &formatOption,
                                               std::optional<OutputFormat> otherwise, QString *usage);

bool IsBinary(OutputFormat format);

// The name a whole file for FILE is written to: standard output for "-".
QString WholeFileName(const QString &file);

}  // namespace velt::cli
