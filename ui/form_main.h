#pragma once

#include "archive/archive_store.h"
#include "measure/norms.h"
#include "reports/protocol_summary.h"
#include "link/link_thread.h"
#include "publish/station_publisher.h"
#include "ui/live_settings.h"

#include <QMainWindow>
#include <QTime>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>

class QAction;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabBar;
class QTabWidget;

namespace velt {

class AlarmTone;
class ArchiveThread;
class ArchiveForwarder;
class DownloadProgress;
struct LoggerRecord;
enum class DownloadEnd;
class ChartView;
class LivePage;
class LoggerPage;
class MeterNotice;
class StatusPanels;
class StringGrid;
class TFArchive;
class TFHelp;
class TFLogo;
class TFOptions;
class TFStat;

// The title of the application, also the title of its error messages.
inline const QString kApplicationTitle = QStringLiteral("ВЕЛТ Монитор");

struct MainOptions {
    PortCandidates candidates;
    BytePortFactory portFactory;        // empty: the real serial port
    QString fontDir;                    // empty: the user's font folder
    bool installFonts = true;
    std::function<QString()> installedFamilies;        // empty: the font database's
    std::function<QTime()> clock;                      // empty: the workstation's clock
    QString documentsDir;                              // empty: the user's documents folder
    std::function<bool(const QString &)> openFile;     // empty: the desktop's default application
    std::function<void(const QString &)> reportError;  // empty: a message box
    // The protocol's header before an export; empty: a dialog asks, with
    // the last answers filled in. False: the export is not made.
    std::function<bool(ProtocolDetails &)> askProtocolDetails;
    // Where to write the PDF protocol; empty: a file dialog asks.
    std::function<QString(const QString &suggested)> askPdfPath;
    // Where in a survey the meter measures; empty: a dialog asks, with the
    // place in force filled in. False: the place stays.
    std::function<bool(SurveyPlace &)> askPlace;
    // A yes or no before something is taken off the screen that no archive
    // keeps; empty: a message box asks.
    std::function<bool(const QString &question)> confirm;
    // The device the user names when the search finds no meter; empty: a
    // dialog lists the system's serial ports.
    std::function<QString()> askPort;
    QString archivePath;                               // empty: nothing is recorded
    std::optional<ServerAddress> archiveServer;        // the central archive archivePath forwards to
    QString station;                                   // empty: the host's name
};

// The main window "ВЕЛТ": clock strip, memory table, the two pages and the
// status bar; owns the link thread and the window's timers.
class TFMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFMain(MainOptions options, QWidget *parent = nullptr);
    ~TFMain() override;

    // The other four windows, created after this one.
    void AttachWindows(TFStat *stat, TFOptions *options, TFLogo *logo, TFHelp *help);

    LinkThread &link() { return *link_; }
    ArchiveThread *archive() { return archive_; }
    const MainOptions &options() const { return options_; }
    StatusPanels &statusPanels() { return *StatusBar; }

    // Clock strip.
    QSpinBox *CSpinEditChas = nullptr;
    QSpinBox *CSpinEditMin = nullptr;
    QSpinBox *CSpinEditDen = nullptr;
    QSpinBox *CSpinEditMes = nullptr;
    QSpinBox *CSpinEditGod = nullptr;
    QPushButton *ButtonSave = nullptr;
    QPushButton *Button1 = nullptr;

    StringGrid *StringGridM = nullptr;
    QPushButton *ButtonReadMemo = nullptr;

    // Pages.
    QTabWidget *PageControl = nullptr;
    LivePage *TabSheet1 = nullptr;
    LoggerPage *TabSheet3 = nullptr;
    QTabBar *TabSet = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *ButtonStartStop = nullptr;
    StringGrid *StringGridD = nullptr;
    StringGrid *StringGridL = nullptr;
    ChartView *ChartValue = nullptr;
    QPushButton *ButtonZagruzit = nullptr;

    AlarmTone *Alarm = nullptr;
    DownloadProgress *Progress = nullptr;

    StatusPanels *StatusBar = nullptr;
    // "Архив недоступен: …" beside the panels, when the archive fails.
    QLabel *ArchiveWarning = nullptr;
    // "Архив: N записей ждут отправки" while rows wait for the central
    // archive; the server's trouble in its tooltip.
    QLabel *ArchiveBacklog = nullptr;
    // "Поверка прибора истекла 01.03.2026" once the meter is identified,
    // when the lab's record of it says so; measuring goes on.
    QLabel *VerificationWarning = nullptr;
    // The broker's state while readings are published: "MQTT: …".
    QLabel *PublishingState = nullptr;
    // "Прибор не найден", what to check, and a way to search again, over
    // the window while no meter answers.
    MeterNotice *NoMeter = nullptr;

    QAction *N1 = nullptr;
    QAction *N5 = nullptr;
    QAction *N6 = nullptr;
    QAction *N8 = nullptr;
    QAction *N7 = nullptr;
    QAction *N9 = nullptr;
    QAction *N10 = nullptr;  // "Архив"
    QAction *N11 = nullptr;  // "Протокол в PDF…"
    QAction *N12 = nullptr;  // "Печать…"
    QAction *N13 = nullptr;  // "Место измерения…"
    TFArchive *FArchive = nullptr;

    QTimer TimerDetekt;
    QTimer TimerInterval;
    QTimer TimerPeriod;
    QTimer TimerLogo;
    QTimer TimerDataVremy;

    std::int8_t DeviceType = 0;
    std::int8_t DeviceSubType = 0;
    // Width in X units of the sliding window of the live charts, from the
    // settings.
    std::int32_t ChartWindow = 100;

    void FillClockFields();
    void TimerDetektTimer();
    void TimerLogoTimer();
    void TimerDataVremyTimer() { FillClockFields(); }
    void TabSetChange(int index);
    void PageControlChange(int index);
    void ButtonClearClick();
    void ButtonStartStopClick();
    void TimerIntervalTimer() { ReadMeasurement(); }
    void TimerPeriodTimer();
    void ReadMeasurement();
    void ButtonZagruzitClick();
    void CancelDownload();
    void ComboBoxZChange(int index);
    void ButtonReadMemoClick();
    void Button1Click();
    void ButtonSaveClick();
    void N1Click();
    void N5Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void N9Click();
    void N10Click();
    void N11Click();
    void N12Click();
    void N13Click();
    // Marks the runs from now on with place, the session's run under way too,
    // and keeps it for the next time.
    void SetPlace(const SurveyPlace &place);

    // The settings window's settings as it last handed them over.
    const LiveSettings &settings() const { return settings_; }
    // The category of work chosen in the settings window.
    WorkCategory workCategory() const { return settings_.category; }
    // The meter and category for a protocol, the header left to the caller.
    ProtocolDetails protocolDetails();
    // The lab's record of the meter identified, when it keeps one, and the
    // rule with its accuracy the live class is decided by.
    std::optional<InstrumentRecord> instrument() const;
    Decision decision() const;
    // The norms the live class is read by: the installed ones with the lab's
    // own file over them, read once as the window opens; a malformed file is
    // said then, and the installed norms stay in force.
    const Norms &norms();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::optional<Norms> norms_;
    LiveSettings settings_;
    // The meter once it has answered the identification; none while it is
    // searched for.
    std::optional<KnownMeter> meter_;
    void ApplySettings(const LiveSettings &settings);
    void showVerification();
    void FormCreate();
    void buildClockStrip(QWidget *strip);
    QWidget *buildPages();
    void buildMenu();
    void setupTimers();
    void onBusyChanged(bool busy);
    void reportError(const QString &text);
    void checkAlarm(AlarmQuantity quantity, float value);
    void endSession(const QString &statusText);
    // Stops the read cycle; a reading still under way is then dropped.
    void stopReadCycle();
    // The meter is gone or did not let itself be identified: forget it and
    // search again until it answers.
    // ports: only these from now on; empty: the same candidates as before.
    void searchAgain(const QStringList &ports = {});
    void ChoosePortClick();
    // False, and the notice says so, when there is no meter for the button
    // with this caption to talk to.
    bool meterThere(const QString &buttonCaption);
    QTime now() const;
    void addLoggerRecord(const LoggerRecord &record);
    void finishDownload(const ExchangeResult &result, const DownloadOutcome &end);
    void keepFocusOffTheClock();

    MainOptions options_;
    LinkThread *link_ = nullptr;
    TFStat *FStat = nullptr;
    TFOptions *FOptions = nullptr;
    TFLogo *FLogo = nullptr;
    TFHelp *FHelp = nullptr;
    bool readInFlight_ = false;
    bool readPending_ = false;
    // Counts the read cycle's stops: a reading that comes back from an
    // earlier cycle is not shown.
    int readCycle_ = 0;
    bool downloadRunning_ = false;
    // The archive, when the program records; the runs under way in it.
    ArchiveThread *archive_ = nullptr;
    ArchiveForwarder *forwarder_ = nullptr;
    int sessionRun_ = 0;
    int downloadRun_ = 0;
    void beginSessionRun();
    void endSessionRun(const QString &ending);
    // Readings and alarms out to the plant's systems while a session runs,
    // as the settings' "Публикация" and limits ask.
    std::unique_ptr<StationPublisher> publisher_;
    void startPublishing();
    void stopPublishing();
    void publishReading(const MeasurementRecord &record, const std::optional<ThcJudgement> &judgement);
    QList<AlarmLimit> alarmLimits();
    QString sessionSettings() const;
    // What the archive records of the meter as the window knows it.
    RunStart runStartOf(const QString &kind) const;
    void startForwarding(const ServerAddress &server);
    // Readings skipped while the logger download held the line.
    int downloadRecords_ = 0;  // the records of the download under way, or the last one
    int skippedReadings_ = 0;
    void showSkippedReadings();
    std::shared_ptr<std::atomic<bool>> downloadCancel_;
};

}  // namespace velt
