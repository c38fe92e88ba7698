#include "publish/published_reading.h"

#include "measure/indices.h"
#include "publish/mqtt_address.h"
#include "text/number_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVarLengthArray>

#include <algorithm>

#include <cmath>
#include <cstdlib>

namespace velt {

namespace {

std::optional<double> shown(float value) { return ShownNumber(value); }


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

QString TimeWithOffset(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    const QDateTime wall = time.toOffsetFromUtc(offset);
    const QDate date = wall.date();
    const QTime clock = wall.time();
    // Written digit by digit, as Qt's ISO form writes it: the fleet's
    // overview has four of these for each of a thousand stations, and
    // Qt's general writer costs more than the rest of a station. Anything
    // out of the ordinary goes to it.
    if (!date.isValid() || !clock.isValid() || date.year() < 1 || date.year() > 9999 || offset % 60 != 0)
        return wall.toString(Qt::ISODate);
    char16_t text[25];
    int at = 0;
    const auto digits = [&](int value, int count) {
        for (int i = count - 1; i >= 0; --i, value /= 10)
            text[at + i] = static_cast<char16_t>(u'0' + value % 10);
        at += count;
    };
    const auto mark = [&](char16_t c) { text[at++] = c; };
    digits(date.year(), 4), mark(u'-'), digits(date.month(), 2), mark(u'-'), digits(date.day(), 2), mark(u'T');
    digits(clock.hour(), 2), mark(u':'), digits(clock.minute(), 2), mark(u':'), digits(clock.second(), 2);
    if (offset == 0) {
        mark(u'Z');
    } else {
        const int minutes = std::abs(offset) / 60;
        mark(offset < 0 ? u'-' : u'+'), digits(minutes / 60, 2), mark(u':'), digits(minutes % 60, 2);
    }
    return QString(reinterpret_cast<const QChar *>(text), at);
}

void AppendReadingJson(QByteArray &out, const PublishedReading &reading, const QString *time, const QString *label)
{
    // The fields with their values written, then put in the order of their
    // keys, as Qt's writer orders an object's.
    struct Field {
        QLatin1String key;
        QByteArray value;
    };
    QVarLengthArray<Field, 20> fields;
    const auto text = [](QStringView value) {
        QByteArray written;
        AppendJsonString(written, value);
        return written;
    };
    fields.append({QLatin1String("time"), time ? text(*time) : QByteArrayLiteral("null")});
    fields.append({QLatin1String("station"), text(reading.station)});
    QByteArray seq;
    AppendInteger(seq, reading.seq);
    fields.append({QLatin1String("seq"), seq});
    if (label)
        fields.append({QLatin1String("label"), text(*label)});
    if (!reading.record) {
        fields.append({QLatin1String("gap"), QByteArrayLiteral("true")});
        // Null rather than absent, so that a template reading value_json.thc
        // still finds the key.
        for (const PublishedQuantity &quantity : PublishedQuantities())
            fields.append({QLatin1String(quantity.key), QByteArrayLiteral("null")});
    } else {
        for (const PublishedQuantity &quantity : PublishedQuantities()) {
            QByteArray value;
            const std::optional<double> shownValue = quantity.value(*reading.record);
            if (shownValue && std::isfinite(*shownValue))
                AppendShortestNumber(value, *shownValue);
            else
                value = QByteArrayLiteral("null");
            fields.append({QLatin1String(quantity.key), value});
        }
        if (reading.judgement) {
            fields.append({QLatin1String("verdict"), text(VerdictText(*reading.judgement))});
            fields.append({QLatin1String("class"), text(ClassText(*reading.judgement))});
        }
    }
    std::sort(fields.begin(), fields.end(), [](const Field &a, const Field &b) { return a.key < b.key; });
    out += '{';
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '"';
        out += QByteArrayView(fields[i].key.data(), fields[i].key.size());
        out += "\":";
        out += fields[i].value;
    }
    out += '}';
}

QByteArray ReadingJson(const PublishedReading &reading)
{
    QByteArray out;
    const QString time = TimeWithOffset(reading.time);
    AppendReadingJson(out, reading, &time);
    return out;
}

QJsonObject ReadingObject(const PublishedReading &reading) { return QJsonDocument::fromJson(ReadingJson(reading)).object(); }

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
