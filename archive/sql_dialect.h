#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace velt {

// Where SQLite (the station's own archive) and PostgreSQL (the central
// archive) speak differently. Everything else, from the schema's steps to
// the queries, is one text for both.
enum class SqlDialect { SQLite, PostgreSQL };

SqlDialect DialectOf(const QSqlDatabase &db);

// A statement with the dialect's words put in for the placeholders
// {ID} (a generated 64-bit key), {BLOB}, {REAL}, {NO_ROWID} (a table
// stored by its primary key) and {STAMP} (a UTC stamp as text, compared
// byte by byte).
QString InDialect(SqlDialect dialect, const char *statement);

// The schema version the archive says it has: 0 for an empty one, -1 on
// failure.
int ReadSchemaVersion(QSqlDatabase &db, QString *error);
bool WriteSchemaVersion(QSqlDatabase &db, int version, QString *error);

// Inside a transaction: holds off every other connection that is about to
// create or migrate the schema until this one commits (several stations
// meeting a new central archive at once). SQLite needs nothing: its first
// write takes the whole file.
bool LockSchemaChanges(QSqlDatabase &db, QString *error);

}  // namespace velt
