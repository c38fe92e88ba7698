#include "archive/server_address.h"

#include <algorithm>

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace velt {

namespace {

const QStringList kTargetSessionAttrs = {"any", "read-write", "read-only", "primary", "standby", "prefer-standby"};

// Several servers in the authority, "db1:5433,db2,[::1]:5434", which QUrl
// does not read: each one's host and port (empty for the default). False
// for a port that is no number.
bool splitServers(const QString &servers, QStringList *hosts, QStringList *ports)
{
    for (const QString &server : servers.split(QLatin1Char(','))) {
        QString host = server;
        QString port;
        const qsizetype closing = server.lastIndexOf(QLatin1Char(']'));
        const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
        if (colon > closing) {
            host = server.left(colon);
            port = server.mid(colon + 1);
        }
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        bool numbered = port.isEmpty();
        if (!port.isEmpty())
            port.toInt(&numbered);
        if (!numbered)
            return false;
        *hosts << QUrl::fromPercentEncoding(host.toUtf8());
        *ports << port;
    }
    return true;
}

bool portsInRange(const QString &ports, qsizetype hosts)
{
    const QStringList each = ports.split(QLatin1Char(','));
    if (each.size() != 1 && each.size() != hosts)
        return false;
    for (const QString &port : each) {
        if (port.isEmpty())
            continue;
        bool ok = false;
        const int number = port.toInt(&ok);
        if (!ok || number <= 0 || number > 65535)
            return false;
    }
    return true;
}

QString withoutTrailingSlashes(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// Whether every one of the hosts can stand in a URL's authority as it is
// written: names and addresses (letters, digits, dots, hyphens,
// underscores, the colons of IPv6) and the commas between them. A socket
// folder, or a host given in the query with anything else in it, goes into
// the query, encoded.
bool hostsFitTheAuthority(const QString &hosts)
{
    return std::all_of(hosts.begin(), hosts.end(), [](QChar c) {
        return (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == QLatin1Char('.') || c == QLatin1Char('-')
               || c == QLatin1Char('_') || c == QLatin1Char(':') || c == QLatin1Char(',');
    });
}

// One text for several servers: the hosts in the authority with their
// ports, or, when one of them cannot stand there (a socket folder), both
// lists in the query.
QString severalServersText(const ServerAddress &address, bool withUser, const QString &hosts, const QString &ports,
                           const QString &attrs)
{
    const bool sockets = !hostsFitTheAuthority(hosts);
    QString text = QStringLiteral("postgresql://");
    if (withUser && !address.user.isEmpty())
        text += QString::fromUtf8(QUrl::toPercentEncoding(address.user)) + QLatin1Char('@');
    QUrlQuery query;
    if (sockets) {
        query.addQueryItem(QStringLiteral("host"), hosts);
        if (!ports.isEmpty())
            query.addQueryItem(QStringLiteral("port"), ports);
    } else {
        const QStringList names = hosts.split(QLatin1Char(','));
        const QStringList numbers = ports.split(QLatin1Char(','));
        QStringList servers;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString port = numbers.size() == names.size() ? numbers[i] : numbers.value(0);
            const QString name = names[i].contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(names[i]) : names[i];
            servers << (port.isEmpty() ? name : name + QLatin1Char(':') + port);
        }
        text += servers.join(QLatin1Char(','));
    }
    if (!withUser && !address.user.isEmpty())
        query.addQueryItem(QStringLiteral("user"), address.user);
    if (!attrs.isEmpty())
        query.addQueryItem(QStringLiteral("target_session_attrs"), attrs);
    text += QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(address.database));
    if (!query.isEmpty())
        text += QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
    return text;
}

}  // namespace

bool IsServerAddress(const QString &text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
           || text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::optional<ServerAddress> ParseServerAddress(const QString &text, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (!IsServerAddress(text))
        return fail(QStringLiteral("адрес сервера начинается с postgresql://"));
    // Several servers in the authority are taken apart here, and QUrl reads
    // the rest with the first of them.
    static const QRegularExpression parts(QStringLiteral("^([a-z]+://)(?:([^@/?#]*)@)?([^/?#]*)(.*)$"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = parts.match(text);
    QStringList hosts, ports;
    QString readable = text;
    if (match.hasMatch() && match.captured(3).contains(QLatin1Char(','))) {
        if (!splitServers(match.captured(3), &hosts, &ports))
            return fail(QStringLiteral("неверный порт в адресе сервера архива"));
        readable = match.captured(1) + (match.hasCaptured(2) ? match.captured(2) + QLatin1Char('@') : QString())
                   + QStringLiteral("placeholder") + match.captured(4);
    }
    const QUrl url(readable, QUrl::StrictMode);
    if (!url.isValid())
        return fail(QStringLiteral("адрес сервера архива записан с ошибкой"));
    ServerAddress address;
    address.user = url.userName(QUrl::FullyDecoded);
    address.password = url.password(QUrl::FullyDecoded);
    address.host = url.host(QUrl::FullyDecoded);
    address.port = url.port(-1);
    if (!hosts.isEmpty()) {
        address.host = hosts.join(QLatin1Char(','));
        address.port = -1;
        address.ports = ports.join(QLatin1Char(','));
        if (address.ports == QString(hosts.size() - 1, QLatin1Char(',')))
            address.ports.clear();  // the default port for every one
    }
    address.database = url.path(QUrl::FullyDecoded).mid(1);
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host")) {
            address.host = value;
        } else if (key == QLatin1String("port")) {
            if (value.contains(QLatin1Char(','))) {
                address.ports = value;
                address.port = -1;
            } else {
                bool ok = false;
                address.port = value.toInt(&ok);
                if (!ok)
                    return fail(QStringLiteral("неверный порт в адресе сервера архива"));
                address.ports.clear();
            }
        } else if (key == QLatin1String("user")) {
            address.user = value;
        } else if (key == QLatin1String("dbname")) {
            address.database = value;
        } else if (key == QLatin1String("target_session_attrs")) {
            if (!kTargetSessionAttrs.contains(value))
                return fail(QStringLiteral("target_session_attrs: одно из %1, а не «%2»")
                                .arg(kTargetSessionAttrs.join(QLatin1String(", ")), value.left(40)));
            address.targetSessionAttrs = value;
        } else {
            return fail(QStringLiteral("параметр адреса «%1» не поддерживается").arg(key.left(40)));
        }
    }
    if (address.database.isEmpty() || address.database.contains(QLatin1Char('/')))
        return fail(QStringLiteral("в адресе сервера архива не указана база данных"));
    if (address.port == 0 || address.port > 65535)
        return fail(QStringLiteral("неверный порт в адресе сервера архива"));
    if (!address.ports.isEmpty() && !portsInRange(address.ports, address.host.split(QLatin1Char(',')).size()))
        return fail(QStringLiteral("в адресе сервера архива портов должно быть столько же, сколько серверов, или один"));
    if (address.host.split(QLatin1Char(',')).contains(QString()) && address.several())
        return fail(QStringLiteral("в списке серверов архива пустое имя"));
    return address;
}

ServerAddress ServerAddress::choosing(const QString &attrs) const
{
    ServerAddress chosen = *this;
    chosen.targetSessionAttrs = attrs;
    return chosen;
}

QString ServerAddress::key() const
{
    // One server, one text: a socket folder without its trailing slash, and
    // the port libpq would use spelled out. Which of several servers a
    // connection takes is no part of it.
    ServerAddress canonical = *this;
    canonical.password.clear();
    canonical.targetSessionAttrs.clear();
    if (several()) {
        QStringList hosts = host.split(QLatin1Char(','));
        for (QString &each : hosts)
            each = withoutTrailingSlashes(each);
        QStringList numbers = ports.isEmpty() ? QStringList(QString::number(port > 0 ? port : kDefaultPort))
                                              : ports.split(QLatin1Char(','));
        if (numbers.size() == 1)
            numbers = QStringList(QString::number(numbers[0].isEmpty() ? kDefaultPort : numbers[0].toInt()));
        QStringList spelled;
        for (qsizetype i = 0; i < hosts.size(); ++i) {
            const QString number = numbers.size() == hosts.size() ? numbers[i] : numbers[0];
            spelled << (number.isEmpty() ? QString::number(kDefaultPort) : number);
        }
        return severalServersText(canonical, hostsFitTheAuthority(hosts.join(QLatin1Char(','))),
                                  hosts.join(QLatin1Char(',')), spelled.join(QLatin1Char(',')), {});
    }
    canonical.host = withoutTrailingSlashes(canonical.host);
    if (canonical.port <= 0)
        canonical.port = kDefaultPort;
    if (!canonical.host.startsWith(QLatin1Char('/')))
        return canonical.display();
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setPath(QLatin1Char('/') + canonical.database);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("host"), canonical.host);
    query.addQueryItem(QStringLiteral("port"), QString::number(canonical.port));
    if (!canonical.user.isEmpty())
        query.addQueryItem(QStringLiteral("user"), canonical.user);
    url.setQuery(query);
    return QStringLiteral("postgresql://") + url.toString(QUrl::FullyEncoded).mid(int(sizeof "postgresql:") - 1);
}

QString ServerAddress::display() const
{
    if (several())
        return severalServersText(*this, true, host, ports, targetSessionAttrs);
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    if (!user.isEmpty())
        url.setUserName(user);
    const bool socket = host.startsWith(QLatin1Char('/'));
    // QUrl writes an authority only for a host; a socket folder goes into the
    // query as libpq reads it.
    url.setHost(socket ? QString() : host);
    if (port > 0)
        url.setPort(port);
    url.setPath(QLatin1Char('/') + database);
    QUrlQuery query;
    if (socket)
        query.addQueryItem(QStringLiteral("host"), host);
    if (!targetSessionAttrs.isEmpty())
        query.addQueryItem(QStringLiteral("target_session_attrs"), targetSessionAttrs);
    if (!query.isEmpty())
        url.setQuery(query);
    QString text = url.toString(QUrl::FullyEncoded);
    // postgresql:/db for a URL with neither user nor host: libpq wants the
    // empty authority.
    if (!text.startsWith(QLatin1String("postgresql://")))
        text.replace(0, int(sizeof "postgresql:") - 1, QStringLiteral("postgresql://"));
    return text;
}

void ApplyServerAddress(QSqlDatabase &database, const ServerAddress &address)
{
    database.setHostName(address.host);
    if (address.port > 0)
        database.setPort(address.port);
    database.setDatabaseName(address.database);
    database.setUserName(address.user);
    database.setPassword(address.password);
    // A server that went away is noticed within seconds, not after the
    // system's TCP timeouts of many minutes.
    QString options = QStringLiteral("connect_timeout=5;keepalives_idle=10;keepalives_interval=5;"
                                     "keepalives_count=3;application_name=velt");
    // The ports and the choice go to libpq as they are: Qt's driver knows
    // a single port only. Both are digits, commas and libpq's own words.
    if (!address.ports.isEmpty())
        options += QStringLiteral(";port=") + address.ports;
    if (!address.targetSessionAttrs.isEmpty())
        options += QStringLiteral(";target_session_attrs=") + address.targetSessionAttrs;
    database.setConnectOptions(options);
}

}  // namespace velt
