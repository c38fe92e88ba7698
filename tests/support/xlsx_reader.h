#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace velt::test {

// One part of an .xlsx package as it is stored ("xl/charts/chart1.xml");
// empty when there is no such part.
QByteArray XlsxPart(const QString &path, const QString &part);

// Reads back a worksheet of an .xlsx file (the first unless told):
// cell values, column widths and the look of each cell (fill, centring,
// rules).
class XlsxSheet {
public:
    struct Cell {
        QString text;        // the shown text: a string, or the number as written
        bool number = false;
        int style = 0;
    };
    struct Look {
        QString fillRgb;     // "FFFFFF00" for yellow; empty without a fill
        bool centred = false;
        bool ruledAllEdges = false;
    };

    bool load(const QString &path, QString *error = nullptr, int sheet = 1);

    std::optional<Cell> cell(const QString &ref) const;
    QString text(const QString &ref) const { return cell(ref) ? cell(ref)->text : QString(); }
    // The look of a cell; a cell that is not stored has its column's look.
    Look look(const QString &ref) const;
    double columnWidth(int column) const;  // 1-based; 0 when not set
    int lastRow() const;
    int cellCount() const { return static_cast<int>(cells_.size()); }
    // Every stored cell by its reference ("B12").
    const QMap<QString, Cell> &cells() const { return cells_; }

private:
    QMap<QString, Cell> cells_;
    QMap<int, double> widths_;
    QMap<int, int> columnStyles_;
    QVector<Look> styles_;
};

// A sheet of label and value rows: column A's text to the given column's
// text on the same row.
QMap<QString, QString> ValuesBesideLabels(const XlsxSheet &sheet, const QString &column = QStringLiteral("B"));

}  // namespace velt::test
