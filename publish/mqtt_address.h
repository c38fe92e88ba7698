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

// A name as it may stand in a topic level: no "/", "+" or "#", no blanks.
QString TopicLevel(const QString &name);

}  // namespace velt
