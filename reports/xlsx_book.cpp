#include "reports/xlsx_book.h"

#include "measure/indices.h"

#include "reports/workbook_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <list>
#include <optional>
#include <set>
#include <utility>
#include <vector>
#include <xlsxwriter.h>


namespace velt {

namespace {

constexpr std::uint8_t kPaperA4 = 9;
constexpr double kSideMarginInches = 0.4;
constexpr double kEndMarginInches = 0.6;
// A range down to this row stands for whole columns: the cells below the
// written ones get the column's format instead of a cell each.
constexpr int kWholeColumnRows = 65536;

// What a cell's text is as a number, as the spreadsheet application would
// take it typed in the locale; nothing for a text. A time of day or a word
// is told at once, a table value read directly, the rest by the locale.
std::optional<double> numberIn(const QString &text, const QLocale &locale, QChar point)
{
    if (const std::optional<double> tenths = ReadTenths(text, point))
        return tenths;
    for (const QChar ch : text)
        if (ch == QLatin1Char(':') || (ch.isLetter() && ch != QLatin1Char('e') && ch != QLatin1Char('E')))
            return std::nullopt;
    bool isNumber = false;
    const double number = locale.toDouble(text.trimmed(), &isNumber);
    if (isNumber && std::isfinite(number))
        return number;
    return std::nullopt;
}

// The summary sheet and its charts. libxlsxwriter keeps pointers to some of
// the texts until the book is closed, so they live in texts.
void writeSummary(lxw_workbook *book, const SummarySheet &summary, std::list<QByteArray> &texts)
{
    const auto keep = [&texts](const QString &text) { return texts.emplace_back(text.toUtf8()).constData(); };
    lxw_worksheet *sheet = workbook_add_worksheet(book, keep(summary.name));
    if (!sheet)
        return;
    worksheet_set_paper(sheet, kPaperA4);
    worksheet_fit_to_pages(sheet, 1, 0);
    worksheet_set_margins(sheet, kSideMarginInches, kSideMarginInches, kEndMarginInches, kEndMarginInches);
    for (const auto &[column, width] : summary.columnWidths)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(column - 1), static_cast<lxw_col_t>(column - 1), width,
                             nullptr);
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    QHash<QString, lxw_format *> numberFormats;
    // In row order: the library writes a row out once the next one begins.
    QList<SummaryCell> cells = summary.cells;
    std::stable_sort(cells.begin(), cells.end(), [](const SummaryCell &a, const SummaryCell &b) {
        return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });
    for (const SummaryCell &cell : cells) {
        const auto r = static_cast<lxw_row_t>(cell.row - 1);
        const auto c = static_cast<lxw_col_t>(cell.column - 1);
        if (cell.number) {
            lxw_format *format = numberFormats.value(cell.numberFormat);
            if (!format) {
                format = workbook_add_format(book);
                format_set_num_format(format, keep(cell.numberFormat));
                format_set_align(format, LXW_ALIGN_LEFT);
                numberFormats.insert(cell.numberFormat, format);
            }
            worksheet_write_number(sheet, r, c, *cell.number, format);
        } else if (!cell.text.isEmpty()) {
            worksheet_write_string(sheet, r, c, keep(cell.text), cell.bold ? bold : nullptr);
        }
    }
    for (const SummaryChart &chartSpec : summary.charts) {
        lxw_chart *chart = workbook_add_chart(book, LXW_CHART_LINE);
        chart_title_set_name(chart, keep(chartSpec.title));
        chart_axis_set_name(chart->y_axis, keep(chartSpec.valueAxis));
        chart_axis_set_name(chart->x_axis, keep(QStringLiteral("Время")));
        chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
        for (const ChartLine &line : chartSpec.lines) {
            lxw_chart_series *series = chart_add_series(chart, keep(line.categories), keep(line.values));
            chart_series_set_name(series, keep(line.name));
        }
        lxw_chart_options options{};
        options.x_scale = 1.6;
        options.y_scale = 1.15;
        worksheet_insert_chart_opt(sheet, static_cast<lxw_row_t>(chartSpec.row - 1),
                                   static_cast<lxw_col_t>(chartSpec.column - 1), chart, &options);
    }
}

}  // namespace

void XlsxBook::SetSummary(const SummarySheet &summary)
{
    std::promise<SummarySheet> made;
    made.set_value(summary);
    summary_ = made.get_future().share();
}

std::optional<double> CellNumber(const QString &text, const QLocale &locale)
{
    return numberIn(text, locale, locale.decimalPoint().front());
}

unsigned PaletteColour(int colorIndex)
{
    static const unsigned palette[] = {0x000000, 0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                       0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    return colorIndex >= 1 && colorIndex <= 8 ? palette[colorIndex] : 0xFFFFFF;
}

XlsxBook::XlsxBook(const QLocale &locale) : locale_(locale), point_(locale.decimalPoint().front())
{
    locale_.setNumberOptions(QLocale::RejectGroupSeparator);
}

void XlsxBook::SetColumnWidth(int column, double width) { widths_[column] = width; }

void XlsxBook::SetFillColorIndex(const QString &range, int colorIndex)
{
    const CellRange r = ParseRange(range);
    if (r.valid())
        fills_.append({r, colorIndex});
}

void XlsxBook::SetHorizontalAlignment(const QString &range, int alignment)
{
    const CellRange r = ParseRange(range);
    if (r.valid())
        alignments_.append({r, alignment});
}

void XlsxBook::SetBorders(const QString &range, int lineStyle)
{
    const CellRange r = ParseRange(range);
    if (r.valid() && lineStyle > 0)
        borders_.append(r);
}

XlsxBook::Cell &XlsxBook::cellAt(int row, int column)
{
    const auto index = static_cast<size_t>(row - firstHeldRow_);
    if (cells_.size() <= index)
        cells_.resize(index + 1);
    std::vector<Cell> &cells = cells_[index];
    if (cells.size() < static_cast<size_t>(column)) {
        // A row is mostly filled from its first column on: room for a
        // table's width at once.
        cells.reserve(std::max<size_t>(static_cast<size_t>(column), 12));
        cells.resize(static_cast<size_t>(column));
    }
    return cells[static_cast<size_t>(column - 1)];
}

void XlsxBook::SetCell(int row, int column, const QString &text)
{
    if (row < firstHeldRow_ || column < 1)
        return;
    if (writing_)
        writeRowsAbove(row, true);
    Cell &cell = cellAt(row, column);
    cell.text = text;
    cell.number.reset();
}

void XlsxBook::SetNumber(int row, int column, double value)
{
    if (row < firstHeldRow_ || column < 1)
        return;
    if (writing_)
        writeRowsAbove(row, true);
    Cell &cell = cellAt(row, column);
    cell.text.clear();
    cell.number = value;
}

struct XlsxBook::Writing {
    explicit Writing(const QString &path) : file(path) {}
    WorkbookFile file;
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    QHash<Look, lxw_format *> formats;
    std::vector<const CellRange *> ranges;  // fills and rules, every one a cell is written for
    int nextRow = 1;
    // The looks of the last row written, by column: a row reached by the
    // same ranges as the one before it looks the same in every column, so a
    // long table is looked up once, not cell by cell.
    std::vector<char> reaching, lookedReaching;
    std::vector<lxw_format *> rowFormats;
    std::vector<char> drawn;  // filled or ruled: written even when empty
    bool looked = false;
};

XlsxBook::~XlsxBook() = default;

bool XlsxBook::WriteAsItGoes(const QString &path, QString *error) { return writing_ || begin(path, error); }

bool XlsxBook::begin(const QString &path, QString *error)
{
    // Every cell goes out in row order, so the library writes each row as it
    // is finished instead of keeping the sheet.
    auto writing = std::make_unique<Writing>(path);
    writing->book = writing->file.open(true, error);
    if (!writing->book)
        return false;
    writing_ = std::move(writing);
    return true;
}

// The sheet with its columns' widths and looks, and the ranges each cell is
// written for: taken when the first row goes out, every range set by then.
void XlsxBook::setUpSheet()
{
    Writing &w = *writing_;
    const QByteArray sheetName = kProtocolSheetName.toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(w.book, sheetName.constData());
    w.sheet = sheet;
    // Printed, the table's ten columns go across one landscape page, its
    // heading rows repeated on every page.
    worksheet_set_landscape(sheet);
    worksheet_set_paper(sheet, kPaperA4);
    worksheet_fit_to_pages(sheet, 1, 0);
    worksheet_repeat_rows(sheet, 0, 1);
    worksheet_set_margins(sheet, kSideMarginInches, kSideMarginInches, kEndMarginInches, kEndMarginInches);

    // Whole columns that are centred, with their widths.
    std::set<int> columns(widths_.keyBegin(), widths_.keyEnd());
    for (const auto &[range, alignment] : alignments_)
        if (range.firstRow <= 1 && range.lastRow >= kWholeColumnRows)
            for (int c = range.firstColumn; c <= range.lastColumn; ++c)
                columns.insert(c);
    for (int column : columns) {
        Look look;
        for (const auto &[range, alignment] : alignments_)
            if (range.firstRow <= 1 && range.lastRow >= kWholeColumnRows && range.contains(1, column))
                look.centred = alignment == kAlignCentred;
        const double width = widths_.value(column, LXW_DEF_COL_WIDTH);
        worksheet_set_column(sheet, static_cast<lxw_col_t>(column - 1), static_cast<lxw_col_t>(column - 1), width,
                             formatFor(look));
    }
    for (const auto &[range, colour] : fills_)
        w.ranges.push_back(&range);
    for (const CellRange &range : borders_)
        w.ranges.push_back(&range);
}

lxw_format *XlsxBook::formatFor(const Look &look)
{
    if (look == Look{})
        return nullptr;
    if (lxw_format *known = writing_->formats.value(look))
        return known;
    lxw_format *format = workbook_add_format(writing_->book);
    if (look.centred)
        format_set_align(format, LXW_ALIGN_CENTER);
    if (look.fill) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, PaletteColour(look.fill));
    }
    if (look.ruled)
        format_set_border(format, LXW_BORDER_THIN);
    writing_->formats.insert(look, format);
    return format;
}

Look XlsxBook::lookAt(int row, int column) const
{
    Look look;
    for (const auto &[range, alignment] : alignments_)
        if (range.contains(row, column))
            look.centred = alignment == kAlignCentred;
    for (const auto &[range, colour] : fills_)
        if (range.contains(row, column))
            look.fill = colour;
    for (const CellRange &range : borders_)
        look.ruled = look.ruled || range.contains(row, column);
    return look;
}

int XlsxBook::lastRow() const
{
    int last = firstHeldRow_ - 1 + static_cast<int>(cells_.size());
    for (const auto &[range, colour] : fills_)
        last = std::max(last, range.lastRow);
    for (const CellRange &range : borders_)
        last = std::max(last, range.lastRow);
    return last;
}

void XlsxBook::lookRow(int row)
{
    Writing &w = *writing_;
    w.reaching.clear();
    const auto reaches = [&](const CellRange &range) {
        const bool reached = range.firstRow <= row && row <= range.lastRow;
        w.reaching.push_back(reached);
        return reached;
    };
    int width = 0;
    for (const auto &[range, alignment] : alignments_)
        if (reaches(range))
            width = std::max(width, range.lastColumn);
    int drawnWidth = 0;
    for (const auto &[range, colour] : fills_)
        if (reaches(range))
            drawnWidth = std::max(drawnWidth, range.lastColumn);
    for (const CellRange &range : borders_)
        if (reaches(range))
            drawnWidth = std::max(drawnWidth, range.lastColumn);
    if (w.looked && w.reaching == w.lookedReaching)
        return;
    w.looked = true;
    w.lookedReaching = w.reaching;
    width = std::max(width, drawnWidth);
    w.rowFormats.assign(static_cast<size_t>(width) + 1, nullptr);
    for (int column = 1; column <= width; ++column)
        w.rowFormats[static_cast<size_t>(column)] = formatFor(lookAt(row, column));
    w.drawn.assign(static_cast<size_t>(drawnWidth) + 1, 0);
    for (const CellRange *range : w.ranges)
        if (range->firstRow <= row && row <= range->lastRow)
            for (int c = std::max(range->firstColumn, 1); c <= range->lastColumn; ++c)
                w.drawn[static_cast<size_t>(c)] = 1;
}

void XlsxBook::writeRowsAbove(int end, bool letGo)
{
    // Every cell with a text, a fill or a rule, row by row in column order:
    // the library keeps its rows in a tree and is fastest fed from the top.
    Writing &w = *writing_;
    if (!w.sheet)
        setUpSheet();
    for (int row = w.nextRow; row < end; ++row) {
        const std::vector<Cell> *texts =
            row >= firstHeldRow_ && static_cast<size_t>(row - firstHeldRow_) < cells_.size()
                ? &cells_[static_cast<size_t>(row - firstHeldRow_)]
                : nullptr;
        lookRow(row);
        const size_t textColumns = texts ? texts->size() : 0;
        const size_t lastColumn = std::max(textColumns, w.drawn.empty() ? 0 : w.drawn.size() - 1);
        for (size_t column = 1; column <= lastColumn; ++column) {
            const Cell *cell = column <= textColumns ? &(*texts)[column - 1] : nullptr;
            const bool written = cell && !cell->empty();  // an empty cell is written only for its look
            if (!written && !(column < w.drawn.size() && w.drawn[column]))
                continue;
            lxw_format *format = column < w.rowFormats.size() ? w.rowFormats[column] : nullptr;
            const auto r = static_cast<lxw_row_t>(row - 1);
            const auto c = static_cast<lxw_col_t>(column - 1);
            if (!written) {
                if (format)
                    worksheet_write_blank(w.sheet, r, c, format);
                continue;
            }
            if (cell->number)
                worksheet_write_number(w.sheet, r, c, *cell->number, format);
            else if (const std::optional<double> number = numberIn(cell->text, locale_, point_))
                worksheet_write_number(w.sheet, r, c, *number, format);
            else
                worksheet_write_string(w.sheet, r, c, cell->text.toUtf8().constData(), format);
        }
    }
    w.nextRow = std::max(w.nextRow, end);
    if (!letGo)
        return;
    while (firstHeldRow_ < end && !cells_.empty()) {
        cells_.pop_front();
        ++firstHeldRow_;
    }
    firstHeldRow_ = std::max(firstHeldRow_, end);
}

bool XlsxBook::Save(const QString &path, QString *error)
{
    // A book written whole keeps its cells: it can be changed and saved
    // again.
    const bool whole = !writing_;
    if (whole && !begin(path, error))
        return false;
    writeRowsAbove(lastRow() + 1, !whole);
    std::list<QByteArray> summaryTexts;
    if (summary_.valid())
        writeSummary(writing_->book, summary_.get(), summaryTexts);
    const std::unique_ptr<Writing> writing = std::move(writing_);
    return writing->file.finish(error);
}

}  // namespace velt
