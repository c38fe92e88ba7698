/*
 * Reads SQLite rows through the connection that Qt's driver holds. SqliteHandleOf takes the raw
 * connection out of a QSqlDatabase, StepRows prepares, binds and steps a statement, and each
 * SqliteRow accessor reads one column of the row the statement is on. StepRows hands the same
 * SqliteRow to the callback for every row, so what it reads holds only until the next step: the
 * QString and QByteArray results are copies, but latin1View points into SQLite's memory.
 */
#include "archive/sqlite_rows.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace velt {

namespace {

sqlite3_stmt *stmt(void *statement) { return static_cast<sqlite3_stmt *>(statement); }

}  // namespace

sqlite3 *SqliteHandleOf(const QSqlDatabase &database)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    // The handle is a QVariant holding a pointer. Only a handle whose type name is "sqlite3*" is
    // unwrapped; any other driver gets nullptr.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

bool SqliteRow::isNull(int column) const { return sqlite3_column_type(stmt(statement_), column) == SQLITE_NULL; }

long long SqliteRow::integer(int column) const { return sqlite3_column_int64(stmt(statement_), column); }

QString SqliteRow::latin1(int column) const
{
    // The text is fetched before the byte count, as SQLite requires, so the count is the length of
    // the text just converted.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt(statement_), column));
    return QString::fromLatin1(text, sqlite3_column_bytes(stmt(statement_), column));
}

QLatin1String SqliteRow::latin1View(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt(statement_), column));
    return QLatin1String(text, sqlite3_column_bytes(stmt(statement_), column));
}

QString SqliteRow::text(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt(statement_), column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt(statement_), column));
}

QByteArray SqliteRow::bytes(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt(statement_), column));
    return QByteArray(data, sqlite3_column_bytes(stmt(statement_), column));
}

bool StepRows(sqlite3 *connection, const char *statement, std::initializer_list<long long> values,
              const std::function<void(const SqliteRow &)> &take, QString *error)
{
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(connection, statement, -1, &prepared, nullptr) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(connection));
        // sqlite3_finalize accepts a null statement, so this is harmless when preparing left
        // nothing.
        sqlite3_finalize(prepared);
        return false;
    }
    int index = 0;
    // SQLite numbers its parameters from 1, hence the pre-increment.
    for (const long long value : values)
        sqlite3_bind_int64(prepared, ++index, value);
    const SqliteRow row(prepared);
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(prepared)) == SQLITE_ROW)
        take(row);
    // Only SQLITE_DONE counts as success. A failure after some rows still returns false, even
    // though take has already seen those rows.
    const bool done = status == SQLITE_DONE;
    if (!done && error)
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_finalize(prepared);
    return done;
}

}  // namespace velt
