#include "reports/measurement_protocol.h"

#include "measure/indices.h"
#include "measure/measurement_record.h"
#include "reports/spreadsheet_book.h"

namespace velt {

namespace {
constexpr int kTableColumns = 10;
constexpr int kRuledColumns = 11;  // column K is ruled and filled, never written
constexpr int kYellow = 6;
constexpr int kContinuous = 1;
}  // namespace

const QStringList &ProtocolHeaders()
{
    static const QStringList headers = {
        QStringLiteral("Время"),    QStringLiteral("THC, *C"),  QStringLiteral("WBGT, *C"),
        QStringLiteral("RH, %"),    QStringLiteral("tв., *C"),  QStringLiteral("tсф., *C"),
        QStringLiteral("tвт., *C"), QStringLiteral("tтр., *C"), QStringLiteral("tрад., *C"),
        QStringLiteral("W, Вт/м2")};
    return headers;
}

void WriteProtocol(SpreadsheetBook &book, const QList<ProtocolRow> &rows)
{
    book.SetColumnWidth(1, 17);
    for (int column = 2; column <= kRuledColumns; ++column)
        book.SetColumnWidth(column, 11);
    book.SetFillColorIndex(QStringLiteral("A2:K2"), kYellow);
    book.SetHorizontalAlignment(QStringLiteral("A1:J65536"), kAlignCentred);
    book.SetCell(1, 5, kProtocolTitle);
    for (int column = 0; column < kTableColumns; ++column)
        book.SetCell(2, column + 1, ProtocolHeaders()[column]);
    // The rules reach the last reading: the header row and a row each.
    const int lastRuledRow = static_cast<int>(rows.size()) + kProtocolFirstDataRow - 1;
    book.SetBorders(QStringLiteral("A2:K%1").arg(lastRuledRow), kContinuous);
    // Row by row: a book keeps its cells by row.
    const QStringList labels = ProtocolLabels(rows);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int sheetRow = kProtocolFirstDataRow + static_cast<int>(i);
        book.SetCell(sheetRow, 1, labels[i]);
        if (rows[i].gap)
            continue;
        const MeasurementRecord &record = rows[i].record;
        for (int column = 1; column < kTableColumns; ++column) {
            // The number its text reads back as, exactly; a dew point not
            // computed is the table's "-".
            if (const std::optional<double> value = record.shownNumber(column))
                book.SetNumber(sheetRow, column + 1, *value);
            else
                book.SetCell(sheetRow, column + 1, record.cell(column));
        }
    }
}

}  // namespace velt
