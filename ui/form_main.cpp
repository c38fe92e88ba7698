/*
 * Builds and drives the program's main window: the meter's clock fields and memory table on the
 * left, the live and logger pages with a chart/data tab bar on the right, the menu, and warnings
 * in the status bar. The constructor creates the link thread that searches for the meter and, when
 * an archive path is given, an archive thread. It wires their signals to the status bar and the
 * no-meter notice, connects buttons and timers, and ends in FormCreate, which fills the table
 * headers and starts the search. Settings arrive through AttachWindows and ApplySettings. The
 * lab's norms are loaded once, on first use, and kept.
 */
#include "ui/form_main.h"

#include "ui/survey_place_dialog.h"

#include "archive/archive_forwarder.h"
#include "archive/archive_thread.h"
#include "archive/run_recorder.h"
#include "link/identification.h"
#include "link/status_texts.h"
#include "measure/measurement_record.h"
#include "ui/chart_view.h"
#include "ui/clock_spin_edit.h"
#include "ui/download_progress.h"
#include "ui/font_installer.h"
#include "ui/form_archive.h"
#include "ui/form_help.h"
#include "ui/form_logo.h"
#include "ui/form_options.h"
#include "ui/form_stat.h"
#include "ui/live_page.h"
#include "ui/logger_page.h"
#include "ui/meter_notice.h"
#include "ui/port_chooser.h"
#include "ui/alarm_tone.h"
#include "ui/status_panels.h"
#include "ui/string_grid.h"
#include "ui/wheel_guard.h"
#include "ui/window_toggle.h"
#include "ui/xls_export.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velt {

namespace {

// Index of the logger page in PageControl: buildPages adds the live page first (0) and the logger
// page second, so the window opens on the logger page.
constexpr int kLoggerPage = 1;

// Builds a clock field limited to low..high, names it so it can be found by object name, and
// returns it as a plain QSpinBox.
QSpinBox *makeSpinEdit(QWidget *parent, const char *name, int low, int high, int value)
{
    auto *spin = new ClockSpinEdit(low, high, parent);
    spin->setObjectName(QLatin1String(name));
    spin->setValue(value);
    return spin;
}

}  // namespace

// archive_ stays null when no archive path is given, so every use of it below is guarded by a
// check.
TFMain::TFMain(MainOptions options, QWidget *parent) : QMainWindow(parent), options_(std::move(options))
{
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("ВЕЛТ"));
    GuardWheelChanges();
    link_ = new LinkThread(options_.candidates, options_.portFactory, this);
    if (!options_.archivePath.isEmpty())
        archive_ = new ArchiveThread(options_.archivePath, this);

    auto *central = new QWidget(this);
    auto *columns = new QHBoxLayout(central);

    auto *left = new QVBoxLayout;
    // Over the clock strip, where the meter's own controls are: it takes
    // its room from the memory table, the window stays as large as it was.
    NoMeter = new MeterNotice(central);
    left->addWidget(NoMeter);
    auto *strip = new QFrame(central);
    strip->setObjectName(QStringLiteral("PanelDataTime"));
    buildClockStrip(strip);
    left->addWidget(strip);
    // The table's header row plus nine memory rows make the ten rows used for its minimum height
    // below.
    StringGridM = new StringGrid(6, 10, 1, 1, 72, central);
    StringGridM->setObjectName(QStringLiteral("StringGridM"));
    // A cell's widest date, time and three values.
    StringGridM->FitColumns({QStringLiteral("9"), QStringLiteral("31.12.2099"), QStringLiteral("23:59:59"),
                             QStringLiteral("655.35"), QStringLiteral("6553.4"), QStringLiteral("-3276.8")});
    // A taller window gives its height to the memory table's rows, not to
    // grey space below it.
    StringGridM->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The window opens with the table at its full height; the notice over
    // the window, when shown, takes its room from the rows, not from the
    // screen.
    const int rowHeight = StringGridM->fontMetrics().height() + 8;
    // Ten rows plus the top and bottom frame: with a font 16 pixels high, each row is 24 and the
    // table is at least 240 plus twice the frame width.
    StringGridM->setMinimumHeight(rowHeight * 10 + 2 * StringGridM->frameWidth());
    // Every row fits at the minimum height and the rows stretch with the window, so a scroll bar
    // would only take width.
    StringGridM->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    left->addWidget(StringGridM, 1);
    ButtonReadMemo = new QPushButton(QStringLiteral("Прочитать память"), central);
    ButtonReadMemo->setObjectName(QStringLiteral("ButtonReadMemo"));
    left->addWidget(ButtonReadMemo);

    // The left column keeps its natural width; all spare width goes to the pages.
    columns->addLayout(left, 0);
    columns->addWidget(buildPages(), 1);
    setCentralWidget(central);

    StatusBar = new StatusPanels(statusBar());
    Progress = new DownloadProgress(statusBar());
    statusBar()->addPermanentWidget(Progress);
    VerificationWarning = new QLabel(statusBar());
    VerificationWarning->setObjectName(QStringLiteral("VerificationWarning"));
    VerificationWarning->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
    VerificationWarning->hide();
    statusBar()->addPermanentWidget(VerificationWarning);
    buildMenu();
    setupTimers();

    connect(link_, &LinkThread::searchStatus, this, [this](const QString &text) { StatusBar->SetText(StatusPanel::Message, text); });
    // Shown only while no meter is found, so a missed search pass reported after a meter answered
    // does not cover a working connection.
    connect(link_, &LinkThread::searchMissed, this, [this](const SearchPass &pass) {
        if (!link_->DeviceFound())
            NoMeter->ShowMissing(pass);
    });
    connect(NoMeter, &MeterNotice::searchAgainRequested, this, [this] { searchAgain(); });
    connect(NoMeter, &MeterNotice::choosePortRequested, this, &TFMain::ChoosePortClick);
    connect(link_, &LinkThread::busyChanged, this, &TFMain::onBusyChanged);
    // A lost port starts a new search, the same as the notice's "search again" button.
    connect(link_, &LinkThread::portGone, this, [this] { searchAgain(); });
    if (archive_) {
        // Kept in sight while the archive refuses rows: the tables go on, and
        // the rows wait for it.
        ArchiveWarning = new QLabel(statusBar());
        ArchiveWarning->setObjectName(QStringLiteral("ArchiveWarning"));
        ArchiveWarning->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
        ArchiveWarning->hide();
        statusBar()->addPermanentWidget(ArchiveWarning);
        // The tooltip names the archive file, so the user can see which file is refused.
        connect(archive_, &ArchiveThread::unavailable, this, [this](const QString &text) {
            ArchiveWarning->setText(text);
            ArchiveWarning->setToolTip(options_.archivePath);
            ArchiveWarning->show();
        });
        connect(archive_, &ArchiveThread::available, ArchiveWarning, &QLabel::hide);
        connect(archive_, &ArchiveThread::notice, this, &TFMain::reportError);
        // Opened only after its signals are connected, so the first "available" or "unavailable"
        // it reports reaches the label.
        archive_->Open();
        // Runs go to a central archive only when a server is configured.
        if (options_.archiveServer)
            startForwarding(*options_.archiveServer);
    }
    // A lab's norms file with a mistake is said as the window opens, not in
    // the middle of a measurement.
    QMetaObject::invokeMethod(this, [this] { norms(); }, Qt::QueuedConnection);
    connect(ButtonReadMemo, &QPushButton::clicked, this, &TFMain::ButtonReadMemoClick);
    connect(Button1, &QPushButton::clicked, this, &TFMain::Button1Click);
    connect(ButtonSave, &QPushButton::clicked, this, &TFMain::ButtonSaveClick);
    connect(PageControl, &QTabWidget::currentChanged, this, &TFMain::PageControlChange);
    connect(TabSet, &QTabBar::currentChanged, this, &TFMain::TabSetChange);
    connect(Button2, &QPushButton::clicked, this, &TFMain::ButtonClearClick);
    connect(ButtonStartStop, &QPushButton::clicked, this, &TFMain::ButtonStartStopClick);
    connect(&TimerInterval, &QTimer::timeout, this, &TFMain::TimerIntervalTimer);
    connect(&TimerPeriod, &QTimer::timeout, this, &TFMain::TimerPeriodTimer);
    Alarm = new AlarmTone(this);
    connect(ButtonZagruzit, &QPushButton::clicked, this, &TFMain::ButtonZagruzitClick);
    connect(Progress, &DownloadProgress::cancelRequested, this, &TFMain::CancelDownload);
    connect(TabSheet3->ComboBoxZ, &QComboBox::currentIndexChanged, this, &TFMain::ComboBoxZChange);

    // Last, because it fills the grids and starts link_'s search, so both must already exist.
    FormCreate();
}

TFMain::~TFMain()
{
    // The link thread goes first, while everything its dialogues report to
    // still exists; then the archive, once all it was given is committed.
    delete link_;
    link_ = nullptr;
    endSessionRun(RunEnding::Stopped);
    // A download still in progress is closed in the archive as cancelled, so the run does not stay
    // open there.
    if (archive_ && downloadRun_)
        archive_->EndRun(downloadRun_, RunEnding::Cancelled);
    delete archive_;
    archive_ = nullptr;
    // What has not gone out yet waits in the local archive for next time.
    delete forwarder_;
    forwarder_ = nullptr;
}

// The initial values here are placeholders: FormCreate calls FillClockFields, which sets all five
// fields to the current date and time.
void TFMain::buildClockStrip(QWidget *strip)
{
    // The fields above their two buttons: in one row the strip alone would
    // make the window wider than a 1024-pixel screen.
    auto *rows = new QVBoxLayout(strip);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *fields = new QHBoxLayout;
    auto *buttons = new QHBoxLayout;
    rows->addLayout(fields);
    rows->addLayout(buttons);
    CSpinEditChas = makeSpinEdit(strip, "CSpinEditChas", 0, kClockLastHour, 16);
    CSpinEditMin = makeSpinEdit(strip, "CSpinEditMin", 0, kClockLastMinute, 10);
    CSpinEditDen = makeSpinEdit(strip, "CSpinEditDen", 1, kClockLastDay, 7);
    CSpinEditMes = makeSpinEdit(strip, "CSpinEditMes", 1, kClockLastMonth, 4);
    CSpinEditGod = makeSpinEdit(strip, "CSpinEditGod", kClockFirstYear, kClockLastYear, kClockFirstYear);
    for (QSpinBox *spin : {CSpinEditChas, CSpinEditMin, CSpinEditDen, CSpinEditMes, CSpinEditGod})
        fields->addWidget(spin);
    fields->addStretch();
    ButtonSave = new QPushButton(QStringLiteral("Установить дату и время"), strip);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    Button1 = new QPushButton(QStringLiteral("В буфер"), strip);
    Button1->setObjectName(QStringLiteral("Button1"));
    // The set-time button takes the row's spare width; "В буфер" keeps its natural width.
    buttons->addWidget(ButtonSave, 1);
    buttons->addWidget(Button1);
}

// Returns the right-hand area and copies the pages' widgets into TFMain's own members, which the
// constructor needs before it connects their signals.
QWidget *TFMain::buildPages()
{
    auto *area = new QWidget(this);
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);

    PageControl = new QTabWidget(area);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    TabSheet1 = new LivePage(PageControl);
    TabSheet3 = new LoggerPage(PageControl);
    PageControl->addTab(TabSheet1, QStringLiteral("Текущие показания"));
    PageControl->addTab(TabSheet3, QStringLiteral("Дата логгер"));
    PageControl->setCurrentIndex(kLoggerPage);
    layout->addWidget(PageControl, 1);

    ButtonStartStop = TabSheet1->ButtonStartStop;
    StringGridD = TabSheet1->StringGridD;
    StringGridL = TabSheet3->StringGridL;
    ChartValue = TabSheet3->ChartValue;
    ButtonZagruzit = TabSheet3->ButtonZagruzit;

    auto *bottom = new QHBoxLayout;
    // Tabs drawn along the bottom edge; switching between charts and data is left to TabSetChange.
    TabSet = new QTabBar(area);
    TabSet->setObjectName(QStringLiteral("TabSet"));
    TabSet->setShape(QTabBar::RoundedSouth);
    TabSet->addTab(QStringLiteral("Графики"));
    TabSet->addTab(QStringLiteral("Данные"));
    TabSet->setCurrentIndex(0);
    bottom->addWidget(TabSet);
    bottom->addStretch();
    Button2 = new QPushButton(QStringLiteral("Очистить"), area);
    Button2->setObjectName(QStringLiteral("Button2"));
    bottom->addWidget(Button2);
    layout->addLayout(bottom);
    return area;
}

void TFMain::buildMenu()
{
    QMenuBar *menu = menuBar();
    // The captions with their Alt mnemonics; F1 opens the help and Ctrl+Q
    // ends the program, as everywhere on the desktop.
    N1 = menu->addAction(QStringLiteral("Передать данные в  &Excel"), this, &TFMain::N1Click);
    N5 = menu->addAction(QStringLiteral("&Статистика"), this, &TFMain::N5Click);
    N6 = menu->addAction(QStringLiteral("&Настройки"), this, &TFMain::N6Click);
    N8 = menu->addAction(QStringLiteral("НТП \"&ВЕЛТ\""), this, &TFMain::N8Click);
    N7 = menu->addAction(QStringLiteral("&?"), this, &TFMain::N7Click);
    N11 = menu->addAction(QStringLiteral("Протокол в &PDF…"), this, &TFMain::N11Click);
    N12 = menu->addAction(QStringLiteral("&Печать…"), this, &TFMain::N12Click);
    N13 = menu->addAction(QStringLiteral("&Место измерения…"), this, &TFMain::N13Click);
    N13->setObjectName(QStringLiteral("N13"));
    N11->setObjectName(QStringLiteral("N11"));
    N12->setObjectName(QStringLiteral("N12"));
    N10 = menu->addAction(QStringLiteral("&Архив"), this, &TFMain::N10Click);
    N10->setObjectName(QStringLiteral("N10"));
    N9 = menu->addAction(QStringLiteral("В&ыход"), this, &TFMain::N9Click);
    N7->setShortcut(QKeySequence::HelpContents);
    N9->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // With the application context, F1 and Ctrl+Q work while any of the program's windows is
    // active, not only this one.
    for (QAction *action : {N7, N9}) {
        action->setShortcutContext(Qt::ApplicationShortcut);
        addAction(action);
    }
    N1->setObjectName(QStringLiteral("N1"));
    N5->setObjectName(QStringLiteral("N5"));
    N6->setObjectName(QStringLiteral("N6"));
    N8->setObjectName(QStringLiteral("N8"));
    N7->setObjectName(QStringLiteral("N7"));
    N9->setObjectName(QStringLiteral("N9"));
}

// Intervals are in milliseconds: meter detection and live interval every 3 s, period 20 s, logo 1
// s, clock fields every minute. The interval and period timers are not started here.
void TFMain::setupTimers()
{
    TimerDetekt.setInterval(3000);
    TimerInterval.setInterval(3000);
    TimerPeriod.setInterval(20000);
    TimerLogo.setInterval(1000);
    TimerDataVremy.setInterval(60000);
    connect(&TimerDetekt, &QTimer::timeout, this, &TFMain::TimerDetektTimer);
    connect(&TimerLogo, &QTimer::timeout, this, &TFMain::TimerLogoTimer);
    connect(&TimerDataVremy, &QTimer::timeout, this, &TFMain::TimerDataVremyTimer);
    TimerDetekt.start();
    TimerLogo.start();
    TimerDataVremy.start();
}

// ChartWindow starts at 100 readings until ApplySettings replaces it with the setting.
void TFMain::FormCreate()
{
    ChartWindow = 100;
    for (int col = 0; col < kRecordColumns; ++col) {
        StringGridD->SetCell(col, 0, kRecordHeaders[col]);
        StringGridL->SetCell(col, 0, kRecordHeaders[col]);
    }
    const QStringList memoryHeaders = {QStringLiteral("№"),    QStringLiteral("Дата"), QStringLiteral("Время"),
                                       QStringLiteral("V,м/c"), QStringLiteral("RH,%"), QStringLiteral("t.,*C")};
    for (int col = 0; col < memoryHeaders.size(); ++col)
        StringGridM->SetCell(col, 0, memoryHeaders[col]);
    // Numbers the nine memory rows in the first column below the header row.
    for (int row = 1; row <= 9; ++row)
        StringGridM->SetCell(0, row, QString::number(row));
    FillClockFields();
    // Not the clock's fields: a stray key there changes the time to be sent.
    PageControl->setFocus(Qt::OtherFocusReason);
    link_->StartSearch();
    // Lets pending events, such as the search's first status text, be handled before the font
    // installation below.
    QCoreApplication::processEvents();

    if (!options_.installFonts)
        return;
    // A supplied folder and list of installed families take precedence; otherwise the user's font
    // folder and the system's list are used.
    const QString fontDir = options_.fontDir.isEmpty() ? UserFontFolder() : options_.fontDir;
    const QString families = options_.installedFamilies ? options_.installedFamilies() : InstalledFontFamilies();
    const FontInstallResult fonts = InstallFonts(families, fontDir, RegisterFontFile);
    if (!fonts.errorText.isEmpty())
        reportError(fonts.errorText);
}

// Any of the windows may be null; each feature that needs one checks for it. Settings are applied
// at once, so the window starts out matching the options window.
void TFMain::AttachWindows(TFStat *stat, TFOptions *options, TFLogo *logo, TFHelp *help)
{
    FStat = stat;
    FOptions = options;
    if (FOptions) {
        connect(FOptions, &TFOptions::settingsChanged, this, &TFMain::ApplySettings);
        ApplySettings(FOptions->settings());
    }
    if (FStat) {
        // Air temperature, humidity and globe temperature, in the list's order.
        FStat->SetSource([this](int entry) {
            const SeriesRef series[] = {TabSheet1->Series13, TabSheet1->LineSeries4, TabSheet1->LineSeries5};
            const SeriesRef &s = series[entry];
            QVector<double> values;
            for (int i = 0; i < s.chart->Count(s.index); ++i)
                values << s.chart->YValue(s.index, i);
            return values;
        });
    }
    FLogo = logo;
    FHelp = help;
}

void TFMain::ApplySettings(const LiveSettings &settings)
{
    // The new settings are stored and the old ones kept, so only the parts that changed take
    // effect below.
    const LiveSettings before = std::exchange(settings_, settings);
    if (settings.intervalSeconds != before.intervalSeconds) {
        // A running timer is restarted so a new interval counts from now; for example 5 s becomes
        // 5000 ms. A stopped one only takes the value for its next start.
        if (TimerInterval.isActive())
            TimerInterval.start(settings.intervalSeconds * 1000);  // counts anew from now
        else
            TimerInterval.setInterval(settings.intervalSeconds * 1000);
    }
    // Used from the next live reading on.
    ChartWindow = settings.chartWindow;
    // The logger chart is rescaled and redrawn only when one of its limits changed.
    if (settings.loggerChartMinimum != before.loggerChartMinimum
        || settings.loggerChartMaximum != before.loggerChartMaximum) {
        ChartValue->SetYRange(settings.loggerChartMinimum, settings.loggerChartMaximum);
        ChartValue->Refresh();
    }
    // These four settings are what the archive's assessment depends on; other changes leave it
    // alone.
    if (FArchive
        && (settings.category != before.category || settings.wbgt != before.wbgt || settings.rule != before.rule
            || settings.instruments != before.instruments))
        FArchive->ShowAssessment();
    // A different instruments file may change the connected meter's verification state.
    if (settings.instruments != before.instruments)
        showVerification();
}

// A supplied handler takes the message; otherwise a critical message box shows it over this
// window.
void TFMain::reportError(const QString &text)
{
    if (options_.reportError)
        options_.reportError(text);
    else
        QMessageBox::critical(this, kApplicationTitle, text);
}

void TFMain::FillClockFields()
{
    const QDateTime now = QDateTime::currentDateTime();
    CSpinEditChas->setValue(now.time().hour());
    CSpinEditMin->setValue(now.time().minute());
    CSpinEditDen->setValue(now.date().day());
    CSpinEditMes->setValue(now.date().month());
    CSpinEditGod->setValue(now.date().year());
}

// The first tick, after 1 s, brings the logo to the front and sets a 10 s interval. The next tick
// finds that interval, stops the timer and closes the logo, so it stays about 11 s in all.
void TFMain::TimerLogoTimer()
{
    if (!FLogo)
        return;
    ShowInFront(FLogo);
    if (TimerLogo.interval() == 10000) {
        TimerLogo.stop();
        FLogo->close();
    } else {
        TimerLogo.start(10000);
    }
}

// The buttons that talk to the meter are disabled while the link is busy, so a second exchange
// cannot start over a running one.
void TFMain::onBusyChanged(bool busy)
{
    for (QPushButton *button : {ButtonSave, ButtonReadMemo, ButtonZagruzit})
        button->setEnabled(!busy);
}

void TFMain::N1Click() { XlsExport(*this); }

void TFMain::N11Click() { PdfExport(*this); }

void TFMain::N12Click() { PrintProtocol(*this); }

// The dialogue starts from the last remembered place; nothing changes unless it is confirmed.
void TFMain::N13Click()
{
    SurveyPlace place = RememberedPlace();
    const bool given = options_.askPlace ? options_.askPlace(place) : AskSurveyPlace(this, place);
    if (given)
        SetPlace(place);
}

// The place is remembered for later runs and also set on the run being recorded, when the archive
// is open and a session run exists.
void TFMain::SetPlace(const SurveyPlace &place)
{
    RememberPlace(place);
    if (archive_ && sessionRun_)
        archive_->SetPlace(sessionRun_, place);
    StatusBar->SetText(StatusPanel::Message, place.empty() ? QStringLiteral("Место измерения не задано")
                                                            : QStringLiteral("Место измерения: %1").arg(SurveyPlaceText(place)));
}

// Loaded on the first call only. norms_ is set even when the file is refused, since the built-in
// norms are used then, so the error is reported once.
const Norms &TFMain::norms()
{
    if (!norms_) {
        const NormsLoad load = NormsInForce();
        norms_ = load.norms;
        if (!load.error.isEmpty())
            reportError(QStringLiteral("Файл норм лаборатории не принят:\n%1\nДействуют встроенные нормы.").arg(load.error));
    }
    return *norms_;
}

// The port and meter fields stay empty when no meter is connected; category, WBGT, rule, norms and
// instrument record come from the settings in force.
ProtocolDetails TFMain::protocolDetails()
{
    ProtocolDetails details;
    if (meter_) {
        details.port = meter_->port;
        details.meterModel = meter_->model();
        details.meterType = ViewOf(meter_->id).typeText;
    }
    details.category = settings_.category;
    details.wbgt = settings_.wbgt;
    details.norms = norms();
    details.instrument = instrument();
    details.rule = settings_.rule;
    return details;
}

// With no meter, an empty model name is looked up in the instruments list.
std::optional<InstrumentRecord> TFMain::instrument() const
{
    return InstrumentForModel(settings_.instruments, meter_ ? meter_->model() : QString());
}

// With no record for the meter's model, the rule is paired with a default accuracy.
Decision TFMain::decision() const
{
    const std::optional<InstrumentRecord> record = instrument();
    return {settings_.rule, record ? record->accuracy : InstrumentAccuracy{}};
}

// The problem is judged against today's date; an empty text, or no meter at all, hides the
// warning.
void TFMain::showVerification()
{
    const QString problem = meter_ ? VerificationProblem(instrument(), QDate::currentDate()) : QString();
    VerificationWarning->setText(problem);
    VerificationWarning->setToolTip(problem.isEmpty() ? QString() : QStringLiteral("Измерения это не останавливает"));
    VerificationWarning->setVisible(!problem.isEmpty());
}
// Each menu item toggles its window, and does nothing when that window was never attached.
void TFMain::N5Click() { if (FStat) ToggleWindow(FStat); }
void TFMain::N6Click() { if (FOptions) ToggleWindow(FOptions); }
void TFMain::N7Click() { if (FHelp) ToggleWindow(FHelp); }
void TFMain::N8Click() { if (FLogo) ToggleWindow(FLogo); }
void TFMain::N9Click() { close(); }

void TFMain::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program, whatever else is open: a
    // download or any dialogue under way gives up at once and lets the
    // port go.
    if (downloadCancel_)
        downloadCancel_->store(true);
    // Aborting the link frees the port before the program ends.
    link_->Abort();
    event->accept();
    // Quits the event loop directly, so other open top-level windows cannot keep the program
    // running.
    QCoreApplication::quit();
}

}  // namespace velt

