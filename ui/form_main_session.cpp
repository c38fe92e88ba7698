// The main window's pages and the live monitoring session: start, stop and
// arm, the schedule tick and the read cycle.

#include "archive/archive_thread.h"
#include "archive/run_recorder.h"
#include "link/post.h"
#include "link/status_texts.h"
#include "measure/alarm.h"
#include "link/live_reading.h"
#include "measure/schedule.h"
#include "ui/alarm_tone.h"
#include "measure/thc_judgement.h"
#include "reports/protocol_rows.h"
#include "ui/form_main.h"
#include "ui/survey_place_dialog.h"

#include "archive/archive_forwarder.h"
#include "ui/live_page.h"
#include "ui/logger_page.h"
#include "ui/status_panels.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace velt {

namespace {

const QString kCaptionStart = QStringLiteral("Старт");
const QString kCaptionStop = QStringLiteral("Стоп");
const QString kTextReadingChannels = QStringLiteral("Чтение каналов");
const QString kTextReadingData = QStringLiteral("Чтение данных ...");
const QString kTextArmed = QStringLiteral("Соединение прошло успешно, ожидание начала измерений ");
const QString kTextArmFailed = QStringLiteral("Нет отклика от прибора...");
constexpr int kLoggerPage = 1;

}  // namespace

void TFMain::TabSetChange(int index)
{
    // "Данные" lays the current page's table over its charts; "Графики"
    // takes it away. Each page keeps its own choice.
    const bool table = index == 1;
    if (PageControl->currentIndex() == kLoggerPage)
        TabSheet3->ShowTable(table);
    else
        TabSheet1->ShowTable(table);
}

void TFMain::PageControlChange(int index)
{
    FillClockFields();
    const bool tableShown = index == kLoggerPage ? TabSheet3->TableShown() : TabSheet1->TableShown();
    TabSet->setCurrentIndex(tableShown ? 1 : 0);
    if (index == kLoggerPage)
        StatusBar->SetText(StatusPanel::Message, QStringLiteral(" "));
}

void TFMain::ButtonClearClick()
{
    // The charts and the digits go; the table keeps its rows. Where no
    // archive records them, the table is all that is left: asked first.
    if (!archive_) {
        const QString question =
            QStringLiteral("Очистить графики и показания? Архив выключен: показания останутся только в таблице.");
        const bool yes = options_.confirm ? options_.confirm(question)
                                          : QMessageBox::question(this, kApplicationTitle, question) == QMessageBox::Yes;
        if (!yes)
            return;
    }
    TabSheet1->ClearDisplay();
    StatusBar->SetText(StatusPanel::Message, archive_ ? QStringLiteral("Графики очищены; показания остались в таблице и в архиве")
                                   : QStringLiteral("Графики очищены; показания остались в таблице"));
}

QTime TFMain::now() const { return options_.clock ? options_.clock() : QTime::currentTime(); }

void TFMain::ButtonStartStopClick()
{
    const bool scheduled = settings_.scheduled;
    const auto probeOnly = [](SerialLink &) {};

    if (scheduled && TimerPeriod.isActive()) {
        TimerPeriod.stop();
        ButtonStartStop->setText(kCaptionStart);
        stopReadCycle();
        endSessionRun(RunEnding::Stopped);
        link_->Run(probeOnly, {});
        return;
    }
    if (!scheduled && TimerInterval.isActive()) {
        stopReadCycle();
        endSessionRun(RunEnding::Stopped);
        ButtonStartStop->setText(kCaptionStart);
        StatusBar->SetText(StatusPanel::Message, QStringLiteral(" "));
        link_->Run(probeOnly, {});
        return;
    }

    if (downloadRunning_) {
        // The download on the line shows the meter is there; the session
        // starts now and reads once the download has ended.
        if (scheduled) {
            TimerPeriod.start();
        } else {
            TimerInterval.start();
        }
        beginSessionRun();
        ButtonStartStop->setText(kCaptionStop);
        showSkippedReadings();
        return;
    }

    // A start or an arm waits for the probe's answer; meanwhile a second
    // click could only start twice.
    ButtonStartStop->setEnabled(false);
    link_->Run(probeOnly, [this, scheduled](ExchangeResult result) {
        ButtonStartStop->setEnabled(true);
        if (scheduled) {
            if (result.ok()) {
                StatusBar->SetText(StatusPanel::Message, kTextArmed);
                TimerPeriod.start();
                beginSessionRun();
                ButtonStartStop->setText(kCaptionStop);
            } else {
                StatusBar->SetText(StatusPanel::Message, result.kind == ExchangeResult::Kind::NoAccess ? result.statusText
                                                                                      : kTextArmFailed);
            }
            return;
        }
        if (result.ok()) {
            StatusBar->SetText(StatusPanel::Message, kTextConnected);
            TimerInterval.start();
            beginSessionRun();
            ButtonStartStop->setText(kCaptionStop);
            StatusBar->SetText(StatusPanel::Message, kTextReadingChannels);
        } else {
            stopReadCycle();
            ButtonStartStop->setText(kCaptionStart);
            StatusBar->SetText(StatusPanel::Message, result.statusText);
        }
    });
}

void TFMain::TimerPeriodTimer()
{
    const QTime clock = now();
    if (ScheduleMatches(clock, settings_.scheduleStart) && !TimerInterval.isActive())
        TimerInterval.start();
    if (ScheduleMatches(clock, settings_.scheduleEnd)) {
        stopReadCycle();
        endSessionRun(RunEnding::Complete);
        TimerPeriod.stop();
        ButtonStartStop->setText(kCaptionStart);
    }
}

void TFMain::endSession(const QString &statusText)
{
    StatusBar->SetText(StatusPanel::Message, statusText);
    TimerPeriod.stop();
    ButtonStartStop->setText(kCaptionStart);
    stopReadCycle();
}

void TFMain::stopReadCycle()
{
    TimerInterval.stop();
    ++readCycle_;
}

QString TFMain::sessionSettings() const
{
    QString text = QStringLiteral("interval=%1").arg(TimerInterval.interval() / 1000);
    if (const WorkCategory category = workCategory(); category != WorkCategory::None)
        text += QStringLiteral("; category=%1").arg(WorkCategoryText(category));
    for (const LimitedQuantity &limited : kLimitedQuantities) {
        const LimitSetting &limit = settings_.limit(limited.quantity);
        if (limit.on)
            text += QStringLiteral("; %1=%2..%3").arg(QLatin1String(limited.key), limit.minimum, limit.maximum);
    }
    return text;
}

RunStart TFMain::runStartOf(const QString &kind) const
{
    RunStart start;
    start.kind = kind;
    start.port = link_->PortName();
    start.station = options_.station;
    start.place = RememberedPlace();
    if (forwarder_)
        start.forwardTo = forwarder_->destination();
    if (meter_) {
        start.meterType = meter_->id.DeviceType;
        if (meter_->id.DeviceSubType)
            start.meterSubType = *meter_->id.DeviceSubType;
        start.meterModel = meter_->model();
    }
    return start;
}

void TFMain::beginSessionRun()
{
    startPublishing();
    if (!archive_ || sessionRun_)
        return;
    RunStart start = runStartOf(kRunSession);
    start.settings = sessionSettings();
    sessionRun_ = archive_->NewRun();
    archive_->BeginRun(sessionRun_, start);
}

void TFMain::endSessionRun(const QString &ending)
{
    stopPublishing();
    if (!archive_ || !sessionRun_)
        return;
    archive_->EndRun(sessionRun_, ending);
    sessionRun_ = 0;
}

void TFMain::showSkippedReadings()
{
    StatusBar->SetText(StatusPanel::Message, QStringLiteral("Идёт загрузка логгера, показания пропущены: %1").arg(skippedReadings_));
}

void TFMain::ReadMeasurement()
{
    // A tick that comes while a reading is still queued or running is kept
    // for afterwards, once: readings are never lost and never doubled.
    if (readInFlight_) {
        readPending_ = true;
        return;
    }
    // One that comes while another exchange holds the line (minutes of a
    // logger download) is skipped, not queued behind it: queued, it would
    // come back late with a time label of its own moment, beside the next.
    if (link_->busy()) {
        if (downloadRunning_) {
            ++skippedReadings_;
            showSkippedReadings();
        }
        return;
    }
    readInFlight_ = true;
    const int cycle = readCycle_;
    auto words = std::make_shared<ReadingWords>();
    link_->Run(
        [this, words](SerialLink &link) {
            PostTo(this, [this] { StatusBar->SetText(StatusPanel::Message, kTextReadingData); });
            *words = velt::ReadMeasurement(link);
        },
        [this, words, cycle](ExchangeResult result) {
            readInFlight_ = false;
            if (cycle != readCycle_) {
                // Stopped meanwhile: no row, no points, no alarm.
                readPending_ = false;
                return;
            }
            if (!result.ok()) {
                readPending_ = false;
                endSessionRun(result.portGone() ? RunEnding::PortLost : RunEnding::Silent);
                endSession(result.statusText);
                return;
            }
            // One moment for the row's label, its place in a protocol and its
            // stamp in the archive.
            const QDateTime taken = ShownTime(QDateTime::currentDateTime());
            const QString time = TimeText(taken.time());
            auto show = [this, cycle, words, time, taken] {
                if (cycle != readCycle_)
                    return;
                const MeasurementRecord record = MakeRecord(time, words->RH, words->ta, words->tg, TgShown::Measured);
                TabSheet1->ShowRecord(
                    record,
                    [this, &record](AlarmQuantity quantity) {
                        switch (quantity) {
                        case AlarmQuantity::AirTemperature: checkAlarm(quantity, record.ta); break;
                        case AlarmQuantity::Humidity: checkAlarm(quantity, record.RH); break;
                        case AlarmQuantity::GlobeTemperature: checkAlarm(quantity, record.tg); break;
                        }
                    },
                    taken);
                const WorkCategory category = workCategory();
                const Decision decided = decision();
                const std::optional<ThcJudgement> judgement = JudgeThc(record, category, norms(), decided);
                TabSheet1->ShowThcJudgement(judgement, category, decided.accuracy.coverage);
                TabSheet1->SlideWindows(ChartWindow);
                publishReading(record, judgement);
            };
            // On disk before it is on the screen.
            if (archive_ && sessionRun_)
                archive_->Reading(sessionRun_, time, taken.toUTC(), words->RH, words->ta, words->tg, show);
            else
                show();
            if (readPending_) {
                readPending_ = false;
                // Once this exchange has left the line.
                if (TimerInterval.isActive())
                    QMetaObject::invokeMethod(this, &TFMain::ReadMeasurement, Qt::QueuedConnection);
            }
        });
}

void TFMain::checkAlarm(AlarmQuantity quantity, float value)
{
    const LimitSetting &limit = settings_.limit(quantity);
    const bool reached = limit.on && CheckLimits(value, limit.minimum, limit.maximum) == LimitState::Reached;
    TabSheet1->MarkLimit(quantity, reached);
    if (reached && settings_.beep)
        Alarm->Beep();
}

}  // namespace velt
