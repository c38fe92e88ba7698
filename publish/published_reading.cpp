/*
 * Builds the JSON payloads and topic names a station publishes. PublishedQuantities is the one
 * table of published quantities: the reading writer, the discovery configs and the alarm helpers
 * elsewhere all iterate it. AppendReadingJson writes a reading as raw text, with the keys in
 * sorted order taken from a table built once. ReadingJson wraps it for a single reading. Alarm
 * payloads and discovery configs go through QJsonObject instead.
 */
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
    // The table's order gives each quantity its slot, FirstQuantity + i, and the order of the
    // discovery configs.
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
    // An invalid time gives an empty string, which AlarmJson writes as "".
    if (!time.isValid())
        return {};
    QByteArray text;
    AppendTimeWithOffset(text, time.toMSecsSinceEpoch(), time.offsetFromUtc());
    return QString::fromLatin1(text);
}

namespace {

// Every key a reading may have, each with its place in the object: Qt's
// writer orders an object's keys, and so does ours, by an order made once.
enum Slot { Time, Station, Seq, Label, Gap, Verdict, Class, FirstQuantity };

// Built once per process by readingKeys. names and prefixes are indexed by Slot.
struct ReadingKeys {
    QList<QByteArray> names;     // by slot
    QList<QByteArray> prefixes;  // "\"name\":" by slot
    QList<int> order;            // slots in the order of their names
};

const ReadingKeys &readingKeys()
{
    // After sorting, the keys come out as class, gap, label, rh, seq, station, ta, td, tg, thc,
    // time, tr, tw, verdict, w, wbgt.
    static const ReadingKeys keys = [] {
        ReadingKeys made;
        made.names = {"time", "station", "seq", "label", "gap", "verdict", "class"};
        for (const PublishedQuantity &quantity : PublishedQuantities())
            made.names.append(quantity.key);
        for (int slot = 0; slot < made.names.size(); ++slot) {
            // The prefix for "rh" is "\"rh\":", copied as-is at write time.
            made.prefixes.append('"' + made.names[slot] + "\":");
            made.order.append(slot);
        }
        std::sort(made.order.begin(), made.order.end(),
                  [&made](int a, int b) { return made.names[a] < made.names[b]; });
        return made;
    }();
    return keys;
}

}  // namespace

void AppendReadingJson(QByteArray &out, const PublishedReading &reading, const QByteArray *time, const QString *label)
{
    const ReadingKeys &keys = readingKeys();
    // Each value written once into one buffer, kept by the thread for the
    // next reading; then copied out in the keys' order.
    thread_local QByteArray values;
    // Each thread has its own buffer, cleared but not freed on every call, so concurrent writers
    // do not share it.
    values.clear();
    // Each slot holds an offset and a length into values. A length of -1 means the key is left
    // out. Twenty inline entries cover the sixteen slots without a heap allocation.
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 20> spans(keys.names.size(), {0, -1});
    // A span runs from the given offset to the current end of values.
    const auto put = [&spans](int slot, qsizetype from) { spans[slot] = {from, values.size() - from}; };
    const auto putText = [&](int slot, QStringView text) {
        const qsizetype from = values.size();
        AppendJsonString(values, text);
        put(slot, from);
    };
    const auto putWord = [&](int slot, const char *word) {
        const qsizetype from = values.size();
        values += word;
        put(slot, from);
    };
    // The time arrives already formatted and is only wrapped in quotes, not escaped.
    if (time) {
        const qsizetype at = values.size();
        values += '"';
        values += *time;
        values += '"';
        put(Time, at);
    } else
        putWord(Time, "null");
    putText(Station, reading.station);
    qsizetype from = values.size();
    AppendInteger(values, reading.seq);
    put(Seq, from);
    if (label)
        putText(Label, *label);
    const QList<PublishedQuantity> &quantities = PublishedQuantities();
    // A gap gets no verdict or class keys.
    if (!reading.record) {
        putWord(Gap, "true");
        // Null rather than absent, so that a template reading value_json.thc
        // still finds the key.
        for (int i = 0; i < quantities.size(); ++i)
            putWord(FirstQuantity + i, "null");
    } else {
        for (int i = 0; i < quantities.size(); ++i) {
            const std::optional<double> shownValue = quantities[i].value(*reading.record);
            // JSON has no NaN or infinity, so non-finite values become null.
            if (!shownValue || !std::isfinite(*shownValue)) {
                putWord(FirstQuantity + i, "null");
                continue;
            }
            from = values.size();
            AppendShortestNumber(values, *shownValue);
            put(FirstQuantity + i, from);
        }
        // Verdict and class appear only when there is both a record and a judgement.
        if (reading.judgement) {
            putText(Verdict, VerdictText(*reading.judgement));
            putText(Class, ClassText(*reading.judgement));
        }
    }
    // Two bytes for the braces, plus the prefix, the value and a comma for each present key. n
    // keys need only n−1 commas, so the count is one byte over, and the final resize trims it.
    qsizetype length = 2;
    for (int slot = 0; slot < spans.size(); ++slot)
        if (spans[slot].second >= 0)
            length += keys.prefixes[slot].size() + spans[slot].second + 1;
    const qsizetype start = out.size();
    // Sizing once and filling through a raw pointer avoids growing out on every append.
    out.resize(start + length);
    char *at = out.data() + start;
    *at++ = '{';
    bool first = true;
    for (const int slot : keys.order) {
        if (spans[slot].second < 0)
            continue;
        if (!first)
            *at++ = ',';
        first = false;
        at = std::copy_n(keys.prefixes[slot].constData(), keys.prefixes[slot].size(), at);
        at = std::copy_n(values.constData() + spans[slot].first, spans[slot].second, at);
    }
    *at++ = '}';
    out.resize(at - out.constData());
}

QByteArray ReadingJson(const PublishedReading &reading)
{
    QByteArray out;
    QByteArray time;
    // An invalid time makes "time" null instead of an empty string.
    if (reading.time.isValid())
        AppendTimeWithOffset(time, reading.time.toMSecsSinceEpoch(), reading.time.offsetFromUtc());
    AppendReadingJson(out, reading, reading.time.isValid() ? &time : nullptr);
    return out;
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
    // One device id for all of the station's sensors, so Home Assistant groups them together.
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
        // Example: "homeassistant/sensor/velt_A1/rh/config".
        messages.append({discoveryPrefix + QStringLiteral("/sensor/") + node + QLatin1Char('/') + key +
                             QStringLiteral("/config"),
                         QJsonDocument(config).toJson(QJsonDocument::Compact)});
    }
    return messages;
}

}  // namespace velt
