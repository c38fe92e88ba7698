/*
 * Builds the live monitoring page: six scope charts carrying nine series, six digit panels whose
 * labels become members, a table stacked as the other view, and a start button. ShowRecord is the
 * feed. Each reading goes to the labels, the table's last row and one point per series. The alarm
 * callback runs after air temperature, humidity and globe temperature, and the reading is appended
 * to readings_ before a fresh row is added. SlideWindows, ClearDisplay and ShowThcJudgement act on
 * the same members later, and MarkLimit goes through readoutOf to frame one of three readouts.
 */
#include "ui/live_page.h"

#include "link/no_meter_advice.h"
#include "ui/chart_view.h"
#include "ui/scope_pictures.h"
#include "ui/record_columns.h"
#include "ui/string_grid.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include <cmath>
#include <limits>

namespace velt {

namespace {

// A chart's first series is drawn in kFirst and its second in kSecond, the same order as the two
// readouts of the digit panel placed under it.
const QColor kFirst(255, 0, 0);     // red: a chart's first quantity
const QColor kSecond(255, 255, 0);  // yellow: its second

// Created without a parent; StyleAsScope fixes the chart's y range from yMin to yMax.
ChartView *makeScope(const char *name, double yMin, double yMax)
{
    auto *chart = new ChartView;
    chart->setObjectName(QLatin1String(name));
    StyleAsScope(chart, yMin, yMax);
    return chart;
}

// The same text goes to the digit label and the table cell, so the two never disagree;
// ValueCellText decides how a missing value reads.
void showValue(QLabel *label, StringGrid *table, int column, int row, std::optional<float> value)
{
    const QString text = ValueCellText(value);
    label->setText(text);
    table->SetCell(column, row, text);
}

void addPoint(const SeriesRef &series, const QString &time, std::optional<float> value)
{
    // A missing value keeps its place as a gap, so every series stays in
    // step with the table's rows.
    const double y = value ? RoundToTenth(*value) : std::numeric_limits<double>::quiet_NaN();
    series.chart->AddY(series.index, y, time);
}

}  // namespace

LivePage::LivePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet1"));
    // Fixed y ranges per chart, matching the series assigned below: THC and WBGT 0..75, RH 0..100,
    // ta and tg 0..100, tw and td -40..50, tr 0..160, W 0..1700.
    Chart4 = makeScope("Chart4", 0, 75);
    Chart5 = makeScope("Chart5", 0, 100);
    Chart6 = makeScope("Chart6", 0, 100);
    Chart2 = makeScope("Chart2", -40, 50);
    Chart1 = makeScope("Chart1", 0, 160);
    Chart3 = makeScope("Chart3", 0, 1700);

    // Each SeriesRef pairs a chart with the index AddSeries returned for it; the trailing comments
    // name the quantity.
    LineSeries3 = {Chart4, Chart4->AddSeries(kFirst)};   // THC
    Series11 = {Chart4, Chart4->AddSeries(kSecond)};     // WBGT
    LineSeries4 = {Chart5, Chart5->AddSeries(kFirst)};   // RH
    Series13 = {Chart6, Chart6->AddSeries(kFirst)};      // ta
    LineSeries5 = {Chart6, Chart6->AddSeries(kSecond)};  // tg
    Series12 = {Chart2, Chart2->AddSeries(kFirst)};      // tw
    Series14 = {Chart2, Chart2->AddSeries(kSecond)};     // td
    LineSeries1 = {Chart1, Chart1->AddSeries(kFirst)};   // tr
    LineSeries2 = {Chart3, Chart3->AddSeries(kFirst)};   // W

    // Panels with an empty second caption have only their first readout taken into a member.
    auto *panel7 = new DigitPanel(QStringLiteral("ТНС, *С"), QStringLiteral("WBGT, *C"));
    auto *panel8 = new DigitPanel(QStringLiteral("RH, %"), QString());
    auto *panel9 = new DigitPanel(QStringLiteral("tв., *C"), QStringLiteral("tсф., *C"));
    auto *panel10 = new DigitPanel(QStringLiteral("tвл.тер., *С"), QStringLiteral("tточ.росы, *C"));
    auto *panel11 = new DigitPanel(QStringLiteral("tрад., *С"), QString());
    auto *panel12 = new DigitPanel(QStringLiteral("W, Вт/м2"), QString());
    Label25 = panel7->first();
    Label26 = panel7->second();
    Label23 = panel8->first();
    Label21 = panel9->first();
    Label22 = panel9->second();
    Label27 = panel10->first();
    Label28 = panel10->second();
    Label29 = panel11->first();
    Label30 = panel12->first();
    Label12 = panel7->firstCaption();
    // The THC panel's three note lines hold what ShowThcJudgement writes, and each gets an object
    // name so it can be found by name.
    LabelThcVerdict = panel7->firstNote();
    LabelThcVerdict->setObjectName(QStringLiteral("LabelThcVerdict"));
    LabelThcClass = panel7->firstNoteSecondLine();
    LabelThcClass->setObjectName(QStringLiteral("LabelThcClass"));
    LabelThcUncertainty = panel7->firstNoteThirdLine();
    LabelThcUncertainty->setObjectName(QStringLiteral("LabelThcUncertainty"));
    // As wide as the widest text they show, from the start: a new verdict
    // or class never moves the digits, and is never cut.
    const QFontMetrics noteMetrics(LabelThcVerdict->font());
    // The widest sample text plus 4 pixels, measured in the verdict label's font and applied to
    // all three note labels.
    int noteWidth = 0;
    for (const char *text : {"▲ выше допустимого", "▼ ниже диапазона", "✓ допустимо", "⚠ ТНС неприменим",
                             "IIб · класс 3.4", "III · класс —"})
        noteWidth = std::max(noteWidth, noteMetrics.horizontalAdvance(QString::fromUtf8(text)) + 4);
    LabelThcVerdict->setMinimumWidth(noteWidth);
    LabelThcClass->setMinimumWidth(noteWidth);
    LabelThcUncertainty->setMinimumWidth(noteWidth);
    Label13 = panel7->secondCaption();
    Label14 = panel8->firstCaption();
    Label15 = panel9->firstCaption();
    Label16 = panel9->secondCaption();
    Label17 = panel10->firstCaption();
    Label18 = panel10->secondCaption();
    Label19 = panel11->firstCaption();
    Label20 = panel12->firstCaption();
    const QList<std::pair<QLabel *, const char *>> names = {
        {Label21, "Label21"}, {Label22, "Label22"}, {Label23, "Label23"}, {Label25, "Label25"},
        {Label26, "Label26"}, {Label27, "Label27"}, {Label28, "Label28"}, {Label29, "Label29"},
        {Label30, "Label30"}};
    // Object names for the nine value readouts, so each can be found by name.
    for (const auto &[label, name] : names)
        label->setObjectName(QLatin1String(name));

    auto *scopes = new QWidget;
    auto *grid = new QGridLayout(scopes);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    grid->addWidget(new ScopePanel(Chart4), 0, 0);
    grid->addWidget(new ScopePanel(Chart5), 0, 1);
    grid->addWidget(new ScopePanel(Chart6), 0, 2);
    grid->addWidget(panel7, 1, 0);
    grid->addWidget(panel8, 1, 1);
    grid->addWidget(panel9, 1, 2);
    grid->addWidget(new ScopePanel(Chart2), 2, 0);
    grid->addWidget(new ScopePanel(Chart1), 2, 1);
    grid->addWidget(new ScopePanel(Chart3), 2, 2);
    grid->addWidget(panel10, 3, 0);
    grid->addWidget(panel11, 3, 1);
    grid->addWidget(panel12, 3, 2);
    // Only the chart rows stretch; the digit panel rows keep their natural height.
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 1);

    // Columns are fitted to kRecordWidestTexts before any reading arrives.
    StringGridD = new StringGrid(kRecordColumns, 2, 1, 0, 61);
    StringGridD->setObjectName(QStringLiteral("StringGridD"));
    StringGridD->FitColumns(kRecordWidestTexts);

    // Index 0 holds the charts and panels and index 1 the table; ShowTable and TableShown rely on
    // this order.
    stack_ = new QStackedWidget(this);
    stack_->addWidget(scopes);
    stack_->addWidget(StringGridD);

    ButtonStartStop = new QPushButton(QStringLiteral("Старт"), this);
    ButtonStartStop->setObjectName(QStringLiteral("ButtonStartStop"));
    // Starts disabled, with kTextWaitsForMeter as its tooltip; nothing on this page enables it.
    ButtonStartStop->setEnabled(false);
    ButtonStartStop->setToolTip(kTextWaitsForMeter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // The stack takes all spare height, and the button stays below it.
    layout->addWidget(stack_, 1);
    layout->addWidget(ButtonStartStop);
}

void LivePage::ShowTable(bool shown) { stack_->setCurrentIndex(shown ? 1 : 0); }

bool LivePage::TableShown() const { return stack_->currentIndex() == 1; }

QList<ChartView *> LivePage::charts() const { return {Chart1, Chart2, Chart3, Chart4, Chart5, Chart6}; }

QList<SeriesRef> LivePage::seriesInColumnOrder() const
{
    // Matches the columns ShowRecord writes: THC 1, WBGT 2, RH 3, ta 4, tg 5, tw 6, td 7, tr 8, W
    // 9.
    return {LineSeries3, Series11, LineSeries4, Series13, LineSeries5, Series12, Series14, LineSeries1, LineSeries2};
}

void LivePage::ShowThcJudgement(const std::optional<ThcJudgement> &judgement, WorkCategory category, double coverage)
{
    // Without a judgement all three notes hide, keeping their last text and style until the next
    // judgement sets them again.
    if (!judgement) {
        LabelThcVerdict->hide();
        LabelThcClass->hide();
        LabelThcUncertainty->hide();
        return;
    }
    if (!judgement->applies) {
        // The reason in full in the tooltip; the cell holds its first words.
        const QString why = VerdictText(*judgement);
        // Only the text before the first colon is shown; a reason with no colon is shown whole.
        LabelThcVerdict->setText(QStringLiteral("⚠ ") + why.section(QLatin1Char(':'), 0, 0));
        LabelThcVerdict->setToolTip(why);
        LabelThcVerdict->setStyleSheet(QStringLiteral("QLabel { color: #a05000; }"));
    } else {
        // A sign and the words, so that the colour is never the only cue.
        struct Look {
            const char *sign;
            const char *colour;
        };
        const ThcVerdict verdict = judgement->verdict;
        // Above gets a red up-arrow and Below a blue down-arrow; any other verdict gets a green
        // check.
        const Look look = verdict == ThcVerdict::Above   ? Look{"▲ ", "#c00000"}
                          : verdict == ThcVerdict::Below ? Look{"▼ ", "#0050c0"}
                                                         : Look{"✓ ", "#007000"};
        LabelThcVerdict->setText(QString::fromUtf8(look.sign) + ThcVerdictText(verdict));
        LabelThcVerdict->setToolTip(LabelThcVerdict->text());
        LabelThcVerdict->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(QLatin1String(look.colour)));
    }
    LabelThcVerdict->show();
    const QString categoryText = WorkCategoryText(category), classText = ClassText(*judgement);
    LabelThcClass->setText(QStringLiteral("%1 · класс %2").arg(categoryText, classText));
    // The class tooltip adds the between-classes note only when there is one, and always ends with
    // the decision rule's text.
    QString classTip = QStringLiteral("Категория работ %1, класс условий труда %2").arg(categoryText, classText);
    if (const QString between = BetweenClassesText(*judgement); !between.isEmpty())
        classTip += QStringLiteral(" (с учётом неопределённости %1)").arg(between);
    LabelThcClass->setToolTip(classTip + QStringLiteral("; ") + DecisionRuleText(judgement->rule));
    LabelThcClass->show();
    // "± 0.4 °C (k = 2)" under the class: what the value is known to.
    LabelThcUncertainty->setText(judgement->expanded
                                     ? QStringLiteral("U = %1 °C (k = %2)")
                                           .arg(QLocale::c().toString(StatedExpanded(*judgement->expanded), 'f', 1),
                                                QLocale::c().toString(coverage, 'g', 3))
                                     : kNoUncertaintyText);
    LabelThcUncertainty->setToolTip(LabelThcUncertainty->text());
    LabelThcUncertainty->show();
}

void LivePage::ShowRecord(const MeasurementRecord &record, const std::function<void(AlarmQuantity)> &alarmCheck,
                          const QDateTime &taken)
{
    // The reading fills the table's last row, and a new row is then added at the end, so the last
    // row is always the one the next reading takes.
    const int row = StringGridD->RowCount() - 1;
    const QString &time = record.time;
    const DerivedIndices &d = record.derived;
    StringGridD->SetCell(0, row, time);
    // One ProtocolRow per reading, in arrival order; ClearDisplay empties this list while the
    // table keeps its rows.
    readings_.append({taken, record, false});

    showValue(Label21, StringGridD, 4, row, record.ta);
    addPoint(Series13, time, record.ta);
    // alarmCheck is called only for ta, RH and tg, each right after that value reaches its label
    // and chart.
    alarmCheck(AlarmQuantity::AirTemperature);

    showValue(Label23, StringGridD, 3, row, record.RH);
    addPoint(LineSeries4, time, record.RH);
    alarmCheck(AlarmQuantity::Humidity);

    showValue(Label27, StringGridD, 6, row, d.tw);
    showValue(Label28, StringGridD, 7, row, d.td);
    addPoint(Series12, time, d.tw);
    addPoint(Series14, time, d.td);

    showValue(Label22, StringGridD, 5, row, record.tgColumn());
    addPoint(LineSeries5, time, record.tgColumn());
    alarmCheck(AlarmQuantity::GlobeTemperature);

    // THC, WBGT, tw, td, tr and W come from the derived indices and have no alarm check.
    showValue(Label25, StringGridD, 1, row, d.THC);
    addPoint(LineSeries3, time, d.THC);
    showValue(Label26, StringGridD, 2, row, d.WBGT);
    addPoint(Series11, time, d.WBGT);

    showValue(Label29, StringGridD, 8, row, d.tr);
    addPoint(LineSeries1, time, d.tr);
    showValue(Label30, StringGridD, 9, row, d.W);
    addPoint(LineSeries2, time, d.W);

    // Scrolls to the new row, so the newest reading stays in view.
    StringGridD->SetRowCount(StringGridD->RowCount() + 1);
    StringGridD->scrollToBottom();
}

QLabel *LivePage::readoutOf(AlarmQuantity quantity) const
{
    // Only the three alarm quantities have a readout; any other value gets nullptr.
    switch (quantity) {
    case AlarmQuantity::AirTemperature: return Label21;
    case AlarmQuantity::Humidity: return Label23;
    case AlarmQuantity::GlobeTemperature: return Label22;
    }
    return nullptr;
}

void LivePage::MarkLimit(AlarmQuantity quantity, bool reached) { SetReadoutFramed(readoutOf(quantity), reached); }

void LivePage::SlideWindows(int window)
{
    // One series stands for each chart, since ShowRecord adds a point, possibly a NaN gap, to
    // every series with each reading.
    const std::pair<ChartView *, SeriesRef> followed[] = {{Chart1, LineSeries1}, {Chart2, Series12},
                                                          {Chart3, LineSeries2}, {Chart4, Series11},
                                                          {Chart5, LineSeries4}, {Chart6, Series13}};
    for (const auto &[chart, series] : followed) {
        const auto last = chart->LastX(series.index);
        // A chart with no points yet is left as it is.
        if (!last)
            continue;
        // With window 60 and a last x of 250, the chart shows x from 190 to 250.
        chart->SetXRange(*last - window, *last);
        chart->Refresh();
    }
}

void LivePage::ClearDisplay()
{
    // Every series is emptied, but the THC notes, the captions and the table are left as they are.
    for (const SeriesRef &series : seriesInColumnOrder())
        series.chart->Clear(series.index);
    readings_.clear();
    for (QLabel *label : {Label21, Label23, Label27, Label28, Label22, Label25, Label26, Label29, Label30})
        label->setText(QStringLiteral("0.0"));
    // Removes the limit frame from all three readouts.
    for (AlarmQuantity quantity : {AlarmQuantity::AirTemperature, AlarmQuantity::Humidity, AlarmQuantity::GlobeTemperature})
        MarkLimit(quantity, false);
    // Redraws each chart so the cleared series disappear at once.
    for (ChartView *chart : charts())
        chart->Refresh();
}

}  // namespace velt
