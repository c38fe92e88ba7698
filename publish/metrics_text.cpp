/*
 * Renders StationMetrics as the Prometheus text exposition format. Exposition accumulates HELP and
 * TYPE lines and samples, each labelled with the escaped station name. kValueGauges maps each
 * gauge name to a function that draws its value from the latest record. MetricsText writes a value
 * gauge only when the record has that value, then the last reading's time, the backlog, the
 * per-quantity alarm flags and the two counters. The backlog and both counters are written even
 * when 0.
 */
#include "publish/metrics_text.h"

#include "measure/indices.h"

#include <QLocale>

#include <cmath>

namespace velt {

namespace {

// A label value as the format wants it: backslash, quote and line end
// escaped.
QByteArray labelValue(const QString &text)
{
    QByteArray value;
    // Escaping goes byte by byte over UTF-8. Multibyte characters pass through unchanged, since
    // none of their bytes is a backslash, quote or line end.
    for (const char ch : text.toUtf8()) {
        switch (ch) {
        case '\\': value += "\\\\"; break;
        case '"': value += "\\\""; break;
        case '\n': value += "\\n"; break;
        default: value += ch;
        }
    }
    return value;
}

// Gives the shortest text that reads back as the same double: 0.453 prints as 0.453, not with
// trailing noise digits.
QByteArray number(double value) { return QByteArray::number(value, 'g', QLocale::FloatingPointShortest); }

class Exposition {
public:
    explicit Exposition(const QString &station) : station_(labelValue(station)) {}

    void family(const char *name, const char *type, const char *help)
    {
        // Called once per family, before its samples; the alarm family has one HELP and TYPE pair
        // and a sample per quantity.
        text_ += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
    }
    void sample(const char *name, double value, const QByteArray &moreLabels = {})
    {
        // moreLabels must start with a comma, and the station label always comes first, e.g.
        // velt_alarm_active{station="A",quantity="ta"} 1.
        text_ += QByteArray(name) + "{station=\"" + station_ + '"' + moreLabels + "} " + number(value) + '\n';
    }
    QByteArray text() const { return text_; }

private:
    QByteArray station_;
    QByteArray text_;
};

struct ValueGauge {
    const char *name;
    const char *help;
    // An empty result leaves out the whole family, its HELP and TYPE lines included.
    std::optional<double> (*value)(const MeasurementRecord &record);
};

// A shown value, or its tenths as a ratio of 1 for the humidity.
std::optional<double> metricValue(float value) { return ShownNumber(value); }

const ValueGauge kValueGauges[] = {
    {"velt_relative_humidity_ratio", "Relative humidity as shown, as a ratio (0-1).",
     [](const MeasurementRecord &r) -> std::optional<double> {
         // A shown 45.3 % gives round(453)/1000 = 0.453. Rounding the tenths first keeps binary
         // error in the percent from turning into extra digits.
         const std::optional<double> percent = metricValue(r.RH);
         return percent ? std::optional<double>(std::round(*percent * 10) / 1000) : std::nullopt;
     }},
    {"velt_air_temperature_celsius", "Air temperature as shown.",
     [](const MeasurementRecord &r) { return metricValue(r.ta); }},
    {"velt_globe_temperature_celsius", "Black-globe temperature as shown.",
     [](const MeasurementRecord &r) { return metricValue(r.tgColumn()); }},
    {"velt_wet_bulb_temperature_celsius", "Wet-bulb temperature as shown.",
     [](const MeasurementRecord &r) { return metricValue(r.derived.tw); }},
    {"velt_dew_point_celsius", "Dew point as shown; absent where there is none.",
     [](const MeasurementRecord &r) { return r.derived.td ? metricValue(*r.derived.td) : std::nullopt; }},
    {"velt_thc_index_celsius", "The THC (TNS) heat load index as shown.",
     [](const MeasurementRecord &r) { return metricValue(r.derived.THC); }},
    {"velt_wbgt_celsius", "Wet-bulb globe temperature as shown.",
     [](const MeasurementRecord &r) { return metricValue(r.derived.WBGT); }},
    {"velt_mean_radiant_temperature_celsius", "Mean radiant temperature as shown.",
     [](const MeasurementRecord &r) { return metricValue(r.derived.tr); }},
    {"velt_radiant_irradiance_watts_per_square_metre", "Radiant irradiance as shown.",
     [](const MeasurementRecord &r) { return metricValue(r.derived.W); }},
};

}  // namespace

QByteArray MetricsText(const StationMetrics &metrics)
{
    Exposition out(metrics.station);
    // The gauges come out in the table's order; without a latest reading none of them is written.
    if (metrics.latest) {
        for (const ValueGauge &gauge : kValueGauges) {
            const std::optional<double> value = gauge.value(*metrics.latest);
            if (!value)
                continue;
            out.family(gauge.name, "gauge", gauge.help);
            out.sample(gauge.name, *value);
        }
    }
    if (metrics.lastReadingTime) {
        out.family("velt_last_reading_timestamp_seconds", "gauge", "When the latest reading was taken, Unix time.");
        // Dividing by 1000.0 keeps the milliseconds as a fraction: 12345 ms becomes 12.345 s.
        out.sample("velt_last_reading_timestamp_seconds", metrics.lastReadingTime->toMSecsSinceEpoch() / 1000.0);
    }
    out.family("velt_archive_backlog_rows", "gauge", "Rows the central archive still waits for from this station.");
    out.sample("velt_archive_backlog_rows", static_cast<double>(metrics.backlogRows));
    // With no alarms watched, the family is left out entirely rather than written empty.
    if (!metrics.alarms.isEmpty()) {
        out.family("velt_alarm_active", "gauge", "1 while the quantity's alarm is raised.");
        // One sample per quantity in the map's key order: 1 while raised, 0 otherwise.
        for (auto it = metrics.alarms.constBegin(); it != metrics.alarms.constEnd(); ++it)
            out.sample("velt_alarm_active", it.value() ? 1 : 0, ",quantity=\"" + labelValue(it.key()) + '"');
    }
    // These counts start from zero with the process, which Prometheus reads as a counter reset.
    out.family("velt_readings_total", "counter", "Readings taken since the start.");
    out.sample("velt_readings_total", static_cast<double>(metrics.readings));
    out.family("velt_missed_readings_total", "counter", "Readings the meter missed since the start.");
    out.sample("velt_missed_readings_total", static_cast<double>(metrics.missedReadings));
    return out.text();
}

}  // namespace velt
