#pragma once

#include <QString>

class QSqlDatabase;

#include <optional>

namespace velt {

// A central archive on a PostgreSQL server, written the way libpq writes a
// connection URI: postgresql://[USER[:PASSWORD]@][HOST][:PORT]/DB[?host=/socket/dir].
// Several servers, a primary and its standbys, are written as libpq takes
// them: postgresql://USER@HOST1:PORT1,HOST2:PORT2/DB, or host=/a,/b and
// port=5432,5433 in the query; target_session_attrs says which to take.
struct ServerAddress {
    QString user;
    QString password;
    // A name, an address, or a Unix socket folder (starts with '/'); for
    // several servers, all of them, separated by commas.
    QString host;
    int port = -1;
    // For several servers, their ports separated by commas (one for all,
    // or one for each, empty for the default); then port is -1.
    QString ports;
    QString database;
    // libpq's choice among several servers: any, read-write, read-only,
    // primary, standby or prefer-standby; empty for libpq's own (any).
    QString targetSessionAttrs;

    // The same servers with another choice among them.
    ServerAddress choosing(const QString &attrs) const;
    // More than one server named.
    bool several() const { return host.contains(QLatin1Char(',')); }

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
