#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <initializer_list>

struct pg_conn;
struct pg_result;

namespace velt {

// Reading many rows from PostgreSQL on the connection Qt's driver holds,
// each value taken where libpq keeps it: a page of five thousand rows
// through QSqlQuery costs a QVariant a value, several times the server's
// own time.

// libpq's connection behind a QPSQL database; null for another driver.
pg_conn *PostgresHandleOf(const QSqlDatabase &database);

// One row of a result, read in place (the text format).
class PostgresRow {
public:
    PostgresRow(const pg_result *result, int row) : result_(result), row_(row) {}
    bool isNull(int column) const;
    long long integer(int column) const;
    // The text where libpq keeps it, until the result is cleared.
    QLatin1String latin1View(int column) const;
    QString text(int column) const;
    // A bytea column's bytes.
    QByteArray bytes(int column) const;

private:
    const pg_result *result_;
    int row_;
};

// statement ($1, $2, … for the integers in values, in order) run, each
// row of its result handed to take. False, with the server's or the
// library's words in error, when it failed.
bool PostgresRows(pg_conn *connection, const char *statement, std::initializer_list<long long> values,
                  const std::function<void(const PostgresRow &)> &take, QString *error);

}  // namespace velt
