#pragma once

#include <QStringList>

namespace velt::web {

// Exit statuses of velt-web.
inline constexpr int kOk = 0;
inline constexpr int kUsage = 2;
inline constexpr int kUsersFile = 3;   // the users file cannot be read or written
inline constexpr int kCannotServe = 4;  // no archive, no address to listen on, no TLS files

// Where the service keeps its users unless --users names another file.
inline const QString kDefaultUsersFile = QStringLiteral("/etc/velt-web/users");

// velt-web's command line: serves the dashboard until stopped, or adds or
// removes a user. Returns the exit status (a server's only once it ends).
int Run(const QStringList &arguments);

}  // namespace velt::web
