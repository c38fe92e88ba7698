#pragma once

// The floor under a protocol workbook: libxlsxwriter alone writing the
// cells of its table.

#include <QList>
#include <QString>
#include <QStringList>

namespace velt {
struct ProtocolRow;
}

namespace velt::bench {

// A protocol's rows as its table shows them: the header and a row each.
QList<QStringList> XlsxTableOf(const QList<ProtocolRow> &rows);

// How much of the protocol's table the floor writes.
enum class XlsxFloor {
    Bare,   // the values and times alone, without a format
    Ruled,  // the same, every cell centred and ruled
    // The cells the protocol's sheet has: the title, the filled header,
    // the values and times centred and ruled, and column K ruled beside
    // every row without a value of its own.
    AsTable,
};

// The floor: libxlsxwriter alone writing the same table's cells in row
// order, the values as numbers read beforehand and the times as text, in
// the mode that writes each row out as it is finished. Milliseconds.
double XlsxFloorMs(const QString &path, const QList<QStringList> &table, XlsxFloor floor);

}  // namespace velt::bench
