#include "reports/protocol_pdf.h"

#include "reports/output_target.h"
#include "reports/pdf_page.h"
#include "reports/protocol_table.h"

#include "measure/indices.h"
#include "measure/measurement_record.h"
#include "reports/gathered_glyphs.h"
#include "reports/laid_out_texts.h"
#include "reports/measurement_protocol.h"
#include "reports/run_assessment.h"
#include "reports/summary_sheet.h"
#include "reports/writer_buffers.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QFile>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

namespace velt {

namespace {

using namespace pdf_page;
using protocol_table::CellRect;
using protocol_table::kRowHeight;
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
    const QImage &points = PointsOfThePage();
    const QFontMetricsF metrics(fontOf(points, 9), &points);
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
    ProtocolPainter(QPagedPaintDevice &device, QPainter &painter, const ProtocolFront &front,
                    const ProtocolDetails &details)
        : device_(device), painter_(painter), front_(front), details_(details),
          layout_(layOut(front.summary, details, front.rows))
    {
    }

    // The blocks and the chart, and the table's first page up to its rows.
    void begin()
    {
        footer(page_);
        double y = kMargin;
        y = title(y);
        y = block(y, HeaderLines(front_.summary, details_));
        y = block(y, VerdictLines(front_.summary));
        y = block(y, front_.summary.assessment);
        turnTo(layout_.chartPage);
        chart(QRectF(kMargin, layout_.chartTop, kBodyWidth, kChartHeight));
        turnTo(layout_.tablePage);
        tableTop_ = layout_.tableTop;
        capacity_ = rowsFrom(tableTop_);
    }

    // The next row of the table: a page is painted once it is full and
    // another row comes for the next.
    void Add(const ProtocolRow &row)
    {
        if (pending_.size() >= capacity_) {
            table(tableTop_, pending_);
            pending_.clear();
            turnTo(page_ + 1);
            tableTop_ = kMargin;
            capacity_ = rowsFrom(kMargin);
        }
        pending_.append(row);
    }

    void finish()
    {
        table(tableTop_, pending_);
        pending_.clear();
    }

private:
    void turnTo(int wanted)
    {
        while (page_ < wanted) {
            device_.newPage();
            ++page_;
            footer(page_);
        }
    }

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
        const ChartPoints &points = front_.chart;
        double low = points.low, high = points.high;
        const std::optional<ThcRange> range = PermissibleThc(details_.category, details_.norms);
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
        const int n = front_.rows;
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
            const int at[] = {0, n / 2, n - 1};
            for (int k = 0; k < 3; ++k)
                painter_.drawText(QRectF(xOf(at[k]) - 50, plot.bottom() + 3, 100, 12), Qt::AlignHCenter,
                                  front_.axisLabels[k]);
        }
        if (range) {
            painter_.setPen(QPen(QColor(180, 0, 0), 0.8, Qt::DashLine));
            for (double bound : {range->low, range->high})
                painter_.drawLine(QPointF(plot.left(), yOf(bound)), QPointF(plot.right(), yOf(bound)));
        }
        const QColor colours[] = {QColor(200, 30, 30), QColor(30, 80, 200)};
        for (int line = 0; line < ChartPoints::kLines; ++line) {
            QPainterPath path;
            bool open = false;
            for (const ChartPoints::Point &point : points.lines[line]) {
                const QPointF at(xOf(point.index), yOf(point.value));
                if (open && !point.breakBefore)
                    path.lineTo(at);
                else
                    path.moveTo(at);
                open = true;
            }
            painter_.setPen(QPen(colours[line], 1.0));
            painter_.drawPath(path);
        }
        // The legend: a short line of each colour and its name.
        double x = plot.left() + 6;
        for (int line = 0; line < ChartPoints::kLines; ++line) {
            painter_.setPen(QPen(colours[line], 1.5));
            painter_.drawLine(QPointF(x, plot.top() + 8), QPointF(x + 16, plot.top() + 8));
            painter_.setPen(Qt::black);
            painter_.drawText(QPointF(x + 20, plot.top() + 11), kRecordHeaders[ChartPoints::kColumns[line]]);
            x += 80;
        }
        painter_.setPen(Qt::black);
    }

    void table(double y, const QList<ProtocolRow> &rows)
    {
        painter_.setPen(QPen(Qt::black, 0.5));
        painter_.fillRect(protocol_table::HeaderBand(y), protocol_table::kHeaderFill);
        for (int column = 0; column < kRecordColumns; ++column) {
            const QRectF box = CellRect(column, y);
            glyphs_.Add(headers_.of(ProtocolHeaders()[column]), box.topLeft() + headerOffset(column, box));
        }
        painter_.drawLines(protocol_table::TableRules(y, static_cast<int>(rows.size())));
        y += kRowHeight;
        for (const ProtocolRow &row : rows) {
            for (int column = 0; column < kRecordColumns; ++column) {
                if (column > 0 && row.gap)
                    break;
                LaidOutText laid;
                if (column > 0) {
                    laid = valueText(row.record.value(column));
                } else {
                    const QString label = ProtocolLabel(row, front_.dated);
                    if (label.isEmpty())
                        continue;
                    laid = cells_.of(label);
                }
                const QRectF box = CellRect(column, y);
                glyphs_.Add(laid, QPointF(box.center().x() - laid.size.width() / 2,
                                          box.center().y() - laid.size.height() / 2));
            }
            y += kRowHeight;
        }
        glyphs_.DrawAndClear(painter_);
    }

    // A value cell's text, laid out once for each quantity: a long run's
    // values repeat, and their texts need not be made again to be found.
    LaidOutText valueText(std::optional<float> quantity)
    {
        const quint64 key = quantity ? std::bit_cast<quint32>(*quantity) : quint64(1) << 32;
        auto found = values_.constFind(key);
        if (found == values_.constEnd())
            found = values_.insert(key, cells_.of(ValueCellText(quantity)));
        return *found;
    }

    // Where a header's text starts in its box: where the painter would put
    // it drawn centred there, as its bounding rectangle says, found once
    // for the boxes every page's header row has.
    QPointF headerOffset(int column, const QRectF &box)
    {
        if (!headerOffsets_[column]) {
            painter_.setFont(fontOf(device_, 7.5, true));
            headerOffsets_[column] =
                painter_.boundingRect(box, Qt::AlignCenter, ProtocolHeaders()[column]).topLeft() - box.topLeft();
        }
        return *headerOffsets_[column];
    }

    // A page's number goes on it first. Qt's writer numbers a face's glyphs
    // in the order they first come and looks each one up among those
    // numbered before it: drawn ahead of page one's words, the number's
    // figures are among the face's first, and the table's figures, the
    // bulk of every page, are found sooner and written in fewer distinct
    // bytes. The page looks the same either way.
    void footer(int page)
    {
        painter_.setFont(fontOf(device_, 8));
        painter_.drawText(QRectF(kMargin, kPageHeight - kMargin - 12, kBodyWidth, 12), Qt::AlignHCenter,
                          QStringLiteral("стр. %1 из %2").arg(page).arg(layout_.pages));
    }

    QPagedPaintDevice &device_;
    QPainter &painter_;
    const ProtocolFront &front_;
    const ProtocolDetails &details_;
    const Layout layout_;
    int page_ = 1;
    double tableTop_ = kMargin;
    qsizetype capacity_ = 0;
    QList<ProtocolRow> pending_;  // the table's page being filled
    // The table's texts, each word laid out once, and each value's text
    // once for its quantity.
    LaidOutTexts cells_{fontOf(device_, 7.5), &device_};
    QHash<quint64, LaidOutText> values_;
    // The header row's texts, and where each stands in its box.
    LaidOutTexts headers_{fontOf(device_, 7.5, true), &device_};
    std::optional<QPointF> headerOffsets_[kRecordColumns];
    // The page's glyphs, drawn when its rows are in.
    GatheredGlyphs glyphs_;
};

}  // namespace

ChartPoints::ChartPoints(int expectedRows) : bucketRows_(std::max(1, (expectedRows + kBuckets - 1) / kBuckets)) {}

void ChartPoints::Add(const ProtocolRow &row)
{
    const int index = count_++;
    for (int line = 0; line < kLines; ++line) {
        Bucket &bucket = buckets_[line];
        const int id = index / bucketRows_;
        if (id != bucket.id) {
            close(line);
            bucket = Bucket{};
            bucket.id = id;
        }
        const std::optional<double> value = row.gap ? std::nullopt : row.record.shownNumber(kColumns[line]);
        if (!value) {
            // The line breaks here: what the stretch held so far is drawn
            // up to the break, the rest of it after.
            if (bucket.lowest) {
                close(line);
                bucket = Bucket{};
                bucket.id = id;
            }
            breakNext_[line] = true;
            continue;
        }
        low = std::min(low, *value);
        high = std::max(high, *value);
        const Point point{index, *value, false};
        if (!bucket.lowest || *value < bucket.lowest->value)
            bucket.lowest = point;
        if (!bucket.highest || *value > bucket.highest->value)
            bucket.highest = point;
    }
}

void ChartPoints::Finish()
{
    for (int line = 0; line < kLines; ++line) {
        close(line);
        buckets_[line] = Bucket{};
    }
}

void ChartPoints::close(int line)
{
    Bucket &bucket = buckets_[line];
    if (bucket.id < 0)
        return;
    if (!bucket.lowest)
        return;
    Point first = *bucket.lowest, second = *bucket.highest;
    if (second.index < first.index)
        std::swap(first, second);
    first.breakBefore = breakNext_[line];
    lines[line].append(first);
    if (second.index != first.index)
        lines[line].append(second);
    breakNext_[line] = false;
}

ProtocolFrontMaker::ProtocolFrontMaker(const ProtocolDetails &details, int expectedRows, bool chart)
    : figures_(details), front_(expectedRows), chart_(chart)
{
}

void ProtocolFrontMaker::Add(const ProtocolRow &row)
{
    figures_.Add(row);
    dating_.Add(row);
    if (chart_)
        front_.chart.Add(row);
    if (count_++ == 0)
        first_ = row;
    last_ = row;
}

ProtocolFront ProtocolFrontMaker::Finish(const ProtocolRow &middle)
{
    ProtocolFront front = std::move(front_);
    front.chart.Finish();
    front.summary = figures_.Finish();
    front.rows = count_;
    front.dated = dating_.dated();
    if (count_ > 0) {
        front.axisLabels[0] = ProtocolLabel(first_, front.dated);
        front.axisLabels[1] = ProtocolLabel(middle, front.dated);
        front.axisLabels[2] = ProtocolLabel(last_, front.dated);
    }
    return front;
}

namespace {

ProtocolFront frontOf(const QList<ProtocolRow> &rows, const ProtocolDetails &details)
{
    ProtocolFrontMaker maker(details, static_cast<int>(rows.size()));
    for (const ProtocolRow &row : rows)
        maker.Add(row);
    return maker.Finish(rows.isEmpty() ? ProtocolRow{} : rows[rows.size() / 2]);
}

}  // namespace

int ProtocolPageCount(const QList<ProtocolRow> &rows, const ProtocolDetails &details)
{
    return layOut(SummarizeProtocol(rows, details), details, static_cast<int>(rows.size())).pages;
}

bool PaintProtocol(QPagedPaintDevice &device, const ProtocolFront &front, const ProtocolDetails &details,
                   const std::function<void(const std::function<void(const ProtocolRow &)> &add)> &table)
{
    KeepWriterBuffersInTheHeap();
    QPainter painter;
    if (!BeginA4InPoints(device, painter))
        return false;
    ProtocolPainter paint(device, painter, front, details);
    paint.begin();
    table([&paint](const ProtocolRow &row) { paint.Add(row); });
    paint.finish();
    return painter.end();
}

bool PaintProtocol(QPagedPaintDevice &device, const QList<ProtocolRow> &rows, const ProtocolDetails &details)
{
    return PaintProtocol(device, frontOf(rows, details), details, [&rows](const auto &add) {
        for (const ProtocolRow &row : rows)
            add(row);
    });
}

namespace {

// The writer's bytes handed on a megabyte at a time: the document is never
// held whole, and each piece's write is checked where it happens (Qt's PDF
// writer does not report a failed one).
class PieceDevice final : public QIODevice {
public:
    explicit PieceDevice(const ByteSink &write) : write_(write) { open(QIODevice::WriteOnly); }
    bool handOn()
    {
        if (ok_ && !piece_.isEmpty())
            ok_ = write_(piece_);
        piece_.clear();
        return ok_;
    }
    bool ok() const { return ok_; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (!ok_)
            return -1;
        piece_.append(data, size);
        if (piece_.size() >= kPiece && !handOn())
            return -1;
        return size;
    }

private:
    static constexpr qsizetype kPiece = 1 << 20;
    const ByteSink &write_;
    QByteArray piece_;
    bool ok_ = true;
};

}  // namespace

bool WriteProtocolPdf(const QString &path, const ProtocolFront &front, const ProtocolDetails &details,
                      const std::function<bool(const std::function<void(const ProtocolRow &)> &add)> &table,
                      QString *error, bool *rowsUnread)
{
    // Into the file as the pages are made: a regular file is replaced only
    // once the whole document is in it.
    bool read = true;
    bool painted = false;
    bool handedOn = true;
    const bool written = WriteFileInPieces(path, [&](const ByteSink &write) {
        PieceDevice device(write);
        {
            QPdfWriter writer(&device);
            writer.setTitle(kProtocolTitle);
            writer.setCreator(QStringLiteral("ВЕЛТ Монитор"));
            writer.setResolution(72);
            painted = PaintProtocol(writer, front, details, [&](const auto &add) { read = table(add); });
        }
        handedOn = device.handOn();
        return read && painted && handedOn;
    }, error);
    if (rowsUnread)
        *rowsUnread = !read;
    // A write that failed has said why already.
    if (!painted && read && handedOn && error)
        *error = QStringLiteral("страницы не удалось построить");
    return written;
}

bool WriteProtocolPdf(const QString &path, const QList<ProtocolRow> &rows, const ProtocolDetails &details,
                      QString *error)
{
    return WriteProtocolPdf(path, frontOf(rows, details), details, [&rows](const auto &add) {
        for (const ProtocolRow &row : rows)
            add(row);
        return true;
    }, error, nullptr);
}

}  // namespace velt
