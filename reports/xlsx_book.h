#pragma once

#include "reports/spreadsheet_book.h"
#include "reports/summary_sheet.h"

#include <QHash>
#include <QLocale>
#include <QMap>
#include <QPair>
#include <QVector>

#include <future>
#include <optional>
#include <vector>

namespace velt {

// A spreadsheet book written as an .xlsx file with libxlsxwriter. The
// operations are collected first and the file is written whole by Save.
// A text that reads as a number in the given regional format goes in as a
// number, as the spreadsheet application itself would take it when typed;
// every other text stays text.
class XlsxBook final : public SpreadsheetBook {
public:
    explicit XlsxBook(const QLocale &locale = QLocale::system());

    void SetColumnWidth(int column, double width) override;
    void SetFillColorIndex(const QString &range, int colorIndex) override;
    void SetHorizontalAlignment(const QString &range, int alignment) override;
    void SetBorders(const QString &range, int lineStyle) override;
    void SetCell(int row, int column, const QString &text) override;
    void SetNumber(int row, int column, double value) override;

    // A second sheet after the protocol's table, with native charts.
    void SetSummary(const SummarySheet &summary);
    // The same, still being made on another thread: the table is written
    // meanwhile, and Save waits for the summary when it comes to it.
    void SetSummary(std::shared_future<SummarySheet> summary) { summary_ = std::move(summary); }

    // Writes the file, or nothing at all: the book is written beside it and
    // put in place only when complete. On failure, error says why.
    bool Save(const QString &path, QString *error) const;

private:
    QLocale locale_;
    QMap<int, double> widths_;
    QVector<QPair<CellRange, int>> fills_;
    QVector<QPair<CellRange, int>> alignments_;
    QVector<CellRange> borders_;
    // A cell's content: a text, or a number.
    struct Cell {
        QString text;
        std::optional<double> number;
        bool empty() const { return !number && text.isEmpty(); }
    };
    Cell &cellAt(int row, int column);
    // By row and column, row 1 column 1 at [0][0].
    std::vector<std::vector<Cell>> cells_;
    std::shared_future<SummarySheet> summary_;
};

// A cell's text as the number it goes in as, read in locale as typed into
// the spreadsheet; nothing for a text.
std::optional<double> CellNumber(const QString &text, const QLocale &locale);

// The RGB colour of an index of the spreadsheet's default palette (1 to 8).
unsigned PaletteColour(int colorIndex);

}  // namespace velt
