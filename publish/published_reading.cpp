#include "publish/published_reading.h"

#include "measure/indices.h"
#include "publish/mqtt_address.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velt {

namespace {

std::optional<double> shown(float value) { return ShownNumber(value); }

QJsonValue number(const std::optional<double> &value) { return value ? QJsonValue(*value) : QJsonValue(); }

}  // namespace

const QList<PublishedQuantity> &PublishedQuantities()
{
    static const QList<PublishedQuantity> quantities = {
        {"thc", QStringLiteral("Индекс ТНС"), QStringLiteral("°C"), QStringLiteral("temperature"),
         [](const MeasurementRecord &r) { return shown(r.derived.THC); }},
        {"wbgt", QStringLiteral("WBGT"), QStringLiteral("°C"), QStringLiteral("temperature"),
         [](const MeasurementRecord &r) { return shown(r.derived.WBGT); }},
        {"rh", QStringLiteral("Относительная влажность"), QStringLiteral("%"), QStringLiteral("humidity"),
         [](const MeasurementRecord &r) { return shown(r.RH); }},
        {"ta", QStringLiteral("Температура воздуха"), QStringLiteral("°C"), QStringLiteral("temperature"),
         [](const MeasurementRecord &r) { return shown(r.ta); }},
        {"tg", QStringLiteral("Температура шарового термометра"), QStringLiteral("°C"), QStringLiteral("temperature"),
         [](const MeasurementRecord &r) { return shown(r.tgColumn()); }},
        {"tw", QStringLiteral("Температура смоченного термометра"), QStringLiteral("°C"),
         QStringLiteral("temperature"), [](const MeasurementRecord &r) { return shown(r.derived.tw); }},
        {"td", QStringLiteral("Точка росы"), QStringLiteral("°C"), QStringLiteral("temperature"),
         [](const MeasurementRecord &r) { return r.derived.td ? shown(*r.derived.td) : std::nullopt; }},
        {"tr", QStringLiteral("Средняя радиационная температура"), QStringLiteral("°C"),
         QStringLiteral("temperature"), [](const MeasurementRecord &r) { return shown(r.derived.tr); }},
        {"w", QStringLiteral("Интенсивность теплового облучения"), QStringLiteral("W/m²"), QStringLiteral("irradiance"),
         [](const MeasurementRecord &r) { return shown(r.derived.W); }},
    };
    return quantities;
}

QString TimeWithOffset(const QDateTime &time) { return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate); }

QByteArray ReadingJson(const PublishedReading &reading)
{
    return QJsonDocument(ReadingObject(reading)).toJson(QJsonDocument::Compact);
}

QJsonObject ReadingObject(const PublishedReading &reading)
{
    QJsonObject object{{QStringLiteral("time"), TimeWithOffset(reading.time)},
                       {QStringLiteral("station"), reading.station},
                       {QStringLiteral("seq"), reading.seq}};
    if (!reading.record) {
        object.insert(QStringLiteral("gap"), true);
        // Null rather than absent, so that a template reading value_json.thc
        // still finds the key.
        for (const PublishedQuantity &quantity : PublishedQuantities())
            object.insert(QLatin1String(quantity.key), QJsonValue(QJsonValue::Null));
    } else {
        for (const PublishedQuantity &quantity : PublishedQuantities())
            object.insert(QLatin1String(quantity.key), number(quantity.value(*reading.record)));
        if (reading.judgement) {
            object.insert(QStringLiteral("verdict"), VerdictText(*reading.judgement));
            object.insert(QStringLiteral("class"), ClassText(*reading.judgement));
        }
    }
    return object;
}

QByteArray AlarmJson(const AlarmEvent &event, const QString &station)
{
    const QJsonObject object{{QStringLiteral("station"), station},
                             {QStringLiteral("quantity"), event.quantity},
                             {QStringLiteral("value"), event.value},
                             {QStringLiteral("limit"), event.limit},
                             {QStringLiteral("state"), event.raised ? QStringLiteral("raised") : QStringLiteral("cleared")},
                             {QStringLiteral("time"), TimeWithOffset(event.time)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString ReadingTopic(const QString &prefix, const QString &station)
{
    return prefix + QLatin1Char('/') + TopicLevel(station) + QStringLiteral("/reading");
}

QString StatusTopic(const QString &prefix, const QString &station)
{
    return prefix + QLatin1Char('/') + TopicLevel(station) + QStringLiteral("/status");
}

QString AlarmTopic(const QString &prefix, const QString &station)
{
    return prefix + QLatin1Char('/') + TopicLevel(station) + QStringLiteral("/alarm");
}

QList<DiscoveryMessage> DiscoveryMessages(const QString &discoveryPrefix, const QString &topicPrefix,
                                          const QString &station, const QString &meterModel)
{
    QList<DiscoveryMessage> messages;
    const QString node = QStringLiteral("velt_") + TopicLevel(station);
    const QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{node}},
                             {QStringLiteral("name"), QStringLiteral("ВЕЛТ ") + station},
                             {QStringLiteral("manufacturer"), QStringLiteral("ВЕЛТ")},
                             {QStringLiteral("model"), meterModel.isEmpty() ? QStringLiteral("ВИКС") : meterModel},
                             {QStringLiteral("sw_version"), QStringLiteral(VELT_VERSION)}};
    for (const PublishedQuantity &quantity : PublishedQuantities()) {
        const QString key = QLatin1String(quantity.key);
        QJsonObject config{{QStringLiteral("unique_id"), node + QLatin1Char('_') + key},
                           {QStringLiteral("object_id"), node + QLatin1Char('_') + key},
                           {QStringLiteral("name"), quantity.name},
                           {QStringLiteral("state_topic"), ReadingTopic(topicPrefix, station)},
                           {QStringLiteral("value_template"), QStringLiteral("{{ value_json.%1 }}").arg(key)},
                           {QStringLiteral("unit_of_measurement"), quantity.unit},
                           {QStringLiteral("state_class"), QStringLiteral("measurement")},
                           {QStringLiteral("availability_topic"), StatusTopic(topicPrefix, station)},
                           {QStringLiteral("payload_available"), QStringLiteral("online")},
                           {QStringLiteral("payload_not_available"), QStringLiteral("offline")},
                           {QStringLiteral("device"), device}};
        if (!quantity.deviceClass.isEmpty())
            config.insert(QStringLiteral("device_class"), quantity.deviceClass);
        messages.append({discoveryPrefix + QStringLiteral("/sensor/") + node + QLatin1Char('/') + key +
                             QStringLiteral("/config"),
                         QJsonDocument(config).toJson(QJsonDocument::Compact)});
    }
    return messages;
}

}  // namespace velt
