/*
 * Lays out a protocol's table ahead of time as glyph runs and rule lines for each page, then times
 * Qt's PDF writer painting them. PdfTableOf turns protocol rows into string rows with their labels
 * in the first cell. The PdfTableFloor constructor splits those rows into pages and centres every
 * cell, header and page foot. WriteMs only paints what was stored, so the layout cost stays out of
 * its timing.
 */
#include "bench/pdf_floor.h"

#include "measure/measurement_record.h"
#include "reports/gathered_glyphs.h"
#include "reports/laid_out_texts.h"
#include "reports/measurement_protocol.h"
#include "reports/pdf_page.h"
#include "reports/protocol_table.h"
#include "reports/protocol_rows.h"
#include "reports/writer_buffers.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace velt::bench {

namespace {

using namespace velt::pdf_page;
using velt::protocol_table::CellRect;
using velt::protocol_table::kRowHeight;
// Rows that fit the body at kRowHeight each, less one for the header row.
constexpr int kRowsOnAPage = static_cast<int>((bodyBottom() - kMargin) / kRowHeight) - 1;

}  // namespace

QList<QStringList> PdfTableOf(const QList<ProtocolRow> &rows)
{
    const QStringList labels = ProtocolLabels(rows);
    QList<QStringList> table;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A gap, or a record with no cells, becomes a single cell that holds only its label.
        QStringList cells = rows[i].gap ? QStringList() : rows[i].record.cells();
        if (cells.isEmpty())
            cells << QString();
        cells[0] = labels[i];
        table << cells;
    }
    return table;
}

PdfTableFloor::PdfTableFloor(const QList<QStringList> &rows)
{
    QImage points = PointsOfThePage();
    LaidOutTexts cells(fontOf(points, 7.5), &points), header(fontOf(points, 7.5, true), &points),
        foot(fontOf(points, 8), &points);
    const auto centred = [](GatheredGlyphs &into, const LaidOutText &text, const QRectF &box) {
        into.Add(text, QPointF(box.center().x() - text.size.width() / 2, box.center().y() - text.size.height() / 2));
    };
    const int count = static_cast<int>(rows.size());
    // Never fewer than one page; with 55 rows a page, 120 rows give 3 pages of 55, 55 and 10.
    const int pageCount = std::max(1, (count + kRowsOnAPage - 1) / kRowsOnAPage);
    for (int first = 0, page = 1; page <= pageCount; first += kRowsOnAPage, ++page) {
        Page &out = pages_.emplace_back();
        // Full pages, then the remainder; with no rows, the one page carries just the header and
        // the foot.
        const int onPage = std::clamp(count - first, 0, kRowsOnAPage);
        const double top = kMargin + kRowHeight;
        out.rules = velt::protocol_table::TableRules(kMargin, onPage);
        GatheredGlyphs texts;
        for (int i = 0; i < onPage; ++i) {
            const QStringList &row = rows[first + i];
            // Cells past kRecordColumns are dropped, and empty cells are not laid out.
            for (int column = 0; column < std::min<int>(kRecordColumns, row.size()); ++column) {
                if (!row[column].isEmpty())
                    centred(texts, cells.of(row[column]), CellRect(column, top + i * kRowHeight));
            }
        }
        for (int column = 0; column < kRecordColumns; ++column)
            centred(texts, header.of(ProtocolHeaders()[column]), CellRect(column, kMargin));
        centred(texts, foot.of(QStringLiteral("стр. %1 из %2").arg(page).arg(pageCount)),
                QRectF(kMargin, kPageHeight - kMargin - 12, kBodyWidth, 12));
        out.texts = texts.Runs();
    }
}

double PdfTableFloor::WriteMs(const QString &path) const
{
    // The writer at its best: its page buffers kept, as the program keeps them.
    KeepWriterBuffersInTheHeap();
    QElapsedTimer timer;
    timer.start();
    QPdfWriter writer(path);
    writer.setTitle(kProtocolTitle);
    writer.setCreator(QStringLiteral("ВЕЛТ Монитор"));
    writer.setResolution(72);
    QPainter painter;
    if (!BeginA4InPoints(writer, painter))
        return -1;
    for (size_t page = 0; page < pages_.size(); ++page) {
        // A new page is opened only between pages, because the first page is already open when
        // painting begins.
        if (page > 0)
            writer.newPage();
        painter.setPen(QPen(Qt::black, 0.5));
        painter.fillRect(velt::protocol_table::HeaderBand(kMargin), velt::protocol_table::kHeaderFill);
        painter.drawLines(pages_[page].rules);
        for (const QGlyphRun &run : pages_[page].texts)
            painter.drawGlyphRun(QPointF(0, 0), run);
    }
    // Ending the painter finishes the file; a failure there returns -1, as a failed begin does.
    if (!painter.end())
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace velt::bench
