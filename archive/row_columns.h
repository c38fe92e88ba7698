#pragma once

#include "archive/archive_types.h"

#include <QString>
#include <QVariantList>

class QSqlQuery;

namespace velt {

class SqliteRow;
class PostgresRow;

// The columns of the archive's rows table, named once: every INSERT, COPY
// and SELECT of rows is made from these lists.

// Every column a row is written with, in the order of RowValues:
// "run_id, seq, time_label, utc, …, w".
QString RowColumns();
// "INSERT INTO rows (RowColumns()) VALUES (?, …)".
QString InsertRowStatement();
// The values a row is written with, in RowColumns' order: the words as they
// came, a logger record's bytes, and the shown values for other tools to
// query, by the same code as the tables.
QVariantList RowValues(qint64 run, const ArchivedRow &row);

// The columns a row is read back from, "seq, time_label, …, gap", each
// after prefix ("w." for a table so named in a join).
QString ReadRowColumns(const QString &prefix = {});
// A row from the columns of ReadRowColumns, from the query's column first
// on; and the same from SQLite's own stepping and from libpq's result.
ArchivedRow RowOfQuery(const QSqlQuery &query, int first);
ArchivedRow RowOfStep(const SqliteRow &cells, int first);
ArchivedRow RowOfPostgres(const PostgresRow &cells, int first);
// A logger record from its address and bytes as a row keeps them; nothing
// for bytes of another length.
std::optional<LoggerRecord> RecordOfColumns(int address, const QByteArray &bytes);

}  // namespace velt
