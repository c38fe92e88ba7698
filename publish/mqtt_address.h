#pragma once

#include <QString>

#include <optional>

namespace velt {

// Where readings are published: mqtt://[USER@]HOST[:PORT][/PREFIX], or
// mqtts:// for TLS. The password never travels in the address: it would
// show in the process list.
struct MqttAddress {
    bool tls = false;
    QString user;
    QString host;
    int port = 1883;
    QString prefix = QStringLiteral("velt");

    // "mqtt://user@host:1883/velt", without a password: for messages.
    QString text() const;
};

std::optional<MqttAddress> ParseMqttAddress(const QString &text, QString *error);

// A station's name as a topic level and in Home Assistant's ids, one name to
// one level: letters, digits, "_" and "-" as they are; any other name
// transliterated, what is left of it as "_", and 6 hex digits of its SHA-1
// ("печь-2" → "pech-2-35ae3c").
QString TopicLevel(const QString &name);

}  // namespace velt
