#pragma once

#include "reports/protocol_summary.h"

#include <QList>
#include <QString>

#include <optional>

namespace velt {

// The name the protocol's table sheet has in the book, which the summary's
// charts point into.
inline const QString kProtocolSheetName = QStringLiteral("Протокол");
inline const QString kSummarySheetName = QStringLiteral("Сводка");

struct SummaryCell {
    int row = 0, column = 0;  // from 1
    QString text;
    std::optional<double> number;  // written as a number when set
    QString numberFormat;          // e.g. "0.0", "0.0%"
    bool bold = false;
};

// A line of a chart: its values and the time labels along its axis, as
// absolute ranges into the protocol's table sheet.
struct ChartLine {
    QString name;
    QString categories;  // ='Протокол'!$A$3:$A$122
    QString values;      // ='Протокол'!$B$3:$B$122
};

struct SummaryChart {
    QString title;
    QString valueAxis;
    QList<ChartLine> lines;
    int row = 0, column = 0;  // the top left cell it is placed on, from 1
};

// The second sheet of a protocol book: the header block, the nine
// quantities' figures, the verdict for the category, and native charts of
// the table's columns.
struct SummarySheet {
    QString name = kSummarySheetName;
    QList<QPair<int, double>> columnWidths;  // column from 1, width in characters
    QList<SummaryCell> cells;
    QList<SummaryChart> charts;
};

SummarySheet MakeSummarySheet(const ProtocolSummary &summary, const ProtocolDetails &details);

// The header block as label and value pairs, in order; the PDF shows the
// same lines.
QList<QPair<QString, QString>> HeaderLines(const ProtocolSummary &summary, const ProtocolDetails &details);
// The verdict block as label and value pairs; empty without a category.
QList<QPair<QString, QString>> VerdictLines(const ProtocolSummary &summary, const QLocale &locale = QLocale::system());

}  // namespace velt
