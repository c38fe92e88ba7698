#pragma once

#include <QList>
#include <QSet>
#include <QString>

class QSqlDatabase;

namespace velt {

// The central archive's rows are partitioned by the month of their time
// (PostgreSQL's declarative partitioning on rows.utc, compared byte by
// byte): one table of a month's rows each, "rows_2026_03" holding the
// times from "2026-03" up to "2026-04", and "rows_undated" the rows
// without a time. A question that names a time range reads only its
// months, and old months go whole (retention), never row by row.

inline constexpr const char *kUndatedRows = "rows_undated";

// "2026-03" of a stamp "2026-03-14T08:00:00.000Z"; empty for a stamp in
// no other form (such a row stays with the undated ones).
QString MonthOfStamp(const QString &utc);
// "2026-04" after "2026-03", "2027-01" after "2026-12".
QString MonthAfter(const QString &month);
// "rows_2026_03"; and back, empty for a table of no month.
QString MonthTable(const QString &month);
QString MonthOfTable(const QString &table);

// The months whose tables the server holds, oldest first; false with
// the reason.
bool ListMonthTables(QSqlDatabase &db, QList<QString> *months, QString *error);

// Inside a transaction: makes the month tables of months that are not
// there yet. Stations that meet a new month at once take turns, and the
// table of a month is made once.
bool MakeMonthTables(QSqlDatabase &db, const QSet<QString> &months, QString *error);

// Inside a transaction, before rows go in: holds off retention until the
// transaction ends, and says which of the months have no table (retention
// may have removed one since it was made). Rows of those months would go
// to the undated rows.
bool HoldMonthsForRows(QSqlDatabase &db, const QSet<QString> &months, QSet<QString> *missing, QString *error);

// Inside a transaction: until it ends, no rows go in anywhere (retention
// removing months).
bool HoldRowsOut(QSqlDatabase &db, QString *error);

// The schema step that partitions an existing rows table by month, its
// rows moved over and every logger record given its time by the server's
// rule (row_time.h). Inside the schema's transaction.
bool PartitionRowsByMonth(QSqlDatabase &db, QString *error);

}  // namespace velt
