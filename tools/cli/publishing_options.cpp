/*
 * Reads the monitor's publishing options into PublishingOptions and a list of AlarmLimit.
 * PublishingCommandLine owns the QCommandLineOption objects, hands them out through options(), and
 * checks their values in read() once a parser has run. Numbers go through numberOf, which also
 * accepts a comma decimal separator. Every check that fails writes its text through the error
 * pointer when one is given and returns nullopt.
 */
#include "tools/cli/publishing_options.h"

#include "tools/cli/messages.h"

#include "measure/alarm.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace velt::cli {

namespace {

// The comma becomes a dot before the C locale parses, so "0,5" and "0.5" both give 0.5.
// Surrounding spaces are trimmed. Empty text, infinity and NaN all give nullopt.
std::optional<double> numberOf(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed(), &ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

// Splits at the first '=' and then at the first ':' after it. For example "rh=:80" gives quantity
// "rh", no minimum and maximum 80, while "tg=10:" gives minimum 10 and no maximum.
std::optional<AlarmLimit> ParseLimitOption(const QString &text, QString *error)
{
    // The quantity must match one of these exactly after trimming, so "TA" is refused but " ta ="
    // is accepted.
    static const QStringList quantities = {"ta", "rh", "tg", "thc"};
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    const QString quantity = text.left(equals).trimmed();
    const QString bounds = equals < 0 ? QString() : text.mid(equals + 1);
    const qsizetype colon = bounds.indexOf(QLatin1Char(':'));
    const auto fail = [error, &text] {
        if (error)
            *error = Tr("--limit: ожидается ВЕЛИЧИНА=МИН:МАКС, где ВЕЛИЧИНА - ta, rh, tg или thc, а отсутствующая "
                         "граница опущена, задано «%1»")
                         .arg(text);
        return std::nullopt;
    };
    if (equals < 0 || colon < 0 || !quantities.contains(quantity))
        return fail();
    AlarmLimit limit;
    limit.quantity = quantity;
    const QString minimum = bounds.left(colon).trimmed();
    const QString maximum = bounds.mid(colon + 1).trimmed();
    // The assignment sits inside the condition: it stores the parsed bound and fails when that
    // side does not parse. An empty side leaves its bound unset.
    if (!minimum.isEmpty() && !(limit.minimum = numberOf(minimum)))
        return fail();
    if (!maximum.isEmpty() && !(limit.maximum = numberOf(maximum)))
        return fail();
    // "ta=:" gives neither bound and is refused; at least one is required.
    if (!limit.minimum && !limit.maximum)
        return fail();
    return limit;
}

// The defaults for --ha-prefix, --alarm-delay and --alarm-margin fill parser.value when these
// options are absent. So read() always has a delay and a margin to check.
PublishingCommandLine::PublishingCommandLine()
    : mqtt_("mqtt", "Publish readings to an MQTT broker.", "URL"),
      mqttCa_("mqtt-ca", "The certificate authority for mqtts://.", "FILE"),
      haPrefix_("ha-prefix", "Home Assistant's discovery prefix; empty: no discovery.", "PREFIX", "homeassistant"),
      metrics_("metrics", "Serve Prometheus metrics at HOST:PORT.", "HOST:PORT"),
      onAlarm_("on-alarm", "Start PROGRAM for every alarm raised or cleared.", "PROGRAM"),
      alarmDelay_("alarm-delay", "Seconds beyond a limit before an alarm.", "SECONDS", "0"),
      alarmMargin_("alarm-margin", "How far back inside a limit clears its alarm.", "VALUE", "0.2"),
      limit_("limit", "An alarm limit, QUANTITY=MIN:MAX.", "LIMIT")
{
}

QList<QCommandLineOption> PublishingCommandLine::options() const
{
    return {mqtt_, mqttCa_, haPrefix_, metrics_, onAlarm_, alarmDelay_, alarmMargin_, limit_};
}

// True as soon as one of the eight options appears on the command line, whatever its value.
bool PublishingCommandLine::given(const QCommandLineParser &parser) const
{
    for (const QCommandLineOption &option : options())
        if (parser.isSet(option))
            return true;
    return false;
}

std::optional<PublishingOptions> PublishingCommandLine::read(const QCommandLineParser &parser, QList<AlarmLimit> *limits,
                                                            QString *error) const
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    PublishingOptions options;
    // --mqtt given with an empty value means no broker. In that case --mqtt-ca and --ha-prefix are
    // accepted and ignored, because the else branch below applies only when --mqtt is absent.
    if (parser.isSet(mqtt_) && !parser.value(mqtt_).isEmpty()) {
        QString why;
        const std::optional<MqttAddress> address = ParseMqttAddress(parser.value(mqtt_), &why);
        if (!address)
            return fail(QStringLiteral("--mqtt: %1").arg(why));
        MqttOptions mqtt;
        mqtt.address = *address;
        // The password is taken only from the environment, never from the arguments; it is empty
        // when the variable is unset.
        mqtt.password = qEnvironmentVariable("VELT_MQTT_PASSWORD");
        mqtt.caFile = parser.value(mqttCa_);
        // The CA file is checked now, so an unreadable path is a usage error before any connection
        // is tried.
        if (!mqtt.caFile.isEmpty() && !QFileInfo(mqtt.caFile).isReadable())
            return fail(Tr("--mqtt-ca: не удаётся прочитать «%1»").arg(mqtt.caFile));
        mqtt.discoveryPrefix = parser.value(haPrefix_);
        options.mqtt = mqtt;
    } else if (!parser.isSet(mqtt_) && (parser.isSet(mqttCa_) || parser.isSet(haPrefix_))) {
        // An empty --mqtt (the station's settings with no broker) is none.
        return fail(Tr("--mqtt-ca и --ha-prefix задаются вместе с --mqtt"));
    }
    if (parser.isSet(metrics_)) {
        QString why;
        const std::optional<MetricsAddress> address = ParseMetricsAddress(parser.value(metrics_), &why);
        if (!address)
            return fail(QStringLiteral("--metrics: %1").arg(why));
        options.metrics = address;
    }
    options.onAlarm = parser.value(onAlarm_);
    // Without --alarm-delay the default "0" is read. The accepted range is 0 to 86400 seconds
    // inclusive.
    const std::optional<double> delay = numberOf(parser.value(alarmDelay_));
    if (!delay || *delay < 0 || *delay > 86400)
        return fail(Tr("--alarm-delay: ожидается число секунд от 0 до 86400, задано «%1»").arg(parser.value(alarmDelay_)));
    options.alarmDelaySeconds = *delay;
    const std::optional<double> margin = numberOf(parser.value(alarmMargin_));
    // The margin must lie between 0 and 100 inclusive; without the option, the default 0.2 is
    // used.
    if (!margin || *margin < 0 || *margin > 100)
        return fail(Tr("--alarm-margin: ожидается число от 0 до 100, задано «%1»").arg(parser.value(alarmMargin_)));
    options.alarmMargin = *margin;
    // Each --limit is parsed in the order given and stops at the first malformed one. limits must
    // not be null, and limits appended before a failure stay in the caller's list.
    for (const QString &text : parser.values(limit_)) {
        QString why;
        const std::optional<AlarmLimit> limit = ParseLimitOption(text, &why);
        if (!limit)
            return fail(why);
        limits->append(*limit);
    }
    return options;
}

}  // namespace velt::cli
