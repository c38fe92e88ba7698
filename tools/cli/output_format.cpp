#include "tools/cli/output_format.h"

#include <QFileInfo>

#include <unistd.h>

namespace velt::cli {

namespace {

std::optional<OutputFormat> formatNamed(const QString &name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("tsv"))
        return OutputFormat::Table;
    if (lower == QLatin1String("csv"))
        return OutputFormat::Csv;
    if (lower == QLatin1String("xlsx"))
        return OutputFormat::Workbook;
    if (lower == QLatin1String("pdf"))
        return OutputFormat::Pdf;
    return std::nullopt;
}

}  // namespace

bool IsBinary(OutputFormat format) { return format == OutputFormat::Workbook || format == OutputFormat::Pdf; }

QString WholeFileName(const QString &file)
{
    return file == QLatin1String("-") ? QStringLiteral("/dev/stdout") : file;
}

std::optional<OutputFormat> ChooseOutputFormat(const QString &file, const QString &formatOption,
                                               std::optional<OutputFormat> otherwise, QString *usage)
{
    const bool toStandardOutput = file == QLatin1String("-");
    std::optional<OutputFormat> format;
    if (!formatOption.isEmpty()) {
        format = formatNamed(formatOption);
        if (!format) {
            *usage = QStringLiteral("--format: expected tsv, csv, xlsx or pdf, got \"%1\"").arg(formatOption);
            return std::nullopt;
        }
    } else if (toStandardOutput) {
        format = OutputFormat::Table;
    } else {
        format = formatNamed(QFileInfo(file).suffix());
        if (!format)
            format = otherwise;
        if (!format) {
            *usage = QStringLiteral("FILE ends in .xlsx, .pdf, .csv or .tsv, or --format names the format");
            return std::nullopt;
        }
    }
    // A workbook's bytes would only garble the terminal.
    if (toStandardOutput && IsBinary(*format) && ::isatty(STDOUT_FILENO) == 1) {
        *usage = QStringLiteral("-o -: a workbook or PDF is not written to a terminal; redirect standard output");
        return std::nullopt;
    }
    return format;
}

}  // namespace velt::cli
