/*
 * Builds an ArchiveStore from one of four openers. Each hands back a named Qt SQL connection, or
 * an empty name with the reason, in which case no store is made. Only Open, for a station's own
 * writable file, also tidies the archive before returning it.
 */
#include "archive/archive_store.h"

#include "archive/archive_file.h"
#include "archive/server_connection.h"

#include <QSqlQuery>
#include <QTemporaryDir>

namespace velt {

// Fails the build if the store's published wait and the file layer's constant ever differ.
static_assert(ArchiveStore::kLockWaitMs == kArchiveLockWaitMs);

ArchiveStore::ArchiveStore(QString path, QString connection, std::unique_ptr<QTemporaryDir> copy)
    : path_(std::move(path)), copy_(std::move(copy)), connection_(std::move(connection))
{
}

ArchiveStore::~ArchiveStore() = default;

std::unique_ptr<ArchiveStore> ArchiveStore::Open(const QString &path, QString *error, QString *notice)
{
    const QString connection = OpenArchiveFile(path, error, notice);
    if (connection.isEmpty())
        return nullptr;
    std::unique_ptr<ArchiveStore> store(new ArchiveStore(path, connection));
    // Destinations are rewritten to one form on every writable opening, before anything is written
    // or counted through this store.
    store->marks_.CanonicaliseDestinations();
    // A run that a crash or a kill left open gets its end now; one that
    // fails to (a full disk) is tried at the next opening.
    store->writer_.CloseAbandonedRuns();
    return store;
}

std::unique_ptr<ArchiveStore> ArchiveStore::OpenForReading(const QString &path, QString *error)
{
    std::unique_ptr<QTemporaryDir> copy;
    // For an earlier version, copy receives the temporary folder of the updated copy. The store
    // keeps it in copy_, which is destroyed after connection_, so the folder outlives the
    // connection.
    const QString connection = OpenArchiveFileForReading(path, &copy, error);
    if (connection.isEmpty())
        return nullptr;
    return std::unique_ptr<ArchiveStore>(new ArchiveStore(path, connection, std::move(copy)));
}

std::unique_ptr<ArchiveStore> ArchiveStore::OpenServer(const ServerAddress &address, QString *error, bool *created)
{
    const QString connection = OpenServerConnection(address, error, created);
    if (connection.isEmpty())
        return nullptr;
    // The address's display form leaves out the password, so path() can be shown.
    return std::unique_ptr<ArchiveStore>(new ArchiveStore(address.display(), connection));
}

std::unique_ptr<ArchiveStore> ArchiveStore::OpenServerForReading(const ServerAddress &address, QString *error)
{
    const QString connection = OpenServerConnectionForReading(address, error);
    if (connection.isEmpty())
        return nullptr;
    return std::unique_ptr<ArchiveStore>(new ArchiveStore(address.display(), connection));
}

bool ArchiveStore::OnStandby()
{
    QSqlDatabase db = connection_.db();
    // A SQLite file has no standby, and the check only runs for PostgreSQL.
    return connection_.dialect() == SqlDialect::PostgreSQL && IsStandby(db);
}

void ArchiveStore::SetLockWait(int milliseconds)
{
    // busy_timeout is SQLite's own wait on a locked file; a PostgreSQL store leaves this as it is.
    if (connection_.dialect() == SqlDialect::SQLite)
        QSqlQuery(connection_.db()).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds));
}

}  // namespace velt
