#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <functional>

namespace velt {

// Bulk loading into PostgreSQL with COPY … FROM STDIN, on the connection Qt's
// driver already holds: one round trip for a whole batch instead of one a row.

// The values as one line of COPY's text format: tab-separated, \N for a
// null, backslashes, tabs and line ends escaped, bytes as hexadecimal bytea,
// a double in the shortest text that reads back as the same double.
void AppendCopyLine(QByteArray &data, const QVariantList &values);

// Lines made by AppendCopyLine a few at a time: appends the next ones to
// data, and says whether more follow.
using CopyLines = std::function<bool(QByteArray &data)>;

// The lines sent by statement ("COPY table (…) FROM STDIN") inside whatever
// transaction the connection is in, each few as soon as it is made, so that
// the server reads the first while the rest are written. False, with the
// server's or the library's words in error, when the rows were not taken.
bool CopyIn(const QSqlDatabase &database, const QString &statement, const CopyLines &nextLines, QString *error);
// The same, the lines all made beforehand.
bool CopyIn(const QSqlDatabase &database, const QString &statement, const QByteArray &data, QString *error);

}  // namespace velt
