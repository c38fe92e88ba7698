#include "reports/protocol_pdf.h"

#include "reports/output_target.h"
#include "reports/pdf_page.h"

#include "measure/indices.h"
#include "measure/measurement_record.h"
#include "reports/laid_out_texts.h"
#include "reports/measurement_protocol.h"
#include "reports/run_assessment.h"
#include "reports/summary_sheet.h"
#include "reports/writer_buffers.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velt {

namespace {

using namespace pdf_page;
constexpr double kRowHeight = 13.0;
constexpr double kChartHeight = 200.0;
constexpr double kLabelWidth = 270.0;  // the header block's labels
constexpr double kTitleHeight = 32.0;
constexpr double kBlockGap = 6.0;
constexpr double kChartGap = 12.0;
// The table starts on page one only when this many of its rows fit there.
constexpr int kFewestRowsUnderChart = 5;

constexpr double kValueLeft = kMargin + kLabelWidth + 6;
constexpr double kValueWidth = kBodyWidth - kLabelWidth - 6;

// A block's value as the lines it is drawn in: broken between words where
// it is wider than its column. Measured in points of the page, whatever
// the device, so that the page count known beforehand is the one painted.
QStringList valueLines(const QString &value)
{
    static const QImage pointsOfThePage = [] {
        QImage image(1, 1, QImage::Format_Mono);
        image.setDotsPerMeterX(2835);  // 72 dpi: one pixel a point
        image.setDotsPerMeterY(2835);
        return image;
    }();
    const QFontMetricsF metrics(fontOf(pointsOfThePage, 9), &pointsOfThePage);
    if (metrics.horizontalAdvance(value) <= kValueWidth)
        return {value};
    QStringList lines;
    QString line;
    for (const QString &word : value.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > kValueWidth) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    lines << line;
    return lines;
}

double blockHeight(const QList<QPair<QString, QString>> &block)
{
    if (block.isEmpty())
        return 0.0;
    double height = kBlockGap;
    for (const auto &line : block)
        height += valueLines(line.second).size() * (kRowHeight + 1);
    return height;
}

// Rows the table holds from top to the page's foot, its header row aside.
int rowsFrom(double top) { return std::max(0, static_cast<int>((bodyBottom() - top) / kRowHeight) - 1); }

// Where things go: the text blocks on page one, the chart under them or at
// the top of page two when they leave no room, and the table under the
// chart when a few of its rows fit there, else from the next page.
struct Layout {
    int chartPage = 1;
    double chartTop = 0;
    int tablePage = 1;
    double tableTop = 0;
    int pages = 1;
};

Layout layOut(double blocksBottom, int rows)
{
    Layout layout;
    layout.chartTop = blocksBottom + kBlockGap;
    if (layout.chartTop + kChartHeight > bodyBottom()) {
        layout.chartPage = 2;
        layout.chartTop = kMargin;
    }
    layout.tablePage = layout.chartPage;
    layout.tableTop = layout.chartTop + kChartHeight + kChartGap;
    if (rowsFrom(layout.tableTop) < std::min(rows, kFewestRowsUnderChart)) {
        ++layout.tablePage;
        layout.tableTop = kMargin;
    }
    layout.pages = layout.tablePage;
    int left = rows - rowsFrom(layout.tableTop);
    if (left > 0)
        layout.pages += (left + rowsFrom(kMargin) - 1) / rowsFrom(kMargin);
    return layout;
}

Layout layOut(const ProtocolSummary &summary, const ProtocolDetails &details, int rows)
{
    const double blocks = kMargin + kTitleHeight + blockHeight(HeaderLines(summary, details)) +
                          blockHeight(VerdictLines(summary)) + blockHeight(summary.assessment);
    return layOut(blocks, rows);
}

class ProtocolPainter {
public:
    ProtocolPainter(QPagedPaintDevice &device, QPainter &painter, const QList<ProtocolRow> &rows,
                    const ProtocolDetails &details)
        : device_(device), painter_(painter), rows_(rows), labels_(ProtocolLabels(rows)), details_(details),
          summary_(SummarizeProtocol(rows, details)), layout_(layOut(summary_, details, static_cast<int>(rows.size())))
    {
    }

    void paint()
    {
        double y = kMargin;
        y = title(y);
        y = block(y, HeaderLines(summary_, details_));
        y = block(y, VerdictLines(summary_));
        y = block(y, summary_.assessment);
        int page = 1;
        const auto turnTo = [&](int wanted) {
            while (page < wanted) {
                footer(page);
                device_.newPage();
                ++page;
            }
        };
        turnTo(layout_.chartPage);
        chart(QRectF(kMargin, layout_.chartTop, kBodyWidth, kChartHeight));
        turnTo(layout_.tablePage);
        int next = table(layout_.tableTop, 0, rowsFrom(layout_.tableTop));
        while (next < rows_.size()) {
            turnTo(page + 1);
            next = table(kMargin, next, rowsFrom(kMargin));
        }
        footer(page);
    }

private:
    double title(double y)
    {
        painter_.setFont(fontOf(device_, 13, true));
        const QRectF box(kMargin, y, kBodyWidth, 22);
        painter_.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, kProtocolTitle);
        return y + kTitleHeight;
    }

    double block(double y, const QList<QPair<QString, QString>> &lines)
    {
        if (lines.isEmpty())
            return y;
        y += kBlockGap;
        for (const auto &[label, value] : lines) {
            painter_.setFont(fontOf(device_, 9, true));
            painter_.drawText(QRectF(kMargin, y, kLabelWidth, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
            painter_.setFont(fontOf(device_, 9));
            for (const QString &line : valueLines(value)) {
                painter_.drawText(QRectF(kValueLeft, y, kValueWidth, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += kRowHeight + 1;
            }
        }
        return y;
    }

    // THC and WBGT over the rows as lines, a row without a value a break in
    // them; the category's bounds as dashed lines.
    void chart(const QRectF &frame)
    {
        const QRectF plot = frame.adjusted(34, 16, -8, -18);
        double low = std::numeric_limits<double>::infinity(), high = -low;
        const std::optional<ThcRange> range = PermissibleThc(details_.category, details_.norms);
        for (const ProtocolRow &row : rows_)
            for (int column : {1, 2})
                if (const std::optional<double> v = valueOf(row, column)) {
                    low = std::min(low, *v);
                    high = std::max(high, *v);
                }
        if (range) {
            low = std::min(low, range->low);
            high = std::max(high, range->high);
        }
        if (!std::isfinite(low)) {
            low = 0;
            high = 1;
        }
        low = std::floor(low - 0.5);
        high = std::ceil(high + 0.5);
        const auto yOf = [&](double v) { return plot.bottom() - (v - low) / (high - low) * plot.height(); };
        const int n = static_cast<int>(rows_.size());
        const auto xOf = [&](int i) { return n <= 1 ? plot.center().x() : plot.left() + plot.width() * i / (n - 1); };

        painter_.setFont(fontOf(device_, 9, true));
        painter_.drawText(QRectF(frame.left(), frame.top(), frame.width(), 14), Qt::AlignHCenter,
                          QStringLiteral("ТНС-индекс и WBGT, *C"));
        painter_.setPen(QPen(Qt::black, 0.6));
        painter_.drawRect(plot);
        painter_.setFont(fontOf(device_, 7));
        const int steps = 5;
        for (int k = 0; k <= steps; ++k) {
            const double v = low + (high - low) * k / steps;
            const double y = yOf(v);
            painter_.setPen(QPen(QColor(200, 200, 200), 0.4));
            painter_.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            painter_.setPen(Qt::black);
            painter_.drawText(QRectF(frame.left(), y - 6, 30, 12), Qt::AlignRight | Qt::AlignVCenter,
                              QLocale::system().toString(v, 'f', 1));
        }
        if (n > 0) {
            for (int k : {0, n / 2, n - 1}) {
                const QString &label = labels_[k];
                painter_.drawText(QRectF(xOf(k) - 50, plot.bottom() + 3, 100, 12), Qt::AlignHCenter, label);
            }
        }
        if (range) {
            painter_.setPen(QPen(QColor(180, 0, 0), 0.8, Qt::DashLine));
            for (double bound : {range->low, range->high})
                painter_.drawLine(QPointF(plot.left(), yOf(bound)), QPointF(plot.right(), yOf(bound)));
        }
        const struct {
            int column;
            QColor colour;
        } lines[] = {{1, QColor(200, 30, 30)}, {2, QColor(30, 80, 200)}};
        for (const auto &line : lines) {
            QPainterPath path;
            bool open = false;
            for (int i = 0; i < n; ++i) {
                const std::optional<double> v = valueOf(rows_[i], line.column);
                if (!v) {
                    open = false;
                    continue;
                }
                const QPointF point(xOf(i), yOf(*v));
                if (open)
                    path.lineTo(point);
                else
                    path.moveTo(point);
                open = true;
            }
            painter_.setPen(QPen(line.colour, 1.0));
            painter_.drawPath(path);
        }
        // The legend: a short line of each colour and its name.
        double x = plot.left() + 6;
        for (const auto &line : lines) {
            painter_.setPen(QPen(line.colour, 1.5));
            painter_.drawLine(QPointF(x, plot.top() + 8), QPointF(x + 16, plot.top() + 8));
            painter_.setPen(Qt::black);
            painter_.drawText(QPointF(x + 20, plot.top() + 11), kRecordHeaders[line.column]);
            x += 80;
        }
        painter_.setPen(Qt::black);
    }

    int table(double y, int from, int capacity)
    {
        const double width = kBodyWidth / kRecordColumns;
        const double timeWidth = width * 1.6;
        const double otherWidth = (kBodyWidth - timeWidth) / (kRecordColumns - 1);
        const auto cellRect = [&](int column, double top) {
            const double left = kMargin + (column == 0 ? 0 : timeWidth + (column - 1) * otherWidth);
            return QRectF(left, top, column == 0 ? timeWidth : otherWidth, kRowHeight);
        };
        painter_.setPen(QPen(Qt::black, 0.5));
        painter_.setFont(fontOf(device_, 7.5, true));
        for (int column = 0; column < kRecordColumns; ++column) {
            const QRectF box = cellRect(column, y);
            painter_.fillRect(box, QColor(255, 255, 0));
            painter_.drawRect(box);
            painter_.drawText(box, Qt::AlignCenter, ProtocolHeaders()[column]);
        }
        y += kRowHeight;
        const QFont font = fontOf(device_, 7.5);
        painter_.setFont(font);
        const int last = std::min(static_cast<int>(rows_.size()), from + capacity);
        // The rows' rules as one grid: a line a row and a column, not a
        // rectangle a cell.
        const double top = y;
        const double bottom = y + (last - from) * kRowHeight;
        if (last > from) {
            QVector<QLineF> rules;
            for (int i = from; i <= last; ++i)
                rules << QLineF(kMargin, top + (i - from) * kRowHeight, kMargin + kBodyWidth, top + (i - from) * kRowHeight);
            for (int column = 0; column <= kRecordColumns; ++column) {
                const double x = column < kRecordColumns ? cellRect(column, top).left() : kMargin + kBodyWidth;
                rules << QLineF(x, top, x, bottom);
            }
            painter_.drawLines(rules);
        }
        // A page's texts go out as one run of glyphs a font: the writer
        // spends on each text it is given as much as on its letters.
        QHash<QRawFont, QPair<QVector<quint32>, QVector<QPointF>>> glyphs;
        for (int i = from; i < last; ++i, y += kRowHeight) {
            for (int column = 0; column < kRecordColumns; ++column) {
                if (column > 0 && rows_[i].gap)
                    break;
                const QString text = column == 0 ? labels_[i] : rows_[i].record.cell(column);
                if (text.isEmpty())
                    continue;
                const LaidOutText laid = cells_.of(text);
                const QRectF box = cellRect(column, y);
                const QPointF at(box.center().x() - laid.size.width() / 2, box.center().y() - laid.size.height() / 2);
                for (const QGlyphRun &run : laid.runs) {
                    auto &[indexes, positions] = glyphs[run.rawFont()];
                    indexes += run.glyphIndexes();
                    for (const QPointF &position : run.positions())
                        positions << position + at;
                }
            }
        }
        for (auto it = glyphs.constBegin(); it != glyphs.constEnd(); ++it) {
            QGlyphRun run;
            run.setRawFont(it.key());
            run.setGlyphIndexes(it->first);
            run.setPositions(it->second);
            painter_.drawGlyphRun(QPointF(0, 0), run);
        }
        return last;
    }

    void footer(int page)
    {
        painter_.setFont(fontOf(device_, 8));
        painter_.drawText(QRectF(kMargin, kPageHeight - kMargin - 12, kBodyWidth, 12), Qt::AlignHCenter,
                          QStringLiteral("стр. %1 из %2").arg(page).arg(layout_.pages));
    }

    // The number a row's column shows; none for a gap or a dew point not
    // computed.
    static std::optional<double> valueOf(const ProtocolRow &row, int column)
    {
        return row.gap ? std::nullopt : row.record.shownNumber(column);
    }

    QPagedPaintDevice &device_;
    QPainter &painter_;
    const QList<ProtocolRow> &rows_;
    const QStringList labels_;
    const ProtocolDetails &details_;
    const ProtocolSummary summary_;
    const Layout layout_;
    // The table's texts, each value laid out once.
    LaidOutTexts cells_{fontOf(device_, 7.5), &device_};
};

}  // namespace

int ProtocolPageCount(const QList<ProtocolRow> &rows, const ProtocolDetails &details)
{
    return layOut(SummarizeProtocol(rows, details), details, static_cast<int>(rows.size())).pages;
}

bool PaintProtocol(QPagedPaintDevice &device, const QList<ProtocolRow> &rows, const ProtocolDetails &details)
{
    KeepWriterBuffersInTheHeap();
    QPainter painter;
    if (!BeginA4InPoints(device, painter))
        return false;
    ProtocolPainter(device, painter, rows, details).paint();
    return painter.end();
}

bool WriteProtocolPdf(const QString &path, const QList<ProtocolRow> &rows, const ProtocolDetails &details,
                      QString *error)
{
    // The pages are made in memory and written out whole: Qt's PDF writer
    // does not report a failed write, so the bytes are checked on their way
    // to the file, where a full disk cannot leave a cut-off document.
    QByteArray document;
    bool painted = false;
    {
        QBuffer buffer(&document);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(kProtocolTitle);
        writer.setCreator(QStringLiteral("ВЕЛТ Монитор"));
        writer.setResolution(72);
        painted = PaintProtocol(writer, rows, details);
    }
    if (!painted) {
        if (error)
            *error = QStringLiteral("страницы не удалось построить");
        return false;
    }
    return WriteWholeFile(path, document, error);
}

}  // namespace velt
