/*
 * Turns the -o FILE and --format pair into one OutputFormat, then maps that format on for the
 * writers. ChooseOutputFormat tries the choices in order. First comes an explicit --format word,
 * then "-" (standard output), then the file's suffix through formatNamed, and last the caller's
 * fallback. Each refusal puts its text in usage and returns nullopt. IsBinary, TableFormatOf and
 * WholeFileName are small mappings used once a format has been chosen.
 */
#include "tools/cli/output_format.h"

#include "tools/cli/messages.h"

#include <QFileInfo>

#include <unistd.h>

namespace velt::cli {

namespace {

// Matching ignores case through toLower, so "XLSX" and "Tsv" both match. The word "tsv" gives
// Table. Any other word, the empty one included, gives nullopt.
std::optional<OutputFormat> formatNamed(const QString &name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("tsv"))
        return OutputFormat::Table;
    if (lower == QLatin1String("csv"))
        return OutputFormat::Csv;
    if (lower == QLatin1String("csv-excel"))
        return OutputFormat::CsvExcel;
    if (lower == QLatin1String("xlsx"))
        return OutputFormat::Workbook;
    if (lower == QLatin1String("pdf"))
        return OutputFormat::Pdf;
    return std::nullopt;
}

}  // namespace

bool IsBinary(OutputFormat format) { return format == OutputFormat::Workbook || format == OutputFormat::Pdf; }

// Only Csv and CsvExcel have table formats of their own. Every other format, Workbook and Pdf
// included, falls to TabSeparated.
TableFormat TableFormatOf(OutputFormat format)
{
    return format == OutputFormat::Csv        ? TableFormat::Csv
           : format == OutputFormat::CsvExcel ? TableFormat::CsvExcel
                                              : TableFormat::TabSeparated;
}

// "-" is the only name rewritten; any other name comes back unchanged.
QString WholeFileName(const QString &file)
{
    return file == QLatin1String("-") ? QStringLiteral("/dev/stdout") : file;
}

std::optional<OutputFormat> ChooseOutputFormat(const QString &file, const QString &formatOption,
                                               std::optional<OutputFormat> otherwise, QString *usage)
{
    const bool toStandardOutput = file == QLatin1String("-");
    std::optional<OutputFormat> format;
    // An explicit --format wins over the extension, so "-o out.csv --format xlsx" gives Workbook.
    if (!formatOption.isEmpty()) {
        format = formatNamed(formatOption);
        if (!format) {
            *usage = QStringLiteral("--format: ожидается tsv, csv, csv-excel, xlsx или pdf, задано «%1»").arg(formatOption);
            return std::nullopt;
        }
    } else if (toStandardOutput) {
        // Standard output has no extension to read, so without --format it gets tab-separated
        // text.
        format = OutputFormat::Table;
    } else {
        // suffix() is the text after the last dot, so "report.v2.CSV" gives "CSV", which
        // formatNamed maps to Csv.
        const QString extension = QFileInfo(file).suffix();
        // csv-excel is a format, not an extension: a .csv file is for programs
        // unless --format says otherwise.
        format = extension.compare(QLatin1String("csv-excel"), Qt::CaseInsensitive) == 0 ? std::nullopt
                                                                                          : formatNamed(extension);
        // An extension that is present but unknown is an error, not a reason to use the fallback.
        // Only a name with no extension at all goes on to otherwise.
        if (!format && !extension.isEmpty()) {
            *usage = QStringLiteral("%1: расширение «.%2» не знакомо; известны .tsv, .csv, .xlsx и .pdf, "
                                    "или задайте формат: --format tsv|csv|csv-excel|xlsx|pdf")
                         .arg(file, extension);
            return std::nullopt;
        }
        if (!format)
            format = otherwise;
        // Reached only for a name without an extension when the caller passed nullopt as
        // otherwise.
        if (!format) {
            *usage = Tr("ФАЙЛ должен оканчиваться на .xlsx, .pdf, .csv или .tsv, или задайте формат: --format");
            return std::nullopt;
        }
    }
    // A workbook's bytes would only garble the terminal.
    if (toStandardOutput && IsBinary(*format) && ::isatty(STDOUT_FILENO) == 1) {
        *usage = Tr("-o -: книга или PDF не выводятся на терминал; перенаправьте стандартный вывод");
        // With -o -, a binary format can only come from --format, since standard output otherwise
        // gets Table. A pipe or a redirect to a file still receives the bytes.
        return std::nullopt;
    }
    return format;
}

}  // namespace velt::cli
