// A survey's protocol as a workbook of one sheet, "Протокол".

#include "reports/survey_protocol.h"

#include "reports/workbook_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <list>
#include <xlsxwriter.h>

namespace velt {

namespace {

constexpr std::uint8_t kPaperA4 = 9;
// The table's columns, A to J; a line's label goes over A:C and its value
// over D:J.
constexpr double kColumnWidths[] = {9, 10, 17, 10, 12, 12, 12, 12, 22, 20};
// Column indexes count from 0, so 9 is J, the table's last column, and kValueColumn 3 is D, where
// a line's value begins.
constexpr lxw_col_t kLastColumn = 9;
constexpr lxw_col_t kValueColumn = 3;
// Characters of the default font a merged value's width holds: its row is
// made as tall as the lines its text wraps to, which the spreadsheet does
// not do by itself for merged cells.
constexpr double kValueCharacters = 12 + 12 + 12 + 12 + 22 + 20 + 10;
// The height, in points, that one wrapped line of text is given.
constexpr double kRowPoints = 15;

// Formats made by the workbook and used across the whole sheet; the writer holds only pointers to
// them.
struct Formats {
    lxw_format *title, *subtitle, *section, *label, *value, *header, *cell;
};

// Each format is added to the book once, here, and shared by every cell that uses it.
Formats makeFormats(lxw_workbook *book)
{
    Formats f{};
    f.title = workbook_add_format(book);
    format_set_bold(f.title);
    format_set_font_size(f.title, 14);
    format_set_align(f.title, LXW_ALIGN_CENTER);
    f.subtitle = workbook_add_format(book);
    format_set_align(f.subtitle, LXW_ALIGN_CENTER);
    f.section = workbook_add_format(book);
    format_set_bold(f.section);
    format_set_font_size(f.section, 12);
    f.label = workbook_add_format(book);
    format_set_bold(f.label);
    format_set_text_wrap(f.label);
    format_set_align(f.label, LXW_ALIGN_VERTICAL_TOP);
    f.value = workbook_add_format(book);
    format_set_text_wrap(f.value);
    format_set_align(f.value, LXW_ALIGN_VERTICAL_TOP);
    f.header = workbook_add_format(book);
    format_set_bold(f.header);
    format_set_text_wrap(f.header);
    format_set_align(f.header, LXW_ALIGN_CENTER);
    format_set_align(f.header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(f.header, LXW_BORDER_THIN);
    format_set_pattern(f.header, LXW_PATTERN_SOLID);
    format_set_bg_color(f.header, 0xE1E1E1);
    f.cell = workbook_add_format(book);
    format_set_text_wrap(f.cell);
    format_set_align(f.cell, LXW_ALIGN_CENTER);
    format_set_align(f.cell, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(f.cell, LXW_BORDER_THIN);
    return f;
}

// The sheet filled from the top, a row at a time.
class SheetWriter {
public:
    // Formats and texts are held by reference, so both must outlive the writer and stay alive
    // until the book is finished.
    SheetWriter(lxw_worksheet *sheet, const Formats &formats, std::list<QByteArray> &texts)
        : sheet_(sheet), f_(formats), texts_(texts)
    {
    }

    // Merges the whole row, A to J, into one cell for a title or a section heading.
    void wide(const QString &text, lxw_format *format)
    {
        worksheet_merge_range(sheet_, row_, 0, row_, kLastColumn, utf8(text), format);
        ++row_;
    }
    void skip() { ++row_; }
    // Each pair takes one row: the label merged over A:C, the value over D:J, and the row sized to
    // whichever wraps to more lines.
    void lines(const DocumentLines &lines)
    {
        for (const auto &[label, value] : lines) {
            worksheet_merge_range(sheet_, row_, 0, row_, kValueColumn - 1, utf8(label), f_.label);
            worksheet_merge_range(sheet_, row_, kValueColumn, row_, kLastColumn, utf8(value), f_.value);
            // kValueCharacters is the sum of the widths of D to J, 100; a value of 250 characters
            // counts as 3 lines, giving a row 45 points high.
            const double lines = std::max(1.0, std::ceil(value.size() / kValueCharacters));
            // 36 is the sum of the widths of A to C (9 + 10 + 17), the width the merged label
            // spans.
            const double labelLines = std::max(1.0, std::ceil(label.size() / 36.0));
            worksheet_set_row(sheet_, row_, kRowPoints * std::max(lines, labelLines), nullptr);
            ++row_;
        }
    }
    // A header row, then one row per table row; cells go in column by column from A and are not
    // merged.
    void table(const DocumentTable &table)
    {
        for (qsizetype c = 0; c < table.headers.size(); ++c)
            worksheet_write_string(sheet_, row_, lxw_col_t(c), utf8(table.headers[c]), f_.header);
        ++row_;
        for (const QList<DocumentCell> &cells : table.rows) {
            for (qsizetype c = 0; c < cells.size(); ++c) {
                const DocumentCell &cell = cells[c];
                // A bare number goes in as one; "25.3 ± 0.3" stays the text it is.
                if (cell.number && cell.text == numberText(*cell.number))
                    worksheet_write_number(sheet_, row_, lxw_col_t(c), *cell.number, f_.cell);
                else
                    worksheet_write_string(sheet_, row_, lxw_col_t(c), utf8(cell.text), f_.cell);
            }
            ++row_;
        }
    }

private:
    // A whole number prints with no decimals and any other with one: a point of 3.0 gives "3",
    // matching its cell text, so it is written as a number.
    static QString numberText(double number)
    {
        return number == std::round(number) ? QString::number(qint64(number)) : QString::number(number, 'f', 1);
    }
    // The library keeps the pointer until the book is closed.
    const char *utf8(const QString &text)
    {
        // A std::list keeps each array at a fixed address as more are added, so pointers already
        // handed to the library remain valid.
        texts_.push_back(text.toUtf8());
        return texts_.back().constData();
    }

    lxw_worksheet *sheet_;
    const Formats &f_;
    std::list<QByteArray> &texts_;
    // The next row to write, counted from 0 as the library counts rows.
    lxw_row_t row_ = 0;
};

}  // namespace

// False, with error set by WorkbookFile, when the book cannot be opened or finished.
bool WriteSurveyBook(const QString &path, const SurveyDocument &document, QString *error)
{
    WorkbookFile file(path);
    lxw_workbook *book = file.open(false, error);
    if (!book)
        return false;
    // Declared before the writer and kept until finish, since the library reads these strings only
    // when the book is written out.
    std::list<QByteArray> texts;
    // The sheet name is kept in the same list so that its bytes live as long as the others.
    texts.push_back(QStringLiteral("Протокол").toUtf8());
    lxw_worksheet *sheet = workbook_add_worksheet(book, texts.back().constData());
    worksheet_set_paper(sheet, kPaperA4);
    worksheet_set_landscape(sheet);
    // One page wide and as many pages tall as the rows need.
    worksheet_fit_to_pages(sheet, 1, 0);
    for (lxw_col_t c = 0; c <= kLastColumn; ++c)
        worksheet_set_column(sheet, c, c, kColumnWidths[c], nullptr);
    const Formats formats = makeFormats(book);
    SheetWriter writer(sheet, formats, texts);
    writer.wide(document.title, formats.title);
    writer.wide(document.subtitle, formats.subtitle);
    // Each section starts after an empty row, with its heading only when it has a title, then its
    // lines, its table and the lines that follow the table.
    for (const DocumentSection &section : document.sections) {
        writer.skip();
        if (!section.title.isEmpty())
            writer.wide(section.title, formats.section);
        writer.lines(section.lines);
        if (section.table)
            writer.table(*section.table);
        writer.lines(section.after);
    }
    // The book is written to path only here; its result decides success.
    return file.finish(error);
}

}  // namespace velt
