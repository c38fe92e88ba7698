/*
 * Sends each reading of one station to the outlets its options enable: a metrics server, an MQTT
 * publisher and an alarm program. The alarm tracker sits in between. Start creates the outlets in
 * that order and fails at the first one that cannot start. Reading advances seq and feeds the
 * tracker. It then hands the reading and any alarm events to MQTT, the program and the metrics.
 * Missed publishes a gap under the same seq count, and MeterLost clears the metrics' latest
 * record.
 */
#include "publish/station_publisher.h"

#include "measure/indices.h"
#include "measure/thc_judgement.h"
#include "publish/alarm_program.h"
#include "publish/published_reading.h"

namespace velt {

// Only ta, rh, tg and thc reach the tracker. A quantity with no shown value is left out, not sent
// as zero.
QMap<QString, double> AlarmValues(const MeasurementRecord &record)
{
    QMap<QString, double> values;
    for (const PublishedQuantity &quantity : PublishedQuantities()) {
        const QString key = QLatin1String(quantity.key);
        if (key != QLatin1String("ta") && key != QLatin1String("rh") && key != QLatin1String("tg")
            && key != QLatin1String("thc"))
            continue;
        if (const std::optional<double> value = quantity.value(record))
            values.insert(key, *value);
    }
    return values;
}

std::optional<AlarmLimit> ThcAlarmLimit(WorkCategory category, const Norms &norms)
{
    const std::optional<double> bound = ThcAlarmBound(category, norms);
    // A category with no bound gets no THC limit.
    if (!bound)
        return std::nullopt;
    AlarmLimit thc;
    thc.quantity = QStringLiteral("thc");
    thc.maximum = *bound;
    thc.boundIsBeyond = false;  // the bound itself is still class 2
    return thc;
}

QString AlarmEventText(const AlarmEvent &event)
{
    QString name = event.quantity;
    QString unit;
    // An unknown quantity keeps its key as the name and gets no unit.
    for (const PublishedQuantity &quantity : PublishedQuantities())
        if (event.quantity == QLatin1String(quantity.key)) {
            name = quantity.name;
            unit = quantity.unit == QLatin1String("%") ? QStringLiteral(" %") : QLatin1Char(' ') + quantity.unit;
        }
    // Example: raised thc at 27.5 with limit 26 gives "Тревога: Индекс ТНС 27.5 °C при пределе 26
    // °C". %4, the unit, is filled in both places.
    return QStringLiteral("%1: %2 %3%4 при пределе %5%4")
        .arg(event.raised ? QStringLiteral("Тревога") : QStringLiteral("Тревога снята"), name,
             QString::number(event.value, 'g', 15), unit, QString::number(event.limit, 'g', 15));
}

StationPublisher::StationPublisher(QString station, PublishingOptions options, Notice notice)
    : station_(std::move(station)), options_(std::move(options)), notice_(std::move(notice)),
      alarms_(options_.alarmDelaySeconds, options_.alarmMargin)
{
}

StationPublisher::~StationPublisher() = default;

bool StationPublisher::Start(QString *error)
{
    if (options_.metrics) {
        metrics_ = std::make_unique<MetricsServer>(*options_.metrics);
        metrics_->Update([this](StationMetrics &metrics) { metrics.station = station_; });
        // A server that fails to start is dropped, so no half-started outlet stays behind.
        if (!metrics_->Start(error)) {
            metrics_.reset();
            return false;
        }
    }
    if (options_.mqtt) {
        MqttOptions mqtt = *options_.mqtt;
        mqtt.station = station_;
        // The empty text of a first connection is kept from notice_, but onBrokerState_ hears
        // every change.
        mqtt_ = std::make_unique<MqttPublisher>(mqtt, [this](const QString &text, bool reachable) {
            if (!text.isEmpty() && notice_)
                notice_(text);
            if (onBrokerState_)
                onBrokerState_(reachable, text);
        });
        // A broker that does not answer still counts as started here; only setup errors fail.
        if (!mqtt_->Start(error)) {
            mqtt_.reset();
            return false;
        }
    }
    if (!options_.onAlarm.isEmpty())
        program_ = std::make_unique<AlarmProgram>(options_.onAlarm, station_, notice_);
    return true;
}

void StationPublisher::SetLimits(const QList<AlarmLimit> &limits)
{
    alarms_.SetLimits(limits);
    if (metrics_)
        metrics_->Update([&limits, this](StationMetrics &metrics) {
            metrics.alarms.clear();
            for (const AlarmLimit &limit : limits)
                metrics.alarms.insert(limit.quantity, alarms_.Active(limit.quantity));
        });
}

void StationPublisher::SetMeterModel(const QString &model)
{
    if (mqtt_)
        mqtt_->SetMeterModel(model);
}

void StationPublisher::SetBacklog(qint64 rows)
{
    if (metrics_)
        metrics_->Update([rows](StationMetrics &metrics) { metrics.backlogRows = rows; });
}

QList<AlarmEvent> StationPublisher::Reading(const QDateTime &time, const MeasurementRecord &record,
                                            const std::optional<ThcJudgement> &judgement)
{
    // seq advances for readings and gaps alike, so a subscriber can count what it missed.
    ++seq_;
    // Events are computed once and shared by every outlet below.
    const QList<AlarmEvent> events = alarms_.Feed(time, AlarmValues(record));
    if (mqtt_) {
        PublishedReading reading{time, station_, seq_, record, judgement};
        mqtt_->PublishReading(ReadingJson(reading));
        for (const AlarmEvent &event : events)
            mqtt_->PublishAlarm(AlarmJson(event, station_));
    }
    if (program_)
        for (const AlarmEvent &event : events)
            program_->Run(event);
    if (metrics_)
        metrics_->Update([&](StationMetrics &metrics) {
            metrics.latest = record;
            metrics.lastReadingTime = time;
            ++metrics.readings;
            for (const AlarmEvent &event : events)
                metrics.alarms.insert(event.quantity, event.raised);
        });
    return events;
}

void StationPublisher::Missed(const QDateTime &time)
{
    ++seq_;
    if (mqtt_)
        mqtt_->PublishReading(ReadingJson(PublishedReading{time, station_, seq_, std::nullopt, std::nullopt}));
    if (metrics_)
        metrics_->Update([](StationMetrics &metrics) { ++metrics.missedReadings; });
}

void StationPublisher::MeterLost()
{
    if (metrics_)
        metrics_->Update([](StationMetrics &metrics) { metrics.latest.reset(); });
}

}  // namespace velt
