#pragma once

#include "publish/mqtt_address.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

struct mosquitto;
struct mosquitto_message;

namespace velt {

struct MqttOptions {
    MqttAddress address;
    QString password;  // from VELT_MQTT_PASSWORD or the settings, never the command line
    QString caFile;    // mqtts: the authority the broker's certificate is checked against
    QString station;
    QString discoveryPrefix = QStringLiteral("homeassistant");  // empty: no discovery
    QString meterModel;
};

// Readings to an MQTT broker with libmosquitto, on the library's own thread:
// a broker that is down or goes away never holds up the caller. The station's
// status is "online" (retained) while connected and "offline" by the last
// will or a clean end; after a reconnection the status and the latest
// reading go out again, not what was missed.
class MqttPublisher {
public:
    // notice: "… недоступен: …" once when the broker cannot be reached, and
    // "… снова доступен" once when it is back; an empty text on the first
    // connection. From the library's thread.
    using Notice = std::function<void(const QString &text, bool reachable)>;

    MqttPublisher(MqttOptions options, Notice notice);
    ~MqttPublisher();  // "offline", then disconnects
    MqttPublisher(const MqttPublisher &) = delete;
    MqttPublisher &operator=(const MqttPublisher &) = delete;

    // False, with the reason, when the library cannot be set up (a missing
    // CA file); a broker that does not answer is no failure: it is tried
    // again, at most 30 s apart.
    bool Start(QString *error);
    // Retained, QoS 1; kept as the latest for a reconnection.
    void PublishReading(const QByteArray &json);
    // QoS 1, not retained; dropped while the broker is away.
    void PublishAlarm(const QByteArray &json);
    // Home Assistant's configs name the meter's model: they are sent once
    // it is known (empty when the meter did not say), on every connection
    // and whenever Home Assistant says it is "online".
    void SetMeterModel(const QString &model);

    bool connected() const { return connected_; }
    QString address() const { return options_.address.text(); }

private:
    static void onConnect(mosquitto *client, void *self, int result);
    static void onDisconnect(mosquitto *client, void *self, int result);
    static void onMessage(mosquitto *client, void *self, const mosquitto_message *message);
    void publish(const QString &topic, const QByteArray &payload, bool retain);
    void sendDiscovery();
    void tell(bool reachable, const QString &why);
    void keepConnecting();

    MqttOptions options_;
    Notice notice_;
    mosquitto *client_ = nullptr;
    std::atomic<bool> connected_{false};
    std::atomic<bool> stopping_{false};
    std::thread starter_;  // tries the first connection while the broker is away
    std::mutex mutex_;  // latestReading_, options_.meterModel, modelKnown_, told_
    QByteArray latestReading_;
    bool modelKnown_ = false;
    int told_ = 0;  // 0 nothing known yet, -1 unreachable, 1 reachable
};

}  // namespace velt
