// A survey's protocol on A4 pages.

#include "reports/survey_protocol.h"

#include "reports/output_target.h"
#include "reports/pdf_page.h"
#include "reports/writer_buffers.h"

#include <QBuffer>
#include <QPdfWriter>

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <functional>

namespace velt {

namespace {

using namespace pdf_page;
// Points on the page: label column width for placeLines (values start 6 further right), the gap
// under each label/value pair, the padding inside each table cell on every side, and the space
// skipped before each section.
constexpr double kLabelWidth = 205.0;
constexpr double kLineGap = 1.5;
constexpr double kCellPadding = 2.0;
constexpr double kSectionGap = 10.0;

// A text broken between words into the lines it takes in width; a word
// wider than the width is broken where it must.
QStringList wrapped(const QString &text, double width, double points, bool bold = false)
{
    const QFontMetricsF metrics(fontOf(PointsOfThePage(), points, bold), &PointsOfThePage());
    QStringList lines;
    // Each '\n' starts a new paragraph, and each paragraph ends with one pushed line even when
    // empty, so a blank line in the text keeps its height.
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (QString word : paragraph.split(QLatin1Char(' '))) {
            // Words are joined one by one: with line "a b" and word "c", "a b c" is kept if it
            // fits the width, otherwise "a b" is flushed and "c" starts the next line.
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (metrics.horizontalAdvance(longer) <= width) {
                line = longer;
                continue;
            }
            // An empty line is not flushed, so a first word too wide for the width leaves no blank
            // line before its pieces.
            if (!line.isEmpty())
                lines << line;
            // The longest prefix that fits is cut off, never shorter than one character, so each
            // pass shortens the word and the loop ends; a single character wider than width stays
            // whole, and the leftover starts the next line.
            while (metrics.horizontalAdvance(word) > width && word.size() > 1) {
                qsizetype fits = word.size() - 1;
                while (fits > 1 && metrics.horizontalAdvance(word.left(fits)) > width)
                    --fits;
                lines << word.left(fits);
                word = word.mid(fits);
            }
            line = word;
        }
        lines << line;
    }
    return lines;
}

// 9-point text takes 12.15 points a line, 7-point table text 9.45.
double lineHeight(double points) { return points * 1.35; }

// The pages as drawing steps: each at its page and height, laid out once,
// so that the count of pages is known before the first is painted.
class Pages {
public:
    using Draw = std::function<void(QPainter &, const QPaintDevice &, double top)>;

    // Something of height that is not to be split; a new page first when
    // it does not fit, headed by repeat (of repeatHeight) when one is given.
    void place(double height, Draw draw, const Draw &repeat = {}, double repeatHeight = 0)
    {
        // A new page only when the step would cross the body's bottom and this page already holds
        // something, so a step taller than a whole page is still placed at the top rather than
        // pushed on forever.
        if (y_ + height > bodyBottom() && y_ > kMargin) {
            ++page_;
            y_ = kMargin;
            if (repeat) {
                // The repeat, such as a table's header row, is drawn at the top of the new page
                // before the step that forced the break.
                steps_.push_back({page_, y_, repeat});
                y_ += repeatHeight;
            }
        }
        steps_.push_back({page_, y_, std::move(draw)});
        y_ += height;
    }
    // Only moves the cursor; a skip past the bottom makes the next place start a new page.
    void skip(double height) { y_ += height; }
    int count() const { return page_; }

    void paint(QPagedPaintDevice &device, QPainter &painter) const
    {
        int page = 1;
        for (const Step &step : steps_) {
            // page_ only grows by one, so the steps come in page order; each page gets its footer
            // before the device moves to the next.
            while (page < step.page) {
                footer(device, painter, page);
                device.newPage();
                ++page;
            }
            step.draw(painter, device, step.top);
        }
        // The last page's footer; with no steps at all, page 1 still reads "стр. 1 из 1".
        footer(device, painter, page);
    }

private:
    void footer(const QPaintDevice &device, QPainter &painter, int page) const
    {
        painter.setFont(fontOf(device, 8));
        // page_ is final by now, since paint runs after layout, so every footer carries the same
        // total.
        painter.drawText(QRectF(kMargin, kPageHeight - kMargin - 12, kBodyWidth, 12), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("стр. %1 из %2").arg(page).arg(page_));
    }

    struct Step {
        int page;
        double top;
        Draw draw;
    };
    std::vector<Step> steps_;
    int page_ = 1;
    double y_ = kMargin;
};

// Each wrapped line is its own step, so a long title may break across pages between its lines.
void placeText(Pages &pages, const QString &text, double points, bool bold, Qt::Alignment alignment)
{
    const double height = lineHeight(points);
    for (const QString &line : wrapped(text, kBodyWidth, points, bold))
        pages.place(height, [line, points, bold, alignment, height](QPainter &p, const QPaintDevice &d, double top) {
            p.setFont(fontOf(d, points, bold));
            p.drawText(QRectF(kMargin, top, kBodyWidth, height), alignment | Qt::AlignVCenter, line);
        });
}

// A label and its value make one unsplit step as tall as the longer of the two: a 2-line label
// beside a 3-line value takes 3 × 12.15 + 1.5 = 37.95 points.
void placeLines(Pages &pages, const DocumentLines &lines)
{
    constexpr double points = 9;
    const double height = lineHeight(points);
    const double valueLeft = kMargin + kLabelWidth + 6, valueWidth = kBodyWidth - kLabelWidth - 6;
    for (const auto &[label, value] : lines) {
        const QStringList labelLines = wrapped(label, kLabelWidth, points, true);
        const QStringList valueLines = wrapped(value, valueWidth, points);
        const qsizetype count = std::max(labelLines.size(), valueLines.size());
        // The wrapped lines are copied into the step, since it is painted after this function has
        // returned.
        pages.place(count * height + kLineGap, [=](QPainter &p, const QPaintDevice &d, double top) {
            p.setFont(fontOf(d, points, true));
            for (qsizetype i = 0; i < labelLines.size(); ++i)
                p.drawText(QRectF(kMargin, top + i * height, kLabelWidth, height), Qt::AlignLeft | Qt::AlignVCenter,
                           labelLines[i]);
            p.setFont(fontOf(d, points));
            for (qsizetype i = 0; i < valueLines.size(); ++i)
                p.drawText(QRectF(valueLeft, top + i * height, valueWidth, height), Qt::AlignLeft | Qt::AlignVCenter,
                           valueLines[i]);
        });
    }
}

// One row of cells, each wrapped within its column, ruled all round.
struct TableRow {
    QList<QStringList> cells;
    double height = 0;
    bool header = false;
};

void placeTable(Pages &pages, const DocumentTable &table)
{
    constexpr double points = 7;
    const double height = lineHeight(points);
    // Shares are scaled to the body width: shares 1, 2, 1 give a quarter, a half and a quarter of
    // it.
    QList<double> widths;
    double total = 0;
    for (double share : table.widths)
        total += share;
    for (double share : table.widths)
        widths << kBodyWidth * share / total;
    const auto rowOf = [&](const QStringList &texts, bool header) {
        TableRow row;
        row.header = header;
        qsizetype lines = 1;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            row.cells << wrapped(texts[i], widths.value(i) - 2 * kCellPadding, points, header);
            lines = std::max(lines, row.cells.last().size());
        }
        // A row is as tall as its tallest cell, one line at least: a 3-line cell at 7 points gives
        // 3 × 9.45 + 4 = 32.35.
        row.height = lines * height + 2 * kCellPadding;
        return row;
    };
    // The widths and each row are captured by value, since the steps outlive placeTable.
    const auto drawRow = [widths, height](const TableRow &row) {
        return [row, widths, height](QPainter &p, const QPaintDevice &d, double top) {
            p.setFont(fontOf(d, points, row.header));
            double left = kMargin;
            for (qsizetype i = 0; i < row.cells.size(); ++i) {
                const QRectF box(left, top, widths[i], row.height);
                // The grey fill goes first so the rule drawn after it stays visible.
                if (row.header)
                    p.fillRect(box, QColor(225, 225, 225));
                p.setPen(QPen(Qt::black, 0.5));
                p.drawRect(box);
                for (qsizetype k = 0; k < row.cells[i].size(); ++k)
                    p.drawText(QRectF(left + kCellPadding, top + kCellPadding + k * height, widths[i] - 2 * kCellPadding,
                                      height),
                               Qt::AlignHCenter | Qt::AlignVCenter, row.cells[i][k]);
                left += widths[i];
            }
        };
    };
    const TableRow header = rowOf(table.headers, true);
    const Pages::Draw drawHeader = drawRow(header);
    // The header itself has no repeat: when it does not fit, it simply moves to the next page.
    pages.place(header.height, drawHeader);
    for (const QList<DocumentCell> &cells : table.rows) {
        QStringList texts;
        for (const DocumentCell &cell : cells)
            texts << cell.text;
        const TableRow row = rowOf(texts, false);
        // The header goes again at the top of each page the table runs onto.
        pages.place(row.height, drawRow(row), drawHeader, header.height);
    }
}

// Title and subtitle come centred at 14 bold and 10 points; each section follows a gap, with its
// heading only when titled, and a table framed by 4-point gaps.
Pages layOut(const SurveyDocument &document)
{
    Pages pages;
    placeText(pages, document.title, 14, true, Qt::AlignHCenter);
    placeText(pages, document.subtitle, 10, false, Qt::AlignHCenter);
    for (const DocumentSection &section : document.sections) {
        pages.skip(kSectionGap);
        if (!section.title.isEmpty())
            placeText(pages, section.title, 11, true, Qt::AlignLeft);
        placeLines(pages, section.lines);
        if (section.table) {
            pages.skip(4);
            placeTable(pages, *section.table);
            pages.skip(4);
        }
        placeLines(pages, section.after);
    }
    return pages;
}

}  // namespace

bool WriteSurveyPdf(const QString &path, const SurveyDocument &document, QString *error)
{
    // Made in memory and written out whole, as the run's protocol is.
    QByteArray bytes;
    bool painted = false;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(document.title);
        writer.setCreator(QStringLiteral("ВЕЛТ Монитор"));
        // At 72 dots per inch a device unit is one point.
        writer.setResolution(72);
        // The writer lives only in this block: destroying it finishes the PDF into bytes before
        // they go to the file.
        painted = PaintSurveyProtocol(writer, document);
    }
    // Nothing is written to path when painting failed.
    if (!painted) {
        if (error)
            *error = QStringLiteral("страницы не удалось построить");
        return false;
    }
    return WriteWholeFile(path, bytes, error);
}

// The whole document is laid out before the first page is painted, so every footer knows the page
// count.
bool PaintSurveyProtocol(QPagedPaintDevice &device, const SurveyDocument &document)
{
    KeepWriterBuffersInTheHeap();
    QPainter painter;
    if (!BeginA4InPoints(device, painter))
        return false;
    layOut(document).paint(device, painter);
    return painter.end();
}

}  // namespace velt
