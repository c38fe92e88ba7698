#include "reports/csv_text.h"

#include <QRegularExpression>

namespace velt {

namespace {

QString separated(const QStringList &cells, QChar separator)
{
    QStringList fields;
    for (QString cell : cells) {
        if (cell.contains(separator) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\n')))
            cell = QLatin1Char('"') + cell.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        fields << cell;
    }
    return fields.join(separator) + QStringLiteral("\r\n");
}

// A value's decimal point becomes a comma; a time label's points ("8:0
// 9.3.17") and a heading's stay as they are.
QString withDecimalComma(QString cell)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+\\.[0-9]+$"));
    if (number.match(cell).hasMatch())
        cell.replace(QLatin1Char('.'), QLatin1Char(','));
    return cell;
}

}  // namespace

QString TableLine(TableFormat format, const QStringList &cells)
{
    switch (format) {
    case TableFormat::TabSeparated: return cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    case TableFormat::Csv: return separated(cells, QLatin1Char(','));
    case TableFormat::CsvExcel: {
        QStringList values;
        values.reserve(cells.size());
        for (const QString &cell : cells)
            values << withDecimalComma(cell);
        return separated(values, QLatin1Char(';'));
    }
    }
    return {};
}

QByteArray TableTextStart(TableFormat format)
{
    return format == TableFormat::CsvExcel ? QByteArrayLiteral("\xEF\xBB\xBF") : QByteArray();
}

}  // namespace velt
