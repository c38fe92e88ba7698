#include "archive/postgres_copy.h"

#include <QLocale>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

namespace velt {

namespace {

void appendText(QByteArray &data, const QByteArray &text)
{
    for (const char ch : text) {
        switch (ch) {
        case '\\': data += "\\\\"; break;
        case '\t': data += "\\t"; break;
        case '\n': data += "\\n"; break;
        case '\r': data += "\\r"; break;
        default: data += ch;
        }
    }
}

PGconn *connectionOf(const QSqlDatabase &database)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    // The driver's handle is libpq's connection, named by its typedef or by
    // the struct behind it, as the driver was built.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

QString serverWords(PGconn *connection)
{
    return QString::fromUtf8(PQerrorMessage(connection)).trimmed();
}

}  // namespace

void AppendCopyLine(QByteArray &data, const QVariantList &values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            data += '\t';
        const QVariant &value = values[i];
        if (value.isNull()) {
            data += "\\N";
            continue;
        }
        switch (value.typeId()) {
        case QMetaType::QByteArray:
            // bytea's hexadecimal form, its backslash escaped for COPY.
            data += "\\\\x";
            data += value.toByteArray().toHex();
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            data += QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
            break;
        case QMetaType::Bool:
            data += value.toBool() ? "t" : "f";
            break;
        default:
            appendText(data, value.toString().toUtf8());
        }
    }
    data += '\n';
}

bool CopyIn(const QSqlDatabase &database, const QString &statement, const QByteArray &data, QString *error)
{
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    PGconn *connection = connectionOf(database);
    if (!connection)
        return failed(QStringLiteral("соединение с PostgreSQL недоступно для COPY"));
    PGresult *started = PQexec(connection, statement.toUtf8().constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!copying)
        return failed(serverWords(connection));
    bool sent = PQputCopyData(connection, data.constData(), static_cast<int>(data.size())) == 1;
    QString why = sent ? QString() : serverWords(connection);
    // Ended either way: a COPY left open would hold the connection.
    if (PQputCopyEnd(connection, sent ? nullptr : "the rows could not be sent") != 1 && sent) {
        sent = false;
        why = serverWords(connection);
    }
    // Every result is taken, so that the driver finds the connection idle.
    while (PGresult *result = PQgetResult(connection)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && sent) {
            sent = false;
            why = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        }
        PQclear(result);
    }
    return sent || failed(why.isEmpty() ? serverWords(connection) : why);
}

}  // namespace velt
