#include "bench/pdf_floor.h"

#include "measure/measurement_record.h"
#include "reports/gathered_glyphs.h"
#include "reports/laid_out_texts.h"
#include "reports/measurement_protocol.h"
#include "reports/pdf_page.h"
#include "reports/protocol_rows.h"
#include "reports/writer_buffers.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace velt::bench {

namespace {

using namespace velt::pdf_page;
constexpr double kRowHeight = 13.0;
constexpr int kRowsOnAPage = static_cast<int>((bodyBottom() - kMargin) / kRowHeight) - 1;

// The column's box in a row whose top is at top: the time's column is
// wider than the values'.
QRectF cellRect(int column, double top)
{
    const double timeWidth = kBodyWidth / kRecordColumns * 1.6;
    const double otherWidth = (kBodyWidth - timeWidth) / (kRecordColumns - 1);
    const double left = kMargin + (column == 0 ? 0 : timeWidth + (column - 1) * otherWidth);
    return QRectF(left, top, column == 0 ? timeWidth : otherWidth, kRowHeight);
}

}  // namespace

QList<QStringList> PdfTableOf(const QList<ProtocolRow> &rows)
{
    const QStringList labels = ProtocolLabels(rows);
    QList<QStringList> table;
    for (qsizetype i = 0; i < rows.size(); ++i) {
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
    const int pageCount = std::max(1, (count + kRowsOnAPage - 1) / kRowsOnAPage);
    for (int first = 0, page = 1; page <= pageCount; first += kRowsOnAPage, ++page) {
        Page &out = pages_.emplace_back();
        const int onPage = std::clamp(count - first, 0, kRowsOnAPage);
        const double top = kMargin + kRowHeight;
        const double bottom = top + onPage * kRowHeight;
        // The header's rules and the rows' as one grid.
        for (int i = -1; i <= onPage; ++i)
            out.rules << QLineF(kMargin, top + i * kRowHeight, kMargin + kBodyWidth, top + i * kRowHeight);
        for (int column = 0; column <= kRecordColumns; ++column) {
            const double x = column < kRecordColumns ? cellRect(column, top).left() : kMargin + kBodyWidth;
            out.rules << QLineF(x, kMargin, x, bottom);
        }
        GatheredGlyphs texts;
        for (int i = 0; i < onPage; ++i) {
            const QStringList &row = rows[first + i];
            for (int column = 0; column < std::min<int>(kRecordColumns, row.size()); ++column) {
                if (!row[column].isEmpty())
                    centred(texts, cells.of(row[column]), cellRect(column, top + i * kRowHeight));
            }
        }
        for (int column = 0; column < kRecordColumns; ++column)
            centred(texts, header.of(ProtocolHeaders()[column]), cellRect(column, kMargin));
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
        if (page > 0)
            writer.newPage();
        painter.setPen(QPen(Qt::black, 0.5));
        painter.fillRect(QRectF(kMargin, kMargin, kBodyWidth, kRowHeight), QColor(255, 255, 0));
        painter.drawLines(pages_[page].rules);
        for (const QGlyphRun &run : pages_[page].texts)
            painter.drawGlyphRun(QPointF(0, 0), run);
    }
    if (!painter.end())
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace velt::bench
