/*
 * Reads PostgreSQL rows straight from libpq's result instead of through QSqlQuery.
 * PostgresHandleOf takes the connection out of Qt's driver. PostgresRows runs a statement with
 * integer parameters on that connection and passes each row to a callback as a PostgresRow, which
 * is just a result pointer and a row index. Its getters read text-format cells where libpq keeps
 * them. A PostgresRow is valid only inside that callback, because the result is cleared once every
 * row has been handed over.
 */
#include "archive/postgres_rows.h"

#include <QSqlDriver>
#include <QVarLengthArray>
#include <QVariant>

#include <libpq-fe.h>

#include <charconv>

namespace velt {

pg_conn *PostgresHandleOf(const QSqlDatabase &database)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    // The driver's handle is libpq's connection, named by its typedef or by
    // the struct behind it, as the driver was built.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The variant holds the connection pointer itself, so its data is read as a pointer to that
    // pointer.
    return *static_cast<PGconn *const *>(handle.constData());
}

bool PostgresRow::isNull(int column) const { return PQgetisnull(result_, row_, column) != 0; }

long long PostgresRow::integer(int column) const
{
    const char *text = PQgetvalue(result_, row_, column);
    long long value = 0;
    // Cells arrive as decimal text; text that does not parse leaves 0.
    std::from_chars(text, text + PQgetlength(result_, row_, column), value);
    return value;
}

QLatin1String PostgresRow::latin1View(int column) const
{
    return QLatin1String(PQgetvalue(result_, row_, column), PQgetlength(result_, row_, column));
}

QString PostgresRow::text(int column) const
{
    return QString::fromUtf8(PQgetvalue(result_, row_, column), PQgetlength(result_, row_, column));
}

QByteArray PostgresRow::bytes(int column) const
{
    size_t length = 0;
    // A text-format bytea cell is escaped; unescaping gives a buffer that libpq allocated, which
    // is copied into the QByteArray and then freed with PQfreemem.
    unsigned char *bytes =
        PQunescapeBytea(reinterpret_cast<const unsigned char *>(PQgetvalue(result_, row_, column)), &length);
    if (!bytes)
        return {};
    QByteArray copy(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(length));
    PQfreemem(bytes);
    return copy;
}

bool PostgresRows(pg_conn *connection, const char *statement, std::initializer_list<long long> values,
                  const std::function<void(const PostgresRow &)> &take, QString *error)
{
    QVarLengthArray<QByteArray, 4> texts;
    QVarLengthArray<const char *, 4> parameters;
    for (const long long value : values)
        texts.append(QByteArray::number(value));
    for (const QByteArray &text : texts)
        parameters.append(text.constData());
    // The integers go as text with no declared types, so the server infers them from the
    // statement. The final 0 asks for text-format results, which the PostgresRow getters expect.
    // The parameter pointers point into texts, which lives until the call returns.
    PGresult *result = PQexecParams(connection, statement, static_cast<int>(parameters.size()), nullptr,
                                    parameters.constData(), nullptr, nullptr, 0);
    const bool read = PQresultStatus(result) == PGRES_TUPLES_OK;
    if (read) {
        const int rows = PQntuples(result);
        for (int row = 0; row < rows; ++row)
            take(PostgresRow(result, row));
    } else if (error) {
        *error = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection)).trimmed();
    }
    PQclear(result);
    return read;
}

}  // namespace velt
