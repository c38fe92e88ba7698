#include "ui/logger_page.h"

#include <algorithm>

#include "measure/measurement_record.h"
#include "ui/chart_view.h"
#include "ui/record_columns.h"
#include "ui/string_grid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace velt {

namespace {

// The four logger curves: quantity and the colour its points are drawn in.
struct LoggerCurve {
    int series;
    QColor colour;
};
const LoggerCurve kCurves[4] = {{0, QColor(255, 0, 0)},      // Series1: THC
                                {1, QColor(0, 255, 0)},      // Series2: RH
                                {2, QColor(255, 255, 0)},    // Series3: ta
                                {3, QColor(0, 255, 255)}};   // Series4: tg'

}  // namespace

LoggerPage::LoggerPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet3"));

    ComboBoxZ = new QComboBox(this);
    ComboBoxZ->setObjectName(QStringLiteral("ComboBoxZ"));
    ComboBoxZ->addItems({QStringLiteral("ТНС индекс, *С"), QStringLiteral("Влажность RH, %"),
                         QStringLiteral("Температура tв, *С"), QStringLiteral("Температура tсф, *С")});
    // Fixed choices: a click opens the list.
    ComboBoxZ->setCurrentIndex(0);

    ChartValue = new ChartView;
    ChartValue->setObjectName(QStringLiteral("ChartValue"));
    ChartValue->setBackground(QBrush(QColor(0xC0, 0xC0, 0xC0)));
    ChartValue->axisRect()->setBackground(QBrush(QColor(0xC0, 0xC0, 0xC0)));
    ChartValue->SetYRange(0, 100);
    const QColor colours[10] = {Qt::green,         Qt::red,         Qt::yellow,
                                Qt::blue,          Qt::white,       Qt::gray,
                                QColor(255, 0, 255), QColor(0, 128, 128), QColor(0, 0, 128),
                                QColor(128, 0, 0)};
    for (int i = 0; i < 10; ++i) {
        const int series = ChartValue->AddSeries(colours[i], 1, true);
        ChartValue->SetActive(series, i == 0);
    }

    StringGridL = new StringGrid(kRecordColumns, 2, 1, 0, 61);
    StringGridL->setObjectName(QStringLiteral("StringGridL"));
    StringGridL->FitColumns(kRecordWidestTexts);
    // The point of record k is labelled with the time in row k + 1.
    ChartValue->SetBottomLabelsFrom(0, [this](int index) {
        const int row = pointRows_.value(index, -1);
        return row >= 0 && row < rows_.size() ? rows_[row].record.time : QString();
    });

    auto *chartArea = new QWidget;
    auto *chartLayout = new QVBoxLayout(chartArea);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    auto *selector = new QHBoxLayout;
    selector->addStretch();
    selector->addWidget(ComboBoxZ);
    chartLayout->addLayout(selector);
    chartLayout->addWidget(ChartValue, 1);

    stack_ = new QStackedWidget(this);
    stack_->addWidget(chartArea);
    stack_->addWidget(StringGridL);

    ButtonZagruzit = new QPushButton(QStringLiteral("Загрузить"), this);
    ButtonZagruzit->setObjectName(QStringLiteral("ButtonZagruzit"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(stack_, 1);
    layout->addWidget(ButtonZagruzit);
    // Each curve has its colour from the start: a download adds to the
    // curves as they are, it never sets them up afresh.
    for (const LoggerCurve &curve : kCurves)
        ChartValue->SetColour(curve.series, curve.colour);
}

void LoggerPage::rememberRow(double x, int row)
{
    // Rows come in order: each goes at the end.
    if (pointXs_.isEmpty() || x >= pointXs_.last()) {
        pointXs_.append(x);
        pointRows_.append(row);
        return;
    }
    const auto at = std::upper_bound(pointXs_.begin(), pointXs_.end(), x);
    const auto index = at - pointXs_.begin();
    pointXs_.insert(index, x);
    pointRows_.insert(index, row);
}

void LoggerPage::ClearRows() { TakeRows(); }

QList<ProtocolRow> LoggerPage::TakeRows()
{
    pointXs_.clear();
    pointRows_.clear();
    // The table's source of the rows lets them go first.
    StringGridL->SetRowCount(1);
    StringGridL->SetRowCount(2);
    for (const LoggerCurve &curve : kCurves) {
        ChartValue->Clear(curve.series);
        ChartValue->SetColour(curve.series, curve.colour);
    }
    ChartValue->Refresh();
    return std::exchange(rows_, {});
}

void LoggerPage::AddRow(double x, const ProtocolRow &row, const QString &label)
{
    const int r = StringGridL->RowCount() - 1;
    const MeasurementRecord &record = row.record;
    rememberRow(x, static_cast<int>(rows_.size()));
    rows_.append(row);
    StringGridL->grid().SetRow(r, record.cells());
    const float values[4] = {record.derived.THC, record.RH, record.ta, record.tgColumn()};
    for (int i = 0; i < 4; ++i)
        ChartValue->AddXY(kCurves[i].series, x, RoundToTenth(values[i]), label);
    StringGridL->SetRowCount(r + 2);
}

namespace {

// The rows a batch adds to the table, written as they are shown.
class RecordRows : public GridRowSource {
public:
    explicit RecordRows(QList<ProtocolRow> rows) : rows_(std::move(rows)) {}
    QString Cell(int row, int col) const override
    {
        const ProtocolRow &at = rows_[row];
        if (at.gap)
            return col == 0 ? at.record.time : QString();
        return at.record.cell(col);
    }

private:
    QList<ProtocolRow> rows_;
};

}  // namespace

void LoggerPage::AddRows(const QList<double> &xs, const QList<ProtocolRow> &rows)
{
    if (rows.isEmpty())
        return;
    const int first = StringGridL->RowCount() - 1;
    const qsizetype count = rows.size();
    const int before = static_cast<int>(rows_.size());
    // A run's rows come in order after those shown: their points go at the
    // end as they are, without a search for each one's place.
    if ((pointXs_.isEmpty() || xs.first() >= pointXs_.last()) && std::is_sorted(xs.cbegin(), xs.cend())) {
        pointXs_.append(xs);
        const qsizetype at = pointRows_.size();
        pointRows_.resize(at + count);
        std::iota(pointRows_.begin() + at, pointRows_.end(), before);
    } else {
        pointXs_.reserve(pointXs_.size() + count);
        pointRows_.reserve(pointRows_.size() + count);
        for (qsizetype k = 0; k < count; ++k)
            rememberRow(xs[k], before + static_cast<int>(k));
    }
    QVector<double> ys[4];
    double *y[4];
    for (int i = 0; i < 4; ++i) {
        ys[i].resize(count);
        y[i] = ys[i].data();
    }
    for (const ProtocolRow &at : rows) {
        if (at.gap) {
            for (double *&curve : y)
                *curve++ = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        const MeasurementRecord &row = at.record;
        const float values[4] = {row.derived.THC, row.RH, row.ta, row.tgColumn()};
        for (int i = 0; i < 4; ++i)
            *y[i]++ = RoundToTenth(values[i]);
    }
    for (int i = 0; i < 4; ++i)
        ChartValue->AddPoints(kCurves[i].series, xs, ys[i], {});  // each labelled by its row's number
    StringGridL->SetRowCount(first + static_cast<int>(count) + 1);  // and the table's empty last row
    StringGridL->grid().SetRowsFrom(first, static_cast<int>(count), std::make_shared<RecordRows>(rows));
    if (rows_.isEmpty())
        rows_ = rows;
    else
        rows_.append(rows);
}

void LoggerPage::ShowTable(bool shown) { stack_->setCurrentIndex(shown ? 1 : 0); }

bool LoggerPage::TableShown() const { return stack_->currentIndex() == 1; }

}  // namespace velt
