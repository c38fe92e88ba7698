#pragma once

#include "archive/server_address.h"

#include <QString>

class QSqlDatabase;

namespace velt {

// The central archive's server: a connection to it, with the same schema
// as the stations' files. Both give the Qt SQL connection they made, by its
// name, for an ArchiveConnection to take over; empty, with the reason in
// words a user can act on, when there is none.

// For the stations, which send into it: created when the server has no
// archive's tables yet (created then says so), brought up to date when it
// is of an older version.
QString OpenServerConnection(const ServerAddress &address, QString *error, bool *created = nullptr);

// For a reader that never writes (the dashboard, the archive window's
// browse, under a role that may only SELECT): nothing is created or
// migrated, an archive of another schema version is refused with the
// reason, and the connection only reads whatever the role may do.
QString OpenServerConnectionForReading(const ServerAddress &address, QString *error);

// For velt-web's sessions: checked like a reader's, but the connection may
// write; its role decides what (the sessions' table alone).
QString OpenServerConnectionForSessions(const ServerAddress &address, QString *error);

// Whether the connection is to a standby, a streaming replica that only
// reads.
bool IsStandby(QSqlDatabase &database);

}  // namespace velt
