/*
 * Builds the settings window out of group boxes, each made by a build method that also stores its
 * controls in the public fields, then wraps them in a scroll area above the close button. Each
 * change is gathered by settings() into one LiveSettings value and sent with settingsChanged.
 * Check boxes, edits, combo boxes and the instrument and publishing groups call tellSettings
 * directly. The four sliders first pass through their handlers, which update their captions and,
 * for the vertical range, keep the maximum above the minimum. Remember restores the assessment
 * choices from QSettings and writes them back on every later change.
 */
#include "ui/form_options.h"

#include "ui/instrument_settings.h"
#include "ui/lab_settings.h"
#include "ui/publishing_settings.h"

#include "measure/alarm.h"
#include "measure/norms.h"
#include "measure/work_category.h"
#include "ui/alarm_tone.h"
#include "ui/wheel_guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>

namespace velt {

namespace {

// Makes a slider whose page step equals the tick interval, so a click on the groove or Page
// Up/Down moves it by one tick, e.g. 10 on the 100..500 chart-window slider. The value is set
// here, before any handler is connected, so creation emits nothing the window listens to.
QSlider *makeTrackBar(const char *name, int low, int high, int position, int tick, QSlider::TickPosition side)
{
    auto *bar = new QSlider(Qt::Horizontal);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(low, high);
    bar->setValue(position);
    bar->setTickInterval(tick);
    bar->setTickPosition(side);
    bar->setPageStep(tick);
    return bar;
}

// Caption shown beside a slider. Its text is replaced only by the slider's handler after a change,
// so the text given here must match the slider's starting value.
QLabel *makeStaticText(const char *name, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(45);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLineEdit *makeLimitEdit(const char *name)
{
    auto *edit = new QLineEdit(QStringLiteral("0.0"));
    edit->setObjectName(QLatin1String(name));
    edit->setMaximumWidth(60);
    // The edit itself is the connection's context, so the connection lives exactly as long as the
    // edit. The starting text is set before it, so validity is first shown after the first change;
    // until then the limitValid property is unset.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { ShowLimitValidity(edit); });
    return edit;
}

QLineEdit *makeTimeEdit(const char *name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    // Hours with an optional first digit, then minutes.
    edit->setInputMask(QStringLiteral("09:99;_"));
    edit->setMaximumWidth(60);
    return edit;
}

}  // namespace

// Asks ParseLimit whether the text is a number and, if not, tints the edit and sets a tooltip
// saying the limit is not checked. A valid text clears both back to the default look. The result
// is also kept in the limitValid property so it can be read back from the widget.
void ShowLimitValidity(QLineEdit *edit)
{
    const bool valid = ParseLimit(edit->text()).has_value();
    edit->setStyleSheet(valid ? QString() : QStringLiteral("QLineEdit { background: #ffd0d0; }"));
    edit->setToolTip(valid ? QString() : QStringLiteral("Не число: этот предел не проверяется"));
    edit->setProperty("limitValid", valid);
}

TFOptions::TFOptions(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    GuardWheelChanges();

    ButtonClose = new QPushButton(QStringLiteral("Закрыть"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);

    // The settings scroll where the screen is too low for them all;
    // "Закрыть" stays in sight below them.
    auto *settings = new QWidget(this);
    auto *settingsLayout = new QVBoxLayout(settings);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    // The order here is the order of the groups on screen, top to bottom. Each build call creates
    // its controls and stores them in the fields used below, so all of them must run before the
    // connections at the end of the constructor.
    settingsLayout->addWidget(buildLimits());
    settingsLayout->addWidget(buildScale());
    settingsLayout->addWidget(buildInterval());
    settingsLayout->addWidget(buildSchedule());
    settingsLayout->addWidget(buildCategory());
    GroupInstrument = new InstrumentSettings(this);
    settingsLayout->addWidget(GroupInstrument);
    GroupLab = new LabSettings(this);
    settingsLayout->addWidget(GroupLab);
    GroupPublishing = new PublishingSettings(this);
    settingsLayout->addWidget(GroupPublishing);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("SettingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scroll->setWidget(settings);
    // As wide as the settings need, with room for the scroll bar: only the
    // height ever scrolls.
    scroll->setMinimumWidth(settings->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(ButtonClose);
    // As tall as all the settings; placing the window bounds it by the
    // screen, and then they scroll.
    const QMargins margins = layout->contentsMargins();
    // The scroll area has stretch 1, so when the window is made shorter only it shrinks and the
    // close button keeps its height. Example: settings 900 high, spacing 6, a 30-pixel button and
    // margins of 11 each give a requested height of 958.
    resize(scroll->minimumWidth() + margins.left() + margins.right(),
           settings->sizeHint().height() + layout->spacing() + ButtonClose->sizeHint().height() + margins.top()
               + margins.bottom());

    // The slider handlers are connected only now, after the sliders got their starting values, so
    // construction emits no settingsChanged. From here on every slider move runs its handler,
    // which calls tellSettings itself.
    connect(TrackBarYMax, &QSlider::valueChanged, this, &TFOptions::TrackBarYMaxChange);
    connect(TrackBarYMin, &QSlider::valueChanged, this, &TFOptions::TrackBarYMinChange);
    connect(TrackBarXKol, &QSlider::valueChanged, this, &TFOptions::TrackBarXKolChange);
    connect(TrackBarInterv, &QSlider::valueChanged, this, &TFOptions::TrackBarIntervChange);
    // Every other control's change goes out as it is; the sliders' once
    // their handlers have done their part.
    for (QCheckBox *box : {CheckBoxT, CheckBoxRH, CheckBoxV, CheckBoxBeep, CheckBoxTimer, CheckBoxAcclimatised})
        connect(box, &QCheckBox::toggled, this, &TFOptions::tellSettings);
    for (QLineEdit *edit : {EditTmin, EditTmax, EditRHmin, EditRHmax, EditVmin, EditVmax, MaskEditTimeN, MaskEditTimeK})
        connect(edit, &QLineEdit::textChanged, this, &TFOptions::tellSettings);
    // Values restored later, as Remember does, go through these same signals, so each restored
    // choice also sends a settingsChanged.
    for (QComboBox *choice : {ComboBoxCategory, ComboBoxMetabolic, ComboBoxClothing, ComboBoxDecisionRule})
        connect(choice, &QComboBox::currentIndexChanged, this, &TFOptions::tellSettings);
    connect(GroupInstrument, &InstrumentSettings::changed, this, &TFOptions::tellSettings);
    connect(GroupPublishing, &PublishingSettings::changed, this, &TFOptions::tellSettings);
    setMinimumWidth(298);
}

// Lays the limits out as a grid: a header row with min and max in columns 1 and 2, then one row
// per quantity with its check box in column 0. Column 3 is empty and takes all spare width, which
// keeps the edits at their fixed width on the left.
QWidget *TFOptions::buildLimits()
{
    auto *group = new QGroupBox(QStringLiteral("Критические уровни"), this);
    group->setObjectName(QStringLiteral("GroupBox5"));
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("min")), 0, 1, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("max")), 0, 2, Qt::AlignCenter);
    CheckBoxT = new QCheckBox(QStringLiteral("tв."));
    CheckBoxRH = new QCheckBox(QStringLiteral("RH"));
    CheckBoxV = new QCheckBox(QStringLiteral("tсф."));
    CheckBoxT->setObjectName(QStringLiteral("CheckBoxT"));
    CheckBoxRH->setObjectName(QStringLiteral("CheckBoxRH"));
    CheckBoxV->setObjectName(QStringLiteral("CheckBoxV"));
    EditTmin = makeLimitEdit("EditTmin");
    EditTmax = makeLimitEdit("EditTmax");
    EditRHmin = makeLimitEdit("EditRHmin");
    EditRHmax = makeLimitEdit("EditRHmax");
    EditVmin = makeLimitEdit("EditVmin");
    EditVmax = makeLimitEdit("EditVmax");
    // Same T, RH, V order as settings() uses to fill LiveSettings::limits, so the rows and the
    // stored limits line up by index.
    const std::tuple<QCheckBox *, QLineEdit *, QLineEdit *> rows[] = {
        {CheckBoxT, EditTmin, EditTmax}, {CheckBoxRH, EditRHmin, EditRHmax}, {CheckBoxV, EditVmin, EditVmax}};
    int row = 1;
    for (const auto &[box, low, high] : rows) {
        grid->addWidget(box, row, 0);
        grid->addWidget(low, row, 1);
        grid->addWidget(high, row, 2);
        ++row;
    }
    CheckBoxBeep = new QCheckBox(QStringLiteral("звуковая индикация"));
    CheckBoxBeep->setObjectName(QStringLiteral("CheckBoxBeep"));
    // After the three quantity rows, row is 4, so the beep box sits in row 4 and the no-sound note
    // in row 5, both spanning columns 1 to 3 under the edits.
    grid->addWidget(CheckBoxBeep, row, 1, 1, 3);
    LabelNoSound = new QLabel(QStringLiteral("звуковое устройство не найдено"));
    LabelNoSound->setObjectName(QStringLiteral("LabelNoSound"));
    LabelNoSound->setEnabled(false);
    grid->addWidget(LabelNoSound, row + 1, 1, 1, 3);
    // Must follow the creation of LabelNoSound, which ShowSoundOutput dereferences and hides when
    // sound output is available.
    ShowSoundOutput(SoundOutputAvailable());
    grid->setColumnStretch(3, 1);
    return group;
}

// Builds two blocks in one group: the work-category choice on a row of its own, and a grid for the
// ISO 7243 inputs and the decision rule. The metabolic, clothing and rule items carry a code in
// their data, and settings(), wbgtConditions() and Remember read and choose those by data rather
// than text; the category goes by index.
QWidget *TFOptions::buildCategory()
{
    auto *group = new QGroupBox(QStringLiteral("Категория работ"), this);
    group->setObjectName(QStringLiteral("GroupBoxCategory"));
    auto *row = new QHBoxLayout;
    ComboBoxCategory = new QComboBox(group);
    ComboBoxCategory->setObjectName(QStringLiteral("ComboBoxCategory"));
    // settings() takes the item index as the WorkCategory value, with index 0 meaning none, so
    // this list must keep that enum's order.
    ComboBoxCategory->addItems(WorkCategoryChoices());
    ComboBoxCategory->setToolTip(QStringLiteral("Допустимый ТНС-индекс по СанПиН 1.2.3685-21 и класс условий труда"));
    row->addWidget(ComboBoxCategory);
    row->addStretch();

    // ISO 7243: the reference WBGT by metabolic rate, and the clothing.
    const Norms &norms = BuiltInNorms();
    auto *wbgt = new QGridLayout;
    ComboBoxMetabolic = new QComboBox(group);
    ComboBoxMetabolic->setObjectName(QStringLiteral("ComboBoxMetabolic"));
    // The -1 data marks that WBGT is not assessed; wbgtConditions() and the enabling lambda test
    // for a negative value. Each item added below carries its class key from the built-in norms.
    ComboBoxMetabolic->addItem(QStringLiteral("не оценивать"), -1);
    for (auto it = norms.metabolic.cbegin(); it != norms.metabolic.cend(); ++it)
        ComboBoxMetabolic->addItem(QStringLiteral("%1 — %2, %3 Вт").arg(it.key()).arg(it->name).arg(it->watts), it.key());
    CheckBoxAcclimatised = new QCheckBox(QStringLiteral("акклиматизированы"), group);
    CheckBoxAcclimatised->setObjectName(QStringLiteral("CheckBoxAcclimatised"));
    CheckBoxAcclimatised->setChecked(true);
    ComboBoxClothing = new QComboBox(group);
    ComboBoxClothing->setObjectName(QStringLiteral("ComboBoxClothing"));
    for (auto it = norms.clothing.cbegin(); it != norms.clothing.cend(); ++it)
        ComboBoxClothing->addItem(QStringLiteral("%1 (+%2 °C)").arg(it->name).arg(it->degrees), it.key());
    // Chooses the item whose code is "work". If the norms had no such entry, findData would give
    // -1 and the box would show no choice, leaving currentData() invalid.
    ComboBoxClothing->setCurrentIndex(ComboBoxClothing->findData(QStringLiteral("work")));
    ComboBoxClothing->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    wbgt->addWidget(new QLabel(QStringLiteral("Энерготраты (ISO 7243)"), group), 0, 0);
    wbgt->addWidget(ComboBoxMetabolic, 0, 1);
    wbgt->addWidget(CheckBoxAcclimatised, 1, 1);
    wbgt->addWidget(new QLabel(QStringLiteral("Одежда"), group), 2, 0);
    wbgt->addWidget(ComboBoxClothing, 2, 1);
    // The rule a class is stated by beside the ТНС index's uncertainty.
    ComboBoxDecisionRule = new QComboBox(group);
    ComboBoxDecisionRule->setObjectName(QStringLiteral("ComboBoxDecisionRule"));
    // Each item's data is the rule's word, which settings() turns back with DecisionRuleFromWord
    // and Remember stores; the per-item tooltip explains the rule.
    for (DecisionRule rule : {DecisionRule::Simple, DecisionRule::Guarded}) {
        ComboBoxDecisionRule->addItem(rule == DecisionRule::Simple ? QStringLiteral("простое принятие")
                                                                   : QStringLiteral("защищённое принятие"),
                                      DecisionRuleWord(rule));
        ComboBoxDecisionRule->setItemData(ComboBoxDecisionRule->count() - 1, DecisionRuleText(rule), Qt::ToolTipRole);
    }
    wbgt->addWidget(new QLabel(QStringLiteral("Правило принятия решения"), group), 3, 0);
    wbgt->addWidget(ComboBoxDecisionRule, 3, 1);
    // Greys out acclimatisation and clothing while no metabolic class is chosen, and says why in
    // their tooltips. It is also run once right after connecting, because the signal fires only on
    // later changes and the box starts on "не оценивать".
    const auto enableWbgt = [this] {
        const bool on = ComboBoxMetabolic->currentData().toInt() >= 0;
        CheckBoxAcclimatised->setEnabled(on);
        ComboBoxClothing->setEnabled(on);
        const QString why = on ? QString() : QStringLiteral("Выберите энерготраты, чтобы оценивать WBGT");
        CheckBoxAcclimatised->setToolTip(why);
        ComboBoxClothing->setToolTip(why);
    };
    connect(ComboBoxMetabolic, &QComboBox::currentIndexChanged, this, enableWbgt);
    enableWbgt();
    auto *column = new QVBoxLayout;
    column->addLayout(row);
    column->addLayout(wbgt);
    group->setLayout(column);
    return group;
}

// Reads every control afresh on each call, so the value matches what the window shows at that
// moment. Limits go in as their raw text beside the check state.
LiveSettings TFOptions::settings() const
{
    LiveSettings settings;
    settings.intervalSeconds = TrackBarInterv->value();
    const std::tuple<QCheckBox *, QLineEdit *, QLineEdit *> limits[] = {
        {CheckBoxT, EditTmin, EditTmax}, {CheckBoxRH, EditRHmin, EditRHmax}, {CheckBoxV, EditVmin, EditVmax}};
    for (std::size_t i = 0; i < settings.limits.size(); ++i) {
        const auto &[box, minimum, maximum] = limits[i];
        settings.limits[i] = {box->isChecked(), minimum->text(), maximum->text()};
    }
    settings.beep = CheckBoxBeep->isChecked();
    settings.chartWindow = TrackBarXKol->value();
    settings.loggerChartMinimum = TrackBarYMin->value();
    settings.loggerChartMaximum = TrackBarYMax->value();
    settings.scheduled = CheckBoxTimer->isChecked();
    settings.scheduleStart = MaskEditTimeN->text();
    settings.scheduleEnd = MaskEditTimeK->text();
    const int category = ComboBoxCategory->currentIndex();
    // Index 0 becomes WorkCategory::None and any other index is cast as is, e.g. index 2 becomes
    // the enum's value 2; the -1 of an empty box also falls to None.
    settings.category = category > 0 ? static_cast<WorkCategory>(category) : WorkCategory::None;
    settings.wbgt = wbgtConditions();
    // A word that does not parse falls back to the simple rule.
    settings.rule = DecisionRuleFromWord(ComboBoxDecisionRule->currentData().toString()).value_or(DecisionRule::Simple);
    settings.instruments = GroupInstrument->records();
    // options() also fills publishingProblem through the pointer, so both fields come from one
    // call.
    settings.publishing = GroupPublishing->options(&settings.publishingProblem);
    return settings;
}

// Every path that changes a setting ends here, sending the whole LiveSettings rather than only the
// value that changed.
void TFOptions::tellSettings() { emit settingsChanged(settings()); }

void TFOptions::SetMeterSupported()
{
    for (QCheckBox *box : {CheckBoxT, CheckBoxRH, CheckBoxV})
        box->setEnabled(true);
}

void TFOptions::ShowMeterModel(const QString &model) { GroupInstrument->ShowModel(model); }

// The metabolic item for "не оценивать" carries -1, so any negative value gives no conditions.
// Otherwise the class, the acclimatisation check and the clothing code from the item data are
// bundled.
std::optional<WbgtConditions> TFOptions::wbgtConditions() const
{
    const int metabolic = ComboBoxMetabolic->currentData().toInt();
    if (metabolic < 0)
        return std::nullopt;
    return WbgtConditions{metabolic, CheckBoxAcclimatised->isChecked(), ComboBoxClothing->currentData().toString()};
}

// Reads the five assessment keys with defaults that match the controls' starting state, then
// connects a lambda that writes all five and syncs on any later change.
void TFOptions::Remember(QSettings *settings)
{
    // Selects the item carrying the stored data. A value that no item carries, such as a class
    // missing from the norms, leaves the box as it was.
    const auto choose = [](QComboBox *box, const QVariant &data) {
        const int index = box->findData(data);
        if (index >= 0)
            box->setCurrentIndex(index);
    };
    // The category is stored by index. One outside 0..count-1 is ignored, so an out-of-range
    // stored value keeps the current choice.
    const int category = settings->value(QStringLiteral("assessment/category"), 0).toInt();
    if (category >= 0 && category < ComboBoxCategory->count())
        ComboBoxCategory->setCurrentIndex(category);
    choose(ComboBoxMetabolic, settings->value(QStringLiteral("assessment/metabolic-class"), -1).toInt());
    CheckBoxAcclimatised->setChecked(settings->value(QStringLiteral("assessment/acclimatised"), true).toBool());
    choose(ComboBoxClothing, settings->value(QStringLiteral("assessment/clothing"), QStringLiteral("work")).toString());
    choose(ComboBoxDecisionRule, settings->value(QStringLiteral("assessment/decision-rule"), QStringLiteral("simple")).toString());

    // Restoring runs before these connections, so the values just read are not written back. Each
    // change rewrites all five keys, not only the changed one, and sync() pushes them to storage
    // at once.
    const auto save = [this, settings] {
        settings->setValue(QStringLiteral("assessment/category"), ComboBoxCategory->currentIndex());
        settings->setValue(QStringLiteral("assessment/metabolic-class"), ComboBoxMetabolic->currentData().toInt());
        settings->setValue(QStringLiteral("assessment/acclimatised"), CheckBoxAcclimatised->isChecked());
        settings->setValue(QStringLiteral("assessment/clothing"), ComboBoxClothing->currentData().toString());
        settings->setValue(QStringLiteral("assessment/decision-rule"), ComboBoxDecisionRule->currentData().toString());
        settings->sync();
    };
    // The QSettings object is the connections' context, so they are dropped when it is destroyed
    // and the lambda is not called after that.
    connect(ComboBoxCategory, &QComboBox::currentIndexChanged, settings, save);
    connect(ComboBoxMetabolic, &QComboBox::currentIndexChanged, settings, save);
    connect(CheckBoxAcclimatised, &QCheckBox::toggled, settings, save);
    connect(ComboBoxClothing, &QComboBox::currentIndexChanged, settings, save);
    connect(ComboBoxDecisionRule, &QComboBox::currentIndexChanged, settings, save);
    GroupPublishing->Remember(settings);
}

void TFOptions::ShowSoundOutput(bool available) { LabelNoSound->setVisible(!available); }

// YMax runs 1..100 and YMin 0..99, so the maximum can always sit at least one above the minimum,
// which the handlers require. The starting captions match the starting values 100, 0 and 100.
QWidget *TFOptions::buildScale()
{
    auto *group = new QGroupBox(QStringLiteral("Масштаб"), this);
    group->setObjectName(QStringLiteral("GroupBox4"));
    auto *grid = new QGridLayout(group);
    TrackBarYMax = makeTrackBar("TrackBarYMax", 1, 100, 100, 2, QSlider::TicksAbove);
    TrackBarYMin = makeTrackBar("TrackBarYMin", 0, 99, 0, 2, QSlider::TicksBelow);
    TrackBarXKol = makeTrackBar("TrackBarXKol", 100, 500, 100, 10, QSlider::TicksBelow);
    StaticTextYMax = makeStaticText("StaticTextYMax", QStringLiteral("Max 100"));
    StaticTextYMin = makeStaticText("StaticTextYMin", QStringLiteral("Min 0"));
    StaticTextXKol = makeStaticText("StaticTextXKol", QStringLiteral("Kol 100"));
    grid->addWidget(new QLabel(QStringLiteral("Y")), 0, 0, 1, 2, Qt::AlignCenter);
    grid->addWidget(StaticTextYMax, 1, 0);
    grid->addWidget(TrackBarYMax, 1, 1);
    grid->addWidget(StaticTextYMin, 2, 0);
    grid->addWidget(TrackBarYMin, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("X")), 3, 0, 1, 2, Qt::AlignCenter);
    grid->addWidget(StaticTextXKol, 4, 0);
    grid->addWidget(TrackBarXKol, 4, 1);
    return group;
}

QWidget *TFOptions::buildInterval()
{
    auto *group = new QGroupBox(QStringLiteral("Интервал"), this);
    group->setObjectName(QStringLiteral("GroupBox3"));
    auto *grid = new QGridLayout(group);
    LabelInterv = new QLabel(QStringLiteral("Интервал измерений, 3 сек."));
    LabelInterv->setObjectName(QStringLiteral("LabelInterv"));
    // Read interval in seconds, 3 to 600, starting at 3 to match the label; ticks and page steps
    // are 9 seconds apart.
    TrackBarInterv = makeTrackBar("TrackBarInterv", 3, 600, 3, 9, QSlider::TicksBelow);
    grid->addWidget(LabelInterv, 0, 0, 1, 3, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("3")), 1, 0);
    grid->addWidget(TrackBarInterv, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("600")), 1, 2);
    return group;
}

QWidget *TFOptions::buildSchedule()
{
    auto *group = new QGroupBox(QStringLiteral("Таймер"), this);
    group->setObjectName(QStringLiteral("GroupBox2"));
    auto *grid = new QGridLayout(group);
    CheckBoxTimer = new QCheckBox(QStringLiteral("Вкл./Выкл."));
    CheckBoxTimer->setObjectName(QStringLiteral("CheckBoxTimer"));
    MaskEditTimeN = makeTimeEdit("MaskEditTimeN");
    MaskEditTimeK = makeTimeEdit("MaskEditTimeK");
    grid->addWidget(CheckBoxTimer, 0, 0, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Начало измерений")), 0, 1);
    grid->addWidget(MaskEditTimeN, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Конец измерений")), 1, 1);
    grid->addWidget(MaskEditTimeK, 1, 2);
    grid->setColumnStretch(1, 1);
    return group;
}

// Keeps the maximum strictly above the minimum. If the user drags it down onto the minimum, e.g.
// both at 40, it is set to 41. That setValue fires valueChanged again, the check now passes, and
// the nested call updates the caption and sends the settings once.
void TFOptions::TrackBarYMaxChange()
{
    if (TrackBarYMax->value() > TrackBarYMin->value()) {
        StaticTextYMax->setText(QStringLiteral("Max %1").arg(TrackBarYMax->value()));
        tellSettings();
    } else {
        TrackBarYMax->setValue(TrackBarYMax->value() + 1);
    }
}

// Mirror of the maximum's handler: a minimum dragged up onto the maximum, e.g. 60 onto 60, is
// pushed back to 59, and the nested call then updates the caption and reports it.
void TFOptions::TrackBarYMinChange()
{
    if (TrackBarYMax->value() > TrackBarYMin->value()) {
        StaticTextYMin->setText(QStringLiteral("Min %1").arg(TrackBarYMin->value()));
        tellSettings();
    } else {
        TrackBarYMin->setValue(TrackBarYMin->value() - 1);
    }
}

// The chart window has no bound tied to another slider, so it is reported at once.
void TFOptions::TrackBarXKolChange()
{
    StaticTextXKol->setText(QStringLiteral("Kol %1").arg(TrackBarXKol->value()));
    tellSettings();
}

void TFOptions::TrackBarIntervChange()
{
    // The unit after a change is written in Latin letters, as it always was.
    LabelInterv->setText(QStringLiteral("Интервал измерений, %1 cek.").arg(TrackBarInterv->value()));
    tellSettings();
}

}  // namespace velt
