#pragma once

#include <QString>

class QSqlDatabase;

#include <optional>

namespace velt {

// A central archive on a PostgreSQL server, written the way libpq writes a
// connection URI: postgresql://[USER[:PASSWORD]@][HOST][:PORT]/DB[?host=/socket/dir].
struct ServerAddress {
    QString user;
    QString password;
    QString host;  // a name, an address, or a Unix socket folder (starts with '/')
    int port = -1;
    QString database;

    // The address as it may be printed, logged or shown: without the password.
    QString display() const;
    // The one text that names this server and database, however the address
    // was written: what a run records as its destination.
    QString key() const;

    static constexpr int kDefaultPort = 5432;
};

// True when text names a server rather than an archive file.
bool IsServerAddress(const QString &text);

// The address, or nothing with the reason in error. The password never
// appears in the reason.
std::optional<ServerAddress> ParseServerAddress(const QString &text, QString *error);

// The address as the connection's settings of a Qt PostgreSQL database, with
// the timeouts that notice a vanished server within seconds.
void ApplyServerAddress(QSqlDatabase &database, const ServerAddress &address);

}  // namespace velt
