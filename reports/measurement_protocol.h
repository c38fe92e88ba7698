#pragma once

#include "reports/protocol_rows.h"

#include <QString>
#include <QStringList>

namespace velt {

class SpreadsheetBook;

inline const QString kProtocolTitle = QStringLiteral("ПРОТОКОЛ ИЗМЕРЕНИЙ ПАРАМЕТРОВ МИКРОКЛИМАТА");

// The table's first row of readings, under the title and the headers.
inline constexpr int kProtocolFirstDataRow = 3;

// The protocol's own header texts, row 2, columns A to J.
const QStringList &ProtocolHeaders();

// The protocol into a book: column widths, the yellow header, centring,
// title, headers, grid rules down to the last reading, and a row each: the
// time label as text, each value as the number its table shows ("-" for a
// dew point not computed), a gap's values left empty.
void WriteProtocol(SpreadsheetBook &book, const QList<ProtocolRow> &rows);

// The same table a row at a time, for rows read as they come: the look, the
// title and the headers at once, for rowCount rows whose labels carry their
// dates when dated; then each row under the last.
class ProtocolTable {
public:
    ProtocolTable(SpreadsheetBook &book, int rowCount, bool dated);
    void Add(const ProtocolRow &row);

private:
    SpreadsheetBook &book_;
    bool dated_;
    int nextRow_ = kProtocolFirstDataRow;
};

}  // namespace velt
