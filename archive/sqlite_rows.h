#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

struct sqlite3;

namespace velt {

// Reading many rows of a station's SQLite archive through the connection
// Qt's driver already holds, with SQLite's own stepping: a run of tens of
// thousands of rows is read without a QVariant a cell.

// The driver's connection, or nullptr when the database is not SQLite or
// the driver does not give it.
sqlite3 *SqliteHandleOf(const QSqlDatabase &database);

// One stepped row: its columns by number.
class SqliteRow {
public:
    explicit SqliteRow(void *statement) : statement_(statement) {}
    bool isNull(int column) const;
    long long integer(int column) const;
    // Text as Latin-1 (stamps, numbers) or as UTF-8 (labels).
    QString latin1(int column) const;
    // The column's bytes where SQLite keeps them, until the next row.
    QLatin1String latin1View(int column) const;
    QString text(int column) const;
    QByteArray bytes(int column) const;

private:
    void *statement_;
};

// statement run with the integers bound to its ?s in order, each row handed
// to take. False, with SQLite's words in error, when it could not be
// prepared or a row could not be read (a damaged page).
bool StepRows(sqlite3 *connection, const char *statement, std::initializer_list<long long> values,
              const std::function<void(const SqliteRow &)> &take, QString *error);

}  // namespace velt
