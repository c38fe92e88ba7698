#pragma once

#include "reports/protocol_rows.h"

#include <QWidget>

class QComboBox;
class QPushButton;
class QStackedWidget;

namespace velt {

class ChartView;
class StringGrid;

// The page "Дата логгер": the chosen logged quantity as a chart, the logger
// table over it on demand, and the download button.
class LoggerPage : public QWidget {
    Q_OBJECT
public:
    explicit LoggerPage(QWidget *parent = nullptr);

    QComboBox *ComboBoxZ;
    ChartView *ChartValue;
    // Series1..Series10 of ChartValue, by number.
    int Series(int number) const { return number - 1; }
    QPushButton *ButtonZagruzit;
    StringGrid *StringGridL;

    void ShowTable(bool shown);
    bool TableShown() const;

    // An empty table and four empty curves in their colours.
    void ClearRows();
    // The same, the rows shown handed over: held by nothing else, their
    // list is written over in place by the next reading, and each row let
    // go where the one that takes its place is made.
    QList<ProtocolRow> TakeRows();
    // A row at the table's end and its four points at x, labelled; the
    // chart is left to be repainted by the caller.
    void AddRow(double x, const ProtocolRow &row, const QString &label);
    // Many rows at once, each at its x and labelled with it. A gap (a
    // reading the meter missed) shows its time and empty cells in the
    // table, and a break in each curve.
    void AddRows(const QList<double> &xs, const QList<ProtocolRow> &rows);
    // The table's rows, in its order, as a protocol takes them.
    const QList<ProtocolRow> &rows() const { return rows_; }

private:
    // Keeps which row a point at x shows where the chart keeps the point:
    // in ascending order of x, after the points already at x.
    void rememberRow(double x, int row);

    QStackedWidget *stack_;
    // The chart's points in its own order: their x and their row in the
    // table, whose time label the bottom axis shows under each point. A
    // second download adds points among the first one's, so the table's
    // order is not theirs.
    QList<double> pointXs_;
    QList<int> pointRows_;
    QList<ProtocolRow> rows_;
};

}  // namespace velt
