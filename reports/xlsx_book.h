#pragma once

#include "reports/spreadsheet_book.h"
#include "reports/summary_sheet.h"

#include <QHash>
#include <QLocale>
#include <QMap>
#include <QPair>
#include <QVector>

#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <vector>

struct lxw_format;

namespace velt {

// How a cell looks: centred, filled, ruled.
struct Look {
    bool centred = false;
    int fill = 0;
    bool ruled = false;
    bool operator==(const Look &other) const = default;
};

inline size_t qHash(const Look &look, size_t seed = 0)
{
    return ::qHash(look.centred * 1000 + look.fill * 2 + look.ruled, seed);
}

// A spreadsheet book written as an .xlsx file with libxlsxwriter. The
// operations are collected first and the file is written whole by Save.
// A text that reads as a number in the given regional format goes in as a
// number, as the spreadsheet application itself would take it when typed;
// every other text stays text.
class XlsxBook final : public SpreadsheetBook {
public:
    explicit XlsxBook(const QLocale &locale = QLocale::system());
    ~XlsxBook() override;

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

    // From here on the book is written into path as its rows are finished,
    // for a table too long to hold: every range is set before this, cells
    // come row by row from the top, and a row once left is written out and
    // let go (a cell set in it later is lost). Save then writes the rest.
    // False, with the reason, when no file can be made.
    bool WriteAsItGoes(const QString &path, QString *error);

    // Writes the file, or nothing at all: the book is written beside it and
    // put in place only when complete. On failure, error says why. After
    // WriteAsItGoes, path is the one given there.
    bool Save(const QString &path, QString *error);

private:
    struct Writing;
    bool begin(const QString &path, QString *error);
    void setUpSheet();
    // Every row above end out to the file, its cells let go when asked.
    void writeRowsAbove(int end, bool letGo);
    // The formats of row's columns, and which are written for their look.
    void lookRow(int row);
    int lastRow() const;
    lxw_format *formatFor(const Look &look);
    Look lookAt(int row, int column) const;

    QLocale locale_;
    QChar point_;  // the locale's, asked once: the system locale answers slowly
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
    // By row and column, row firstHeldRow_ column 1 at [0][0].
    std::deque<std::vector<Cell>> cells_;
    int firstHeldRow_ = 1;
    std::shared_future<SummarySheet> summary_;
    std::unique_ptr<Writing> writing_;
};

// A cell's text as the number it goes in as, read in locale as typed into
// the spreadsheet; nothing for a text.
std::optional<double> CellNumber(const QString &text, const QLocale &locale);

// The RGB colour of an index of the spreadsheet's default palette (1 to 8).
unsigned PaletteColour(int colorIndex);

}  // namespace velt
