#pragma once

#include "measure/measurement_record.h"
#include "measure/norms.h"
#include "measure/thc_judgement.h"
#include "measure/work_category.h"
#include "publish/alarm_tracker.h"
#include "publish/metrics_server.h"
#include "publish/mqtt_publisher.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velt {

class AlarmProgram;

// Where a station's readings go beside the window, files and archives.
struct PublishingOptions {
    std::optional<MqttOptions> mqtt;
    std::optional<MetricsAddress> metrics;
    QString onAlarm;  // a program, started directly
    double alarmDelaySeconds = 0;
    double alarmMargin = 0.2;
};

// One publisher for velt-cli, the station service and the window: each
// reading to the broker and the metrics, the alarms it raises and clears
// to the broker and the alarm program. Nothing here waits for the network.
class StationPublisher {
public:
    // notice: the broker lost and back, a failing alarm program; from any
    // thread.
    using Notice = std::function<void(const QString &text)>;

    StationPublisher(QString station, PublishingOptions options, Notice notice);
    ~StationPublisher();

    // False, with the reason, when the metrics address cannot be had or
    // the broker's TLS cannot be set up.
    bool Start(QString *error);

    void SetLimits(const QList<AlarmLimit> &limits);
    void SetMeterModel(const QString &model);
    void SetBacklog(qint64 rows);

    // A reading as shown, with its judgement where a category is set. The
    // alarms it raised and cleared, for the caller's archive.
    QList<AlarmEvent> Reading(const QDateTime &time, const MeasurementRecord &record,
                              const std::optional<ThcJudgement> &judgement = std::nullopt);
    // A reading the meter missed.
    void Missed(const QDateTime &time);
    // The meter is gone: its values are no longer current.
    void MeterLost();

    // The broker's state as it changes, with the words said of it (empty on
    // the first connection); from the library's thread.
    void setOnBrokerState(std::function<void(bool connected, const QString &text)> onState)
    {
        onBrokerState_ = std::move(onState);
    }

    bool publishesToBroker() const { return mqtt_ != nullptr; }
    bool brokerConnected() const { return mqtt_ && mqtt_->connected(); }
    quint16 metricsPort() const { return metrics_ ? metrics_->port() : 0; }

private:
    QString station_;
    PublishingOptions options_;
    Notice notice_;
    std::function<void(bool, const QString &)> onBrokerState_;
    AlarmTracker alarms_;
    std::unique_ptr<MqttPublisher> mqtt_;
    std::unique_ptr<MetricsServer> metrics_;
    std::unique_ptr<AlarmProgram> program_;
    qint64 seq_ = 0;
};

// The alarm on the ТНС index above the category's class 2 bound; none
// without a category or a bound for it in the norms.
std::optional<AlarmLimit> ThcAlarmLimit(WorkCategory category, const Norms &norms);

// The shown value of each quantity an alarm can watch ("ta", "rh", "tg",
// "thc").
QMap<QString, double> AlarmValues(const MeasurementRecord &record);

// An alarm event in words, for the archive and messages: "Тревога: ТНС
// 30.1 °C при пределе 30 °C" or "Тревога снята: …".
QString AlarmEventText(const AlarmEvent &event);

}  // namespace velt
