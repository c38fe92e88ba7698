#pragma once

// Where the PDF protocol's table lies on its A4 page, in points: its cells,
// its yellow header row and its rules.

#include "measure/measurement_record.h"
#include "reports/pdf_page.h"

#include <QColor>
#include <QLineF>
#include <QRectF>
#include <QVector>

namespace velt::protocol_table {

constexpr double kRowHeight = 13.0;
inline const QColor kHeaderFill{255, 255, 0};

// The column's box in a row whose top is at top: the time's column is
// wider than the values'.
inline QRectF CellRect(int column, double top)
{
    using namespace pdf_page;
    const double timeWidth = kBodyWidth / kRecordColumns * 1.6;
    const double otherWidth = (kBodyWidth - timeWidth) / (kRecordColumns - 1);
    const double left = kMargin + (column == 0 ? 0 : timeWidth + (column - 1) * otherWidth);
    return QRectF(left, top, column == 0 ? timeWidth : otherWidth, kRowHeight);
}

// The header row's band, filled as one.
inline QRectF HeaderBand(double headerTop)
{
    return QRectF(pdf_page::kMargin, headerTop, pdf_page::kBodyWidth, kRowHeight);
}

// The header's rules and those of the rows under it as one grid: a line a
// row and a column, not a rectangle a cell.
inline QVector<QLineF> TableRules(double headerTop, int rows)
{
    using namespace pdf_page;
    const double top = headerTop + kRowHeight;
    const double bottom = top + rows * kRowHeight;
    QVector<QLineF> rules;
    rules.reserve(rows + 2 + kRecordColumns + 1);
    for (int i = -1; i <= rows; ++i)
        rules << QLineF(kMargin, top + i * kRowHeight, kMargin + kBodyWidth, top + i * kRowHeight);
    for (int column = 0; column <= kRecordColumns; ++column) {
        const double x = column < kRecordColumns ? CellRect(column, top).left() : kMargin + kBodyWidth;
        rules << QLineF(x, headerTop, x, bottom);
    }
    return rules;
}

}  // namespace velt::protocol_table
