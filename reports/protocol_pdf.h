#pragma once

#include "reports/protocol_summary.h"
#include "reports/run_assessment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <optional>

class QPagedPaintDevice;

namespace velt {

// The protocol on A4 pages: the title, the header block, the verdict for
// the category and the shift's assessment on page one, the ТНС and WBGT
// chart drawn as lines, then the table over
// as many pages as it needs with its header row on each, and "стр. N из M"
// at the foot of every page. Paints on a PDF writer or a printer alike;
// false when the device cannot be painted on.
bool PaintProtocol(QPagedPaintDevice &device, const QList<ProtocolRow> &rows, const ProtocolDetails &details);

// The protocol as a PDF file, written whole or not at all. Needs a
// QGuiApplication (fonts).
bool WriteProtocolPdf(const QString &path, const QList<ProtocolRow> &rows, const ProtocolDetails &details,
                      QString *error);

// The chart's lines over a protocol's rows, a row at a time: every point of
// a protocol of up to twice kBuckets rows; of a longer one, each stretch of
// rows down to its lowest and highest value, so that a run of any length
// takes a few thousand points and its peaks are kept. A row without a value
// breaks the line where it stands (a stretch is cut there, two points more).
class ChartPoints {
public:
    static constexpr int kLines = 2;
    static constexpr int kColumns[kLines] = {1, 2};  // ТНС and WBGT
    static constexpr int kBuckets = 2000;
    struct Point {
        int index = 0;  // the row's
        double value = 0;
        bool breakBefore = false;  // a row without a value lies between it and the last point
    };

    explicit ChartPoints(int expectedRows);
    void Add(const ProtocolRow &row);
    void Finish();

    QList<Point> lines[kLines];
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

private:
    struct Bucket {
        int id = -1;
        std::optional<Point> lowest, highest;
    };
    void close(int line);
    int bucketRows_;
    int count_ = 0;
    Bucket buckets_[kLines];
    bool breakNext_[kLines] = {false, false};
};

// What page one shows beside the table, made from every row before any
// page is painted: the summary, the chart and the labels under its axis
// (the first, middle and last rows'), the row count and whether labels
// carry their dates.
struct ProtocolFront {
    explicit ProtocolFront(int expectedRows) : chart(expectedRows) {}
    ProtocolSummary summary;
    ChartPoints chart;
    QString axisLabels[3];
    int rows = 0;
    bool dated = false;
};

// The front made a row at a time, in a first pass over the rows: the
// summary with its assessment, the labels' dating, the count and, when
// asked for, the chart. Finish takes the middle row, whose label stands
// under the chart's axis (index rows / 2, from 0).
class ProtocolFrontMaker {
public:
    ProtocolFrontMaker(const ProtocolDetails &details, int expectedRows, bool chart = true);
    void Add(const ProtocolRow &row);
    int count() const { return count_; }
    ProtocolFront Finish(const ProtocolRow &middle);

private:
    ProtocolFigures figures_;
    LabelDating dating_;
    ProtocolFront front_;
    bool chart_;
    ProtocolRow first_, last_;
    int count_ = 0;
};

// The same pages with the table's rows handed over by table, in order, as
// they are read: rows.size() of them, as front says.
using ProtocolTableRows = std::function<void(const std::function<void(const ProtocolRow &)> &add)>;
bool PaintProtocol(QPagedPaintDevice &device, const ProtocolFront &front, const ProtocolDetails &details,
                   const ProtocolTableRows &table);
// The same file, its pages painted as table hands over the rows; table
// returns false when it could not read them all (rowsUnread is then set and
// nothing is written).
bool WriteProtocolPdf(const QString &path, const ProtocolFront &front, const ProtocolDetails &details,
                      const std::function<bool(const std::function<void(const ProtocolRow &)> &add)> &table,
                      QString *error, bool *rowsUnread);

// How many pages the protocol of these rows takes.
int ProtocolPageCount(const QList<ProtocolRow> &rows, const ProtocolDetails &details);

}  // namespace velt
