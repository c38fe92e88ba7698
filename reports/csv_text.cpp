#include "reports/csv_text.h"

namespace velt {

QString CsvLine(const QStringList &cells)
{
    QStringList fields;
    for (QString cell : cells) {
        if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\n')))
            cell = QLatin1Char('"') + cell.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        fields << cell;
    }
    return fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

}  // namespace velt
