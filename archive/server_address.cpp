#include "archive/server_address.h"

#include <QSqlDatabase>
#include <QUrl>
#include <QUrlQuery>

namespace velt {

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
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return fail(QStringLiteral("адрес сервера архива записан с ошибкой"));
    ServerAddress address;
    address.user = url.userName(QUrl::FullyDecoded);
    address.password = url.password(QUrl::FullyDecoded);
    address.host = url.host(QUrl::FullyDecoded);
    address.port = url.port(-1);
    address.database = url.path(QUrl::FullyDecoded).mid(1);
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host"))
            address.host = value;
        else if (key == QLatin1String("port"))
            address.port = value.toInt();
        else if (key == QLatin1String("user"))
            address.user = value;
        else if (key == QLatin1String("dbname"))
            address.database = value;
        else
            return fail(QStringLiteral("параметр адреса «%1» не поддерживается").arg(key));
    }
    if (address.database.isEmpty() || address.database.contains(QLatin1Char('/')))
        return fail(QStringLiteral("в адресе сервера архива не указана база данных"));
    if (address.port == 0 || address.port > 65535)
        return fail(QStringLiteral("неверный порт в адресе сервера архива"));
    return address;
}

QString ServerAddress::key() const
{
    // One server, one text: a socket folder without its trailing slash, and
    // the port libpq would use spelled out.
    ServerAddress canonical = *this;
    canonical.password.clear();
    while (canonical.host.size() > 1 && canonical.host.endsWith(QLatin1Char('/')))
        canonical.host.chop(1);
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
    if (socket) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("host"), host);
        url.setQuery(query);
    }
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
    database.setConnectOptions(QStringLiteral("connect_timeout=5;keepalives_idle=10;keepalives_interval=5;"
                                              "keepalives_count=3;application_name=velt"));
}

}  // namespace velt
