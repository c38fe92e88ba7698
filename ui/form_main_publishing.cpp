// The main window's publishing: a session's readings and alarms out to the
// MQTT broker, the Prometheus metrics and the archive's events.

#include "ui/form_main.h"

#include "archive/archive_forwarder.h"
#include "archive/archive_thread.h"
#include "link/post.h"
#include "measure/alarm.h"
#include "measure/work_category.h"
#include "ui/status_panels.h"

#include <QLabel>
#include <QPointer>
#include <QSysInfo>
#include <QStatusBar>

namespace velt {

// Adds one limit for each limited quantity that is switched on and has at least one bound that
// ParseLimit turns into a value. A quantity switched on with neither bound giving a value is left
// out. The category's THC bound is added whenever ThcAlarmLimit gives one.
QList<AlarmLimit> TFMain::alarmLimits()
{
    QList<AlarmLimit> limits;
    for (const LimitedQuantity &limited : kLimitedQuantities) {
        const LimitSetting &setting = settings_.limit(limited.quantity);
        AlarmLimit limit;
        limit.quantity = QLatin1String(limited.key);
        limit.minimum = ParseLimit(setting.minimum);
        limit.maximum = ParseLimit(setting.maximum);
        if (setting.on && (limit.minimum || limit.maximum))
            limits.append(limit);
    }
    // The ТНС index against the category's class 2 bound.
    if (const std::optional<AlarmLimit> thc = ThcAlarmLimit(workCategory(), norms()))
        limits.append(*thc);
    return limits;
}

// Returns at once while a publisher exists, so a second session start does not start a second one.
// Without publishing options, the settings' problem is shown instead. With neither MQTT nor
// metrics asked for, nothing starts. The state label is created the first time and reused in later
// sessions.
void TFMain::startPublishing()
{
    if (publisher_)
        return;
    const std::optional<PublishingOptions> &options = settings_.publishing;
    if (!options) {
        StatusBar->SetText(StatusPanel::Message,
                           QStringLiteral("Публикация не начата: %1").arg(settings_.publishingProblem));
        return;
    }
    if (!options->mqtt && !options->metrics)
        return;
    if (!PublishingState) {
        PublishingState = new QLabel(statusBar());
        PublishingState->setObjectName(QStringLiteral("PublishingState"));
        PublishingState->setContentsMargins(4, 0, 6, 0);
        statusBar()->addPermanentWidget(PublishingState);
    }
    const QString station = options_.station.isEmpty() ? QSysInfo::machineHostName() : options_.station;
    // The broker callback runs on the library's thread, and its posted call may arrive after the
    // label is gone; QPointer lets it see that and do nothing.
    const QPointer<QLabel> state = PublishingState;
    const QString broker = options->mqtt ? options->mqtt->address.text() : QString();
    publisher_ = std::make_unique<StationPublisher>(station, *options, [this](const QString &text) {
        PostTo(this, [this, text] { StatusBar->SetText(StatusPanel::Message, text); });
    });
    // From the library's thread: shown on the window's.
    publisher_->setOnBrokerState([this, state](bool connected, const QString &text) {
        PostTo(this, [state, connected, text] {
            if (!state)
                return;
            state->setText(connected ? QStringLiteral("MQTT: подключено") : QStringLiteral("MQTT: нет связи"));
            if (!text.isEmpty())
                state->setToolTip(text);
        });
    });
    QString problem;
    // On failure the publisher is dropped, so the next session start tries again instead of
    // returning early.
    if (!publisher_->Start(&problem)) {
        publisher_.reset();
        PublishingState->setText(QStringLiteral("Публикация: ошибка"));
        PublishingState->setToolTip(problem);
        StatusBar->SetText(StatusPanel::Message, QStringLiteral("Публикация не начата: %1").arg(problem));
        return;
    }
    // The limits and meter model are handed over only once the publisher has started.
    publisher_->SetLimits(alarmLimits());
    publisher_->SetMeterModel(meter_ ? meter_->model() : QString());
    // A stopped publisher leaves this connection in place, so the backlog is passed on only while
    // one exists.
    if (forwarder_)
        connect(forwarder_, &ArchiveForwarder::waiting, PublishingState, [this](qint64 rows) {
            if (publisher_)
                publisher_->SetBacklog(rows);
        });
    // If the broker is already connected, the text its callback set is kept. Otherwise the label
    // says it is connecting, or names the metrics port when there is no MQTT.
    if (!publisher_->brokerConnected())
        PublishingState->setText(options->mqtt ? QStringLiteral("MQTT: подключение…")
                                               : QStringLiteral("Метрики: порт %1").arg(publisher_->metricsPort()));
    PublishingState->setToolTip(QStringLiteral("%1%2").arg(broker, options->metrics ? QStringLiteral("; метрики Prometheus: порт %1").arg(publisher_->metricsPort()) : QString()));
    PublishingState->show();
}

// The label is hidden, not deleted, so the next session's start shows it again.
void TFMain::stopPublishing()
{
    publisher_.reset();  // "offline" to the broker
    if (PublishingState)
        PublishingState->hide();
}

// The limits are read again at each reading, so a change in the settings window counts from the
// next reading on. Each alarm event is written to the status bar in turn, leaving the last one
// shown, and is recorded as an "alarm" event when a session run is being archived.
void TFMain::publishReading(const MeasurementRecord &record, const std::optional<ThcJudgement> &judgement)
{
    if (!publisher_)
        return;
    // The limits as the settings window has them now.
    publisher_->SetLimits(alarmLimits());
    for (const AlarmEvent &event : publisher_->Reading(QDateTime::currentDateTime(), record, judgement)) {
        const QString text = AlarmEventText(event);
        StatusBar->SetText(StatusPanel::Message, text);
        if (archive_ && sessionRun_)
            archive_->Event(sessionRun_, event.time.toUTC(), QStringLiteral("alarm"), text);
    }
}

}  // namespace velt
