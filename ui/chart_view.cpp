/*
 * ChartView draws numbered series on a QCustomPlot, each series being a QCPGraph with a vector of
 * labels that parallels the graph's points. The labels are stored only up to the last point that
 * has one. AddXY and AddPoints insert points and keep that vector aligned with the graph's
 * ascending-x order. Label falls back to the point's X, written by xLabel, when a point has no
 * label. The mouse handlers store the press point and button, then either show a rubber band that
 * ZoomOrRestore acts on at release, or scroll as the mouse moves. Ranges saved at the first zoom
 * stay in home_ until restored.
 */
#include "ui/chart_view.h"

#include <QMouseEvent>
#include <QRubberBand>

#include <cmath>
#include <limits>

namespace velt {

ChartView::ChartView(QWidget *parent) : QCustomPlot(parent)
{
    // QCustomPlot's own drag and wheel interactions are turned off, so only the mouse handlers
    // below change the ranges.
    setInteractions({});
    setPlottingHints(QCP::phCacheLabels | QCP::phFastPolylines);
    setNoAntialiasingOnDrag(true);
    xAxis->setRange(0, 100);
    yAxis->setRange(0, 100);
    // The rubber band is a child of the view and is shown only during a left-button drag.
    band_ = new QRubberBand(QRubberBand::Rectangle, this);
}

// The returned number is the series' position in series_, so the first call gives 0 and the second
// gives 1. Every other method takes that number back. With markers on, points also get 3-pixel
// circles in the line colour.
int ChartView::AddSeries(const QColor &colour, int lineWidth, bool markers)
{
    Series s;
    s.graph = addGraph();
    s.graph->setPen(QPen(colour, lineWidth));
    s.graph->setAdaptiveSampling(true);
    if (markers)
        s.graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, colour, colour, 3));
    series_.push_back(s);
    return static_cast<int>(series_.size()) - 1;
}

const ChartView::Series &ChartView::at(int series) const { return series_.at(series); }

void ChartView::AddXY(int series, double x, double y, const QString &label)
{
    Series &s = series_[series];
    // The graph keeps its points in ascending x, a new one after those at
    // the same x: its label goes to the same place.
    const auto data = s.graph->data();
    // If the chart holds keys 1, 2, 2, 3 and x is 2, findEnd returns the point at key 3, so index
    // is 3. The new point goes after both 2s, and its label is placed at index 3.
    const auto at = data->isEmpty() || x >= (data->constEnd() - 1)->key ? data->constEnd() : data->findEnd(x, false);
    const auto index = at - data->constBegin();
    s.graph->addData(x, y);
    // If the labels reach the new index, the label is inserted (even a null one) so that later
    // labels move along with their points. Otherwise a null label stores nothing. A real label
    // pads the gap with nulls: with 2 labels and index 5, slots 2 to 4 become null and the label
    // lands at 5.
    if (index < s.labels.size())
        s.labels.insert(index, label);
    else if (!label.isNull()) {
        s.labels.resize(index);
        s.labels.append(label);
    }
}

void ChartView::AddPoints(int series, const QVector<double> &xs, const QVector<double> &ys,
                          const QVector<QString> &labels)
{
    Series &s = series_[series];
    const auto data = s.graph->data();
    if (xs.isEmpty())
        return;
    // A batch that starts before the current last X would interleave with existing points, so each
    // point is placed by AddXY instead. A batch starting at or after the last X is simply
    // appended.
    if (!data->isEmpty() && xs.first() < (data->constEnd() - 1)->key) {
        for (qsizetype i = 0; i < xs.size(); ++i)
            AddXY(series, xs[i], ys[i], labels.value(i));
        return;
    }
    const qsizetype before = data->size();
    // The final true tells the graph the data are already sorted, so no sort is run.
    s.graph->addData(xs, ys, true);
    // The curves of one table share their points' labels: a run's are
    // handed over once for all of them, not copied for each. Points given
    // none hold none, their label written from their X only when asked
    // for: a run's thirty thousand points after the last labelled one take
    // no room at all.
    if (labels.isEmpty())
        return;
    if (before == 0)
        s.labels = labels;
    else {
        // The resize pads with nulls, or shortens, to the old point count, so the new labels line
        // up with the new points. With 10 old points and 4 labels, slots 4 to 9 become null and
        // the batch's labels start at 10.
        s.labels.resize(before);
        s.labels += labels;
    }
}

// A series holding 3 points gets X = 3.
void ChartView::AddY(int series, double y, const QString &label) { AddXY(series, Count(series), y, label); }

void ChartView::Clear(int series)
{
    Series &s = series_[series];
    // Points and labels are cleared together so the label indices stay aligned with the points.
    s.graph->data()->clear();
    s.labels.clear();
}

int ChartView::Count(int series) const { return at(series).graph->data()->size(); }

std::optional<double> ChartView::LastX(int series) const
{
    const auto data = at(series).graph->data();
    if (data->isEmpty())
        return std::nullopt;
    // The points are sorted by X, so the last point holds the largest X.
    return (data->constEnd() - 1)->key;
}

double ChartView::XValue(int series, int index) const { return at(series).graph->data()->at(index)->key; }

double ChartView::YValue(int series, int index) const { return at(series).graph->data()->at(index)->value; }

namespace {

// A point's X as QString::number(double) writes it, whole numbers below a
// million (every row number of a run) without the slow path.
QString xLabel(double x)
{
    // QString::number(double) uses 6 significant digits. Whole numbers below a million come out as
    // plain digits, which the integer path gives faster. From a million up it switches to exponent
    // form, for example 1234567 becomes "1.23457e+06", so those values take the double path.
    return x > -1e6 && x < 1e6 && x == std::trunc(x) ? QString::number(static_cast<qint64>(x)) : QString::number(x);
}

}  // namespace

QString ChartView::Label(int series, int index) const
{
    const Series &s = at(series);
    // An index outside the points gives an empty string. Past the stored labels, value() returns a
    // null string, which means the point has no label of its own. An empty but non-null label
    // stays empty.
    if (index < 0 || index >= Count(series))
        return {};
    const QString own = s.labels.value(index);
    return own.isNull() ? xLabel(XValue(series, index)) : own;
}

std::optional<double> ChartView::MinY(int series) const
{
    bool found = false;
    // valueRange scans every point. found stays false for an empty series, which gives nullopt.
    const QCPRange range = at(series).graph->data()->valueRange(found);
    return found ? std::optional<double>(range.lower) : std::nullopt;
}

std::optional<double> ChartView::MaxY(int series) const
{
    bool found = false;
    const QCPRange range = at(series).graph->data()->valueRange(found);
    return found ? std::optional<double>(range.upper) : std::nullopt;
}

// Hiding a series only stops it being drawn; its points and labels are kept.
void ChartView::SetActive(int series, bool active) { series_[series].graph->setVisible(active); }

bool ChartView::Active(int series) const { return at(series).graph->visible(); }

QColor ChartView::Colour(int series) const { return at(series).graph->pen().color(); }

void ChartView::SetXRange(double minimum, double maximum) { xAxis->setRange(minimum, maximum); }

void ChartView::SetYRange(double minimum, double maximum) { yAxis->setRange(minimum, maximum); }

QCPRange ChartView::XRange() const { return xAxis->range(); }

QCPRange ChartView::YRange() const { return yAxis->range(); }

namespace {

// Ticks at the points of one graph, thinned so that their labels stand side
// by side without overlapping; each labelled by its point's index.
class PointLabelTicker : public QCPAxisTicker {
public:
    PointLabelTicker(QCPGraph *graph, QCPAxis *axis, std::function<QString(int)> provider)
        : graph_(graph), axis_(axis), provider_(std::move(provider))
    {
    }

    void generate(const QCPRange &range, const QLocale &, QChar, int, QVector<double> &ticks,
                  QVector<double> *subTicks, QVector<QString> *tickLabels) override
    {
        ticks.clear();
        if (subTicks)
            subTicks->clear();
        if (tickLabels)
            tickLabels->clear();
        const auto data = graph_->data();
        // With expandedRange false, [begin, end) covers exactly the points whose X lies inside the
        // visible range.
        const auto begin = data->findBegin(range.lower, false);
        const auto end = data->findEnd(range.upper, false);
        const int inRange = static_cast<int>(end - begin);
        if (inRange <= 0)
            return;
        constexpr int kLabelWidth = 95;  // "23:59 31.12.99" and a gap
        const int fit = std::max(1, axis_->axisRect()->width() / kLabelWidth);
        // The step is inRange divided by fit, rounded up. An axis rect 950 px wide gives fit 10;
        // with 95 points visible the step is 10, giving 10 ticks.
        const int step = std::max(1, (inRange + fit - 1) / fit);
        for (auto it = begin; it < end; it += step) {
            ticks << it->key;
            if (tickLabels)
                tickLabels->append(provider_(static_cast<int>(it - data->constBegin())));
        }
    }

private:
    QCPGraph *graph_;
    QCPAxis *axis_;
    std::function<QString(int)> provider_;
};

}  // namespace

void ChartView::SetBottomLabelsFrom(int series, std::function<QString(int)> provider)
{
    // Without a provider, ticks show the series' own labels, or the point's X where a point has
    // none. The new ticker replaces whatever ticker the bottom axis had.
    if (!provider)
        provider = [this, series](int index) { return Label(series, index); };
    xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new PointLabelTicker(at(series).graph, xAxis, std::move(provider))));
}

void ChartView::SetColour(int series, const QColor &colour)
{
    QCPGraph *graph = series_[series].graph;
    QPen pen = graph->pen();
    pen.setColor(colour);
    graph->setPen(pen);
    QCPScatterStyle markers = graph->scatterStyle();
    // Only the colour changes; the line width and marker shape are kept. Series without markers
    // get no markers.
    if (!markers.isNone()) {
        markers.setPen(QPen(colour));
        markers.setBrush(colour);
        graph->setScatterStyle(markers);
    }
}

void ChartView::FitXTo(int series)
{
    const auto data = at(series).graph->data();
    // While zoomed the user's zoom is left as it is.
    if (data->isEmpty() || Zoomed())
        return;
    const double first = data->constBegin()->key;
    const double last = (data->constEnd() - 1)->key;
    // A single X, or all points at one X, would give a zero-width range, so points at 5 give the
    // range 5 to 6.
    xAxis->setRange(first, last > first ? last : first + 1);
}

void ChartView::Refresh() { replot(QCustomPlot::rpQueuedReplot); }

void ChartView::ZoomOrRestore(const QPoint &from, const QPoint &to)
{
    if (to.x() > from.x() && to.y() > from.y()) {
        // Ranges are saved only at the first zoom, so a restore after several nested zooms returns
        // to the view before all of them.
        if (!home_)
            home_ = Ranges{xAxis->range(), yAxis->range()};
        xAxis->setRange(xAxis->pixelToCoord(from.x()), xAxis->pixelToCoord(to.x()));
        // Pixel y grows downward, so the lower edge of the drag (to.y) gives the smaller
        // coordinate.
        yAxis->setRange(yAxis->pixelToCoord(to.y()), yAxis->pixelToCoord(from.y()));
    } else if (to.x() < from.x() && to.y() < from.y() && home_) {
        xAxis->setRange(home_->x);
        yAxis->setRange(home_->y);
        home_.reset();
    }
    Refresh();
}

void ChartView::ScrollBy(const QPoint &delta)
{
    // The pixel delta is turned into an axis delta. A 20 px drag to the right gives a negative dx,
    // and the range shifts to lower values so the curves follow the mouse. The same holds for y
    // with its downward pixel axis.
    const double dx = xAxis->pixelToCoord(0) - xAxis->pixelToCoord(delta.x());
    const double dy = yAxis->pixelToCoord(0) - yAxis->pixelToCoord(delta.y());
    xAxis->moveRange(dx);
    yAxis->moveRange(dy);
    Refresh();
}

void ChartView::mousePressEvent(QMouseEvent *event)
{
    pressAt_ = event->pos();
    dragButton_ = event->button();
    if (dragButton_ == Qt::LeftButton) {
        band_->setGeometry(QRect(pressAt_, QSize()));
        // The band starts with zero size at the press point.
        band_->show();
    }
    event->accept();
}

void ChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (dragButton_ == Qt::LeftButton) {
        // normalized keeps the band a proper rectangle when dragging up or left.
        band_->setGeometry(QRect(pressAt_, event->pos()).normalized());
    } else if (dragButton_ == Qt::RightButton) {
        ScrollBy(event->pos() - pressAt_);
        // The press point moves with the mouse, so each event scrolls only by the movement since
        // the last one.
        pressAt_ = event->pos();
    }
    event->accept();
}

void ChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (dragButton_ == Qt::LeftButton) {
        band_->hide();
        ZoomOrRestore(pressAt_, event->pos());
    }
    // With the button cleared, moving the mouse without a button pressed neither scrolls nor
    // resizes the band.
    dragButton_ = Qt::NoButton;
    event->accept();
}

}  // namespace velt
