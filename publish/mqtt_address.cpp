/*
 * Turns a broker address string into an MqttAddress and back, and turns a station name into one
 * MQTT topic level. ParseMqttAddress checks the scheme, refuses a password in the text, requires a
 * host, picks the port by scheme and trims the path into a topic prefix. text() prints the same
 * form, without any password. TopicLevel returns a plain ASCII name unchanged. Any other name is
 * transliterated and gets a short hash of the original appended.
 */
#include "publish/mqtt_address.h"

#include <QRegularExpression>

#include <QHash>

#include <QCryptographicHash>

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
    // The reason is written only when the caller passed somewhere to put it. The lambda returns
    // nullopt, so each check below ends in a single return.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // StrictMode makes malformed input invalid instead of silently repaired. Surrounding spaces
    // are dropped first.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")))
        return fail(QStringLiteral("адрес брокера MQTT должен иметь вид mqtt://[ПОЛЬЗОВАТЕЛЬ@]УЗЕЛ[:ПОРТ][/ПРЕФИКС] "
                                   "или mqtts://…: %1").arg(text));
    // A password is refused even when the rest of the address is valid.
    if (!url.password().isEmpty())
        return fail(QStringLiteral("пароль брокера MQTT не пишется в адресе (он виден в списке процессов): "
                                   "задайте его в VELT_MQTT_PASSWORD или в настройках"));
    if (url.host().isEmpty())
        return fail(QStringLiteral("в адресе брокера MQTT нет узла: %1").arg(text));
    MqttAddress address;
    address.tls = scheme == QLatin1String("mqtts");
    address.user = url.userName();
    address.host = url.host();
    // With no port in the text, mqtts gets 8883 and mqtt gets 1883.
    address.port = url.port(address.tls ? 8883 : 1883);
    QString prefix = url.path();
    // Slashes are stripped at both ends only: "/plant/line1/" becomes "plant/line1", so a prefix
    // may span several levels.
    while (prefix.startsWith(QLatin1Char('/')))
        prefix.remove(0, 1);
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    // "+" and "#" are MQTT wildcards, which a published topic may not contain.
    if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')))
        return fail(QStringLiteral("префикс тем MQTT не может содержать «+» и «#»: %1").arg(prefix));
    // An empty path leaves the struct's default prefix in place.
    if (!prefix.isEmpty())
        address.prefix = prefix;
    return address;
}

QString TopicLevel(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // An empty name gets a fixed level with no hash appended.
    if (name.isEmpty())
        return QStringLiteral("station");
    if (plain.match(name).hasMatch())
        return name;
    // Russian letters as Latin ones, anything else that a topic level or a
    // Home Assistant id cannot hold as "_"; the name's own hash keeps two
    // names that read alike apart ("a b", "a/b", "a_b").
    static const QHash<QChar, QString> latin = {
        {u'а', "a"},  {u'б', "b"},  {u'в', "v"},  {u'г', "g"},   {u'д', "d"},  {u'е', "e"},  {u'ё', "e"},
        {u'ж', "zh"}, {u'з', "z"},  {u'и', "i"},  {u'й', "i"},   {u'к', "k"},  {u'л', "l"},  {u'м', "m"},
        {u'н', "n"},  {u'о', "o"},  {u'п', "p"},  {u'р', "r"},   {u'с', "s"},  {u'т', "t"},  {u'у', "u"},
        {u'ф', "f"},  {u'х', "kh"}, {u'ц', "ts"}, {u'ч', "ch"},  {u'ш', "sh"}, {u'щ', "shch"}, {u'ъ', ""},
        {u'ы', "y"},  {u'ь', ""},   {u'э', "e"},  {u'ю', "iu"},  {u'я', "ia"}};
    QString level;
    // Each letter is looked up in lower case, and a capital is restored on the first output
    // letter: "Щ" gives "Shch". The hard and soft signs map to "", so they add nothing.
    for (const QChar ch : name) {
        if (const auto found = latin.constFind(ch.toLower()); found != latin.constEnd()) {
            QString letters = *found;
            if (ch.isUpper() && !letters.isEmpty())
                letters[0] = letters[0].toUpper();
            level += letters;
        } else if (ch.unicode() < 128 && (ch.isLetterOrNumber() || ch == QLatin1Char('-') || ch == QLatin1Char('_'))) {
            level += ch;
        } else {
            level += QLatin1Char('_');
        }
    }
    // The hash is taken over the untouched UTF-8 name, so it tells apart names that collapse to
    // the same level. Six hex digits are the first three bytes of the SHA-1.
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(6);
    return level + QLatin1Char('-') + QString::fromLatin1(hash);
}

}  // namespace velt
