#include "bench/pdf_floor.h"

#include "measure/measurement_record.h"
#include "reports/measurement_protocol.h"
#include "reports/pdf_page.h"
#include "reports/writer_buffers.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>

namespace velt::bench {

namespace {

using namespace velt::pdf_page;
constexpr double kRowHeight = 13.0;
constexpr int kRowsOnAPage = static_cast<int>((bodyBottom() - kMargin) / kRowHeight) - 1;

// The page's points: one pixel a point, as the writer at 72 dpi has them.
const QImage &pointsOfThePage()
{
    static const QImage image = [] {
        QImage points(1, 1, QImage::Format_Mono);
        points.setDotsPerMeterX(2835);
        points.setDotsPerMeterY(2835);
        return points;
    }();
    return image;
}

QFont pointFont(double points, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

struct Laid {
    QList<QGlyphRun> runs;
    QSizeF size;
};

Laid layOut(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font, const_cast<QImage *>(&pointsOfThePage()));
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return {layout.glyphRuns(), QSizeF(line.naturalTextWidth(), line.height())};
}

// The column's box in a row whose top is at top: the time's column is
// wider than the values'.
QRectF cellRect(int column, double top)
{
    const double timeWidth = kBodyWidth / kRecordColumns * 1.6;
    const double otherWidth = (kBodyWidth - timeWidth) / (kRecordColumns - 1);
    const double left = kMargin + (column == 0 ? 0 : timeWidth + (column - 1) * otherWidth);
    return QRectF(left, top, column == 0 ? timeWidth : otherWidth, kRowHeight);
}

// Texts centred in their boxes gathered into one run of glyphs a font.
class Gathered {
public:
    void add(const Laid &laid, const QRectF &box)
    {
        const QPointF at(box.center().x() - laid.size.width() / 2, box.center().y() - laid.size.height() / 2);
        for (const QGlyphRun &run : laid.runs) {
            auto &[indexes, positions] = glyphs_[run.rawFont()];
            indexes += run.glyphIndexes();
            for (const QPointF &position : run.positions())
                positions << position + at;
        }
    }
    void into(std::vector<QGlyphRun> &runs) const
    {
        for (auto it = glyphs_.constBegin(); it != glyphs_.constEnd(); ++it) {
            QGlyphRun run;
            run.setRawFont(it.key());
            run.setGlyphIndexes(it->first);
            run.setPositions(it->second);
            runs.push_back(run);
        }
    }

private:
    QHash<QRawFont, QPair<QVector<quint32>, QVector<QPointF>>> glyphs_;
};

}  // namespace

PdfTableFloor::PdfTableFloor(const QList<QStringList> &rows)
{
    const QFont cellFont = pointFont(7.5), headerFont = pointFont(7.5, true), footFont = pointFont(8);
    QHash<QString, Laid> laidOut;
    const auto laid = [&](const QString &text) -> const Laid & {
        auto found = laidOut.constFind(text);
        if (found == laidOut.constEnd())
            found = laidOut.insert(text, layOut(text, cellFont));
        return *found;
    };
    Gathered header;
    for (int column = 0; column < kRecordColumns; ++column)
        header.add(layOut(ProtocolHeaders()[column], headerFont), cellRect(column, kMargin));
    const int count = static_cast<int>(rows.size());
    const int pageCount = std::max(1, (count + kRowsOnAPage - 1) / kRowsOnAPage);
    for (int first = 0, page = 1; page <= pageCount; first += kRowsOnAPage, ++page) {
        Page &out = pages_.emplace_back();
        const int onPage = std::clamp(count - first, 0, kRowsOnAPage);
        const double top = kMargin + kRowHeight;
        const double bottom = top + onPage * kRowHeight;
        if (onPage > 0) {
            for (int i = 0; i <= onPage; ++i)
                out.rules << QLineF(kMargin, top + i * kRowHeight, kMargin + kBodyWidth, top + i * kRowHeight);
            for (int column = 0; column <= kRecordColumns; ++column) {
                const double x = column < kRecordColumns ? cellRect(column, top).left() : kMargin + kBodyWidth;
                out.rules << QLineF(x, top, x, bottom);
            }
        }
        Gathered cells;
        for (int i = 0; i < onPage; ++i) {
            const QStringList &row = rows[first + i];
            for (int column = 0; column < std::min<int>(kRecordColumns, row.size()); ++column) {
                if (!row[column].isEmpty())
                    cells.add(laid(row[column]), cellRect(column, top + i * kRowHeight));
            }
        }
        cells.into(out.texts);
        header.into(out.texts);
        Gathered foot;
        foot.add(layOut(QStringLiteral("стр. %1 из %2").arg(page).arg(pageCount), footFont),
                 QRectF(kMargin, kPageHeight - kMargin - 12, kBodyWidth, 12));
        foot.into(out.texts);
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
        for (int column = 0; column < kRecordColumns; ++column) {
            const QRectF box = cellRect(column, kMargin);
            painter.fillRect(box, QColor(255, 255, 0));
            painter.drawRect(box);
        }
        painter.drawLines(pages_[page].rules);
        for (const QGlyphRun &run : pages_[page].texts)
            painter.drawGlyphRun(QPointF(0, 0), run);
    }
    if (!painter.end())
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace velt::bench
