#pragma once

#include "publish/alarm_tracker.h"
#include "publish/station_publisher.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

#include <optional>

namespace velt::cli {

// velt-cli's options for publishing a monitor's readings: --mqtt, --mqtt-ca,
// --ha-prefix, --metrics, --on-alarm, --alarm-delay, --alarm-margin and
// --limit.
class PublishingCommandLine {
public:
    PublishingCommandLine();
    QList<QCommandLineOption> options() const;

    // Whether any of them was given (they go with monitor only).
    bool given(const QCommandLineParser &parser) const;
    // What they ask for; nothing, with a usage error, when one is malformed.
    // The broker's password comes from VELT_MQTT_PASSWORD.
    std::optional<PublishingOptions> read(const QCommandLineParser &parser, QList<AlarmLimit> *limits,
                                          QString *error) const;

private:
    QCommandLineOption mqtt_, mqttCa_, haPrefix_, metrics_, onAlarm_, alarmDelay_, alarmMargin_, limit_;
};

// "ta=MIN:MAX", either bound may be left out: "rh=:80", "tg=10:".
std::optional<AlarmLimit> ParseLimitOption(const QString &text, QString *error);

}  // namespace velt::cli
