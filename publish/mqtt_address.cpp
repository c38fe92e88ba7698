#include "publish/mqtt_address.h"

#include <QUrl>

namespace velt {

QString MqttAddress::text() const
{
    return QStringLiteral("%1://%2%3:%4/%5")
        .arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), user.isEmpty() ? QString() : user + QLatin1Char('@'),
             host)
        .arg(port)
        .arg(prefix);
}

std::optional<MqttAddress> ParseMqttAddress(const QString &text, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")))
        return fail(QStringLiteral("адрес брокера MQTT должен иметь вид mqtt://[ПОЛЬЗОВАТЕЛЬ@]УЗЕЛ[:ПОРТ][/ПРЕФИКС] "
                                   "или mqtts://…: %1").arg(text));
    if (!url.password().isEmpty())
        return fail(QStringLiteral("пароль брокера MQTT не пишется в адресе (он виден в списке процессов): "
                                   "задайте его в VELT_MQTT_PASSWORD или в настройках"));
    if (url.host().isEmpty())
        return fail(QStringLiteral("в адресе брокера MQTT нет узла: %1").arg(text));
    MqttAddress address;
    address.tls = scheme == QLatin1String("mqtts");
    address.user = url.userName();
    address.host = url.host();
    address.port = url.port(address.tls ? 8883 : 1883);
    QString prefix = url.path();
    while (prefix.startsWith(QLatin1Char('/')))
        prefix.remove(0, 1);
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')))
        return fail(QStringLiteral("префикс тем MQTT не может содержать «+» и «#»: %1").arg(prefix));
    if (!prefix.isEmpty())
        address.prefix = prefix;
    return address;
}

QString TopicLevel(const QString &name)
{
    QString level = name.trimmed();
    for (QChar &ch : level)
        if (ch == QLatin1Char('/') || ch == QLatin1Char('+') || ch == QLatin1Char('#') || ch.isSpace())
            ch = QLatin1Char('_');
    return level.isEmpty() ? QStringLiteral("station") : level;
}

}  // namespace velt
