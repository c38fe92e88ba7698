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
    LabelDating dating;
    for (const ProtocolRow &row : rows)
        dating.Add(row);
    ProtocolTable table(book, static_cast<int>(rows.size()), dating.dated());
    for (const ProtocolRow &row : rows)
        table.Add(row);
}

ProtocolTable::ProtocolTable(SpreadsheetBook &book, int rowCount, bool dated) : book_(book), dated_(dated)
{
    book.SetColumnWidth(1, 17);
    for (int column = 2; column <= kRuledColumns; ++column)
        book.SetColumnWidth(column, 11);
    book.SetFillColorIndex(QStringLiteral("A2:K2"), kYellow);
    book.SetHorizontalAlignment(QStringLiteral("A1:J65536"), kAlignCentred);
    // The rules reach the last reading: the header row and a row each.
    const int lastRuledRow = rowCount + kProtocolFirstDataRow - 1;
    book.SetBorders(QStringLiteral("A2:K%1").arg(lastRuledRow), kContinuous);
    book.SetCell(1, 5, kProtocolTitle);
    for (int column = 0; column < kTableColumns; ++column)
        book.SetCell(2, column + 1, ProtocolHeaders()[column]);
}

void ProtocolTable::Add(const ProtocolRow &row)
{
    // Row by row: a book keeps its cells by row.
    const int sheetRow = nextRow_++;
    book_.SetCell(sheetRow, 1, ProtocolLabel(row, dated_));
    if (row.gap)
        return;
    const MeasurementRecord &record = row.record;
    for (int column = 1; column < kTableColumns; ++column) {
        // The number its text reads back as, exactly; a dew point not
        // computed is the table's "-".
        if (const std::optional<double> value = record.shownNumber(column))
            book_.SetNumber(sheetRow, column + 1, *value);
        else
            book_.SetCell(sheetRow, column + 1, record.cell(column));
    }
}

}  // namespace velt
