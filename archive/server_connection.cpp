#include "archive/server_connection.h"

#include "archive/archive_connection.h"
#include "archive/archive_schema.h"
#include "archive/server_problem.h"
#include "archive/sql_dialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace velt {

namespace {

// The server's version as PostgreSQL numbers it (150018 for 15.18), or 0.
int serverVersion(QSqlDatabase &database)
{
    QSqlQuery query(database);
    return query.exec(QStringLiteral("SHOW server_version_num")) && query.next() ? query.value(0).toInt() : 0;
}

// The rows are partitioned by month with a key over the partitions, which
// came with 11.
constexpr int kOldestServer = 110000;

// A connection to the server, or an empty name with the reason.
QString connectServer(const ServerAddress &address, QString *error)
{
    const QString name = NewConnectionName();
    const auto refuse = [&name, error](const QString &reason) {
        if (error)
            *error = reason;
        QSqlDatabase::removeDatabase(name);
        return QString();
    };
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!database.isValid()) {
            database = QSqlDatabase();
            return refuse(QStringLiteral("нет драйвера PostgreSQL для Qt (пакет libqt6sql6-psql)"));
        }
        ApplyServerAddress(database, address);
        if (!database.open()) {
            const QString words = SqlErrorWords(database.lastError());
            database = QSqlDatabase();
            return refuse(ExplainServerError(words));
        }
        if (const int version = serverVersion(database); version > 0 && version < kOldestServer) {
            database.close();
            database = QSqlDatabase();
            return refuse(QStringLiteral("сервер PostgreSQL версии %1.%2 слишком стар: архиву нужна 11 или новее")
                              .arg(version / 10000)
                              .arg(version / 100 % 100));
        }
    }
    return name;
}

// Closes and forgets a connection that will not be used.
QString dropped(const QString &name)
{
    {
        QSqlDatabase database = QSqlDatabase::database(name, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return {};
}

}  // namespace

QString OpenServerConnection(const ServerAddress &address, QString *error, bool *created)
{
    // Of several servers a station writes into the one that takes writes.
    const QString name = connectServer(
        address.several() && address.targetSessionAttrs.isEmpty() ? address.choosing(QStringLiteral("read-write")) : address,
        error);
    if (name.isEmpty())
        return {};
    QSqlDatabase database = QSqlDatabase::database(name, false);
    QString reason;
    int versionBefore = -1;
    if ((versionBefore = ReadSchemaVersion(database, &reason)) < 0 || !PrepareArchiveSchema(database, &reason)) {
        if (error)
            *error = ExplainServerError(reason.simplified());
        database = QSqlDatabase();
        return dropped(name);
    }
    if (created)
        *created = versionBefore == 0;
    return name;
}

namespace {

// A connection to an archive of this program's schema, which it neither
// makes nor changes; only reading with readOnly, whatever the role may do.
QString openCurrentArchive(const ServerAddress &address, QString *error, bool readOnly)
{
    const QString name = connectServer(address, error);
    if (name.isEmpty())
        return {};
    QSqlDatabase database = QSqlDatabase::database(name, false);
    QString reason;
    const int version = ReadSchemaVersion(database, &reason);
    if (version < 0) {
        if (error)
            *error = ExplainServerError(reason.simplified());
        database = QSqlDatabase();
        return dropped(name);
    }
    if (version != kArchiveSchemaVersion) {
        if (error)
            *error = version == 0 ? QStringLiteral("в базе нет архива: ни одна станция ещё не отправляла в неё записи")
                     : version > kArchiveSchemaVersion
                         ? QStringLiteral("архив записан более новой версией программы (схема %1)").arg(version)
                         : QStringLiteral("архив старой версии (схема %1 из %2): его обновит первая станция "
                                          "этой версии, которая к нему подключится")
                               .arg(version)
                               .arg(kArchiveSchemaVersion);
        database = QSqlDatabase();
        return dropped(name);
    }
    if (readOnly) {
        // Without the JIT compiler: a reader's queries are lookups by index,
        // but over a plant's hundred million rows the planner's estimates
        // pass jit_above_cost, and the overview spent 60 ms compiling a
        // query that runs in a few.
        QSqlQuery query(database);
        if (!query.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"))
            || !query.exec(QStringLiteral("SET jit = off"))) {
            if (error)
                *error = SqlErrorWords(query.lastError());
            query = QSqlQuery();
            database = QSqlDatabase();
            return dropped(name);
        }
    }
    return name;
}

}  // namespace

QString OpenServerConnectionForReading(const ServerAddress &address, QString *error)
{
    return openCurrentArchive(address, error, true);
}

QString OpenServerConnectionForSessions(const ServerAddress &address, QString *error)
{
    return openCurrentArchive(address, error, false);
}

bool IsStandby(QSqlDatabase &database)
{
    QSqlQuery query(database);
    return query.exec(QStringLiteral("SELECT pg_is_in_recovery()")) && query.next() && query.value(0).toBool();
}

}  // namespace velt
