#include "reports/protocol_pdf.h"

#include "reports/output_target.h"

#include "measure/indices.h"
#include "measure/measurement_record.h"
#include "reports/measurement_protocol.h"
#include "reports/summary_sheet.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QBuffer>

#include <cmath>
#include <limits>

namespace velt {

namespace {

// Points (1/72 inch) on A4 portrait.
constexpr double kPageWidth = 595.0;
constexpr double kPageHeight = 842.0;
constexpr double kMargin = 42.0;
constexpr double kBodyWidth = kPageWidth - 2 * kMargin;
constexpr double kFooterHeight = 24.0;
constexpr double kRowHeight = 13.0;
constexpr double kChartHeight = 200.0;
constexpr double kLabelWidth = 270.0;  // the header block's labels
// Page one holds the title, the header and verdict blocks and the chart
// above its part of the table.
constexpr double kFirstPageBlocks = 470.0;

int rowsOnFirstPage()
{
    return static_cast<int>((kPageHeight - 2 * kMargin - kFooterHeight - kFirstPageBlocks) / kRowHeight) - 1;
}

int rowsPerPage() { return static_cast<int>((kPageHeight - 2 * kMargin - kFooterHeight) / kRowHeight) - 1; }

// A font of so many points of the A4 page. The painter draws in points
// whatever the device, but a font's point size is turned into the device's
// own pixels first: a printer's 1200 dpi would make it 16 times too large.
QFont fontOf(const QPaintDevice &device, double points, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points * 72.0 / device.logicalDpiY());
    font.setBold(bold);
    return font;
}

class ProtocolPainter {
public:
    ProtocolPainter(QPagedPaintDevice &device, QPainter &painter, const QList<QStringList> &rows,
                    const ProtocolDetails &details)
        : device_(device), painter_(painter), rows_(rows), details_(details),
          summary_(SummarizeRows(rows, details.category)), pages_(ProtocolPageCount(static_cast<int>(rows.size())))
    {
    }

    void paint()
    {
        double y = kMargin;
        y = title(y);
        y = block(y, HeaderLines(summary_, details_));
        const QList<QPair<QString, QString>> verdict = VerdictLines(summary_);
        if (!verdict.isEmpty())
            y = block(y + 6, verdict);
        chart(QRectF(kMargin, kMargin + kFirstPageBlocks - kChartHeight - 12, kBodyWidth, kChartHeight));
        int next = 0;
        int page = 1;
        int capacity = rowsOnFirstPage();
        y = kMargin + kFirstPageBlocks;
        for (;;) {
            next = table(y, next, capacity);
            footer(page);
            if (next >= rows_.size())
                break;
            device_.newPage();
            ++page;
            y = kMargin;
            capacity = rowsPerPage();
        }
    }

private:
    double title(double y)
    {
        painter_.setFont(fontOf(device_, 13, true));
        const QRectF box(kMargin, y, kBodyWidth, 22);
        painter_.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, kProtocolTitle);
        return y + 32;
    }

    double block(double y, const QList<QPair<QString, QString>> &lines)
    {
        for (const auto &[label, value] : lines) {
            painter_.setFont(fontOf(device_, 9, true));
            painter_.drawText(QRectF(kMargin, y, kLabelWidth, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
            painter_.setFont(fontOf(device_, 9));
            painter_.drawText(QRectF(kMargin + kLabelWidth + 6, y, kBodyWidth - kLabelWidth - 6, kRowHeight),
                              Qt::AlignLeft | Qt::AlignVCenter, value);
            y += kRowHeight + 1;
        }
        return y;
    }

    // THC and WBGT over the rows as lines, a row without a value a break in
    // them; the category's bounds as dashed lines.
    void chart(const QRectF &frame)
    {
        const QRectF plot = frame.adjusted(34, 16, -8, -18);
        double low = std::numeric_limits<double>::infinity(), high = -low;
        std::optional<ThcRange> range = PermissibleThc(details_.category);
        for (const QStringList &row : rows_)
            for (int column : {1, 2})
                if (const std::optional<double> v = ShownValue(row.value(column))) {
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
                const QString label = rows_[k].value(0);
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
                const std::optional<double> v = ShownValue(rows_[i].value(line.column));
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
        painter_.setFont(fontOf(device_, 7.5));
        int i = from;
        for (; i < rows_.size() && i < from + capacity; ++i, y += kRowHeight) {
            for (int column = 0; column < kRecordColumns; ++column) {
                const QRectF box = cellRect(column, y);
                painter_.drawRect(box);
                painter_.drawText(box, Qt::AlignCenter, rows_[i].value(column));
            }
        }
        return i;
    }

    void footer(int page)
    {
        painter_.setFont(fontOf(device_, 8));
        painter_.drawText(QRectF(kMargin, kPageHeight - kMargin - 12, kBodyWidth, 12), Qt::AlignHCenter,
                          QStringLiteral("стр. %1 из %2").arg(page).arg(pages_));
    }

    QPagedPaintDevice &device_;
    QPainter &painter_;
    const QList<QStringList> &rows_;
    const ProtocolDetails &details_;
    const ProtocolSummary summary_;
    const int pages_;
};

}  // namespace

int ProtocolPageCount(int rows)
{
    const int first = rowsOnFirstPage();
    if (rows <= first)
        return 1;
    return 1 + (rows - first + rowsPerPage() - 1) / rowsPerPage();
}

bool PaintProtocol(QPagedPaintDevice &device, const QList<QStringList> &rows, const ProtocolDetails &details)
{
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // Whatever the device's resolution, draw in points of the A4 page.
    const QRect target = painter.viewport();
    painter.setWindow(0, 0, static_cast<int>(kPageWidth), static_cast<int>(kPageHeight));
    painter.setViewport(target);
    painter.setRenderHint(QPainter::Antialiasing);
    ProtocolPainter(device, painter, rows, details).paint();
    return painter.end();
}

bool WriteProtocolPdf(const QString &path, const QList<QStringList> &rows, const ProtocolDetails &details,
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
