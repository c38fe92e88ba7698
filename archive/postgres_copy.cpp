#include "archive/postgres_copy.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

namespace velt {

namespace {

void appendText(QByteArray &data, QByteArrayView text)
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

void appendText(QByteArray &data, const QString &text)
{
    // Stamps and labels are ASCII with nothing to escape: copied whole.
    const qsizetype from = data.size();
    bool plain = true;
    data.resize(from + text.size());
    char *out = data.data() + from;
    for (const QChar ch : text) {
        const char16_t code = ch.unicode();
        if (code >= 0x80 || code == u'\\' || code == u'\t' || code == u'\n' || code == u'\r') {
            plain = false;
            break;
        }
        *out++ = static_cast<char>(code);
    }
    if (plain)
        return;
    data.resize(from);
    appendText(data, QByteArrayView(text.toUtf8()));
}

void appendInteger(QByteArray &data, long long value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    data.append(digits, end - digits);
}

// The archive's values are tenths: written from the whole number of tenths,
// as the shortest form would write them ("17.5", "17", "-0.3"); anything
// else in the shortest form itself.
void appendDouble(QByteArray &data, double value)
{
    const double scaled = value * 10;
    if (std::abs(scaled) < 1e9 && value != 0) {
        const long long tenths = std::llround(scaled);
        if (static_cast<double>(tenths) / 10 == value) {
            const long long whole = tenths / 10;
            const long long tenth = std::abs(tenths % 10);
            if (tenths < 0 && whole == 0)
                data += '-';
            appendInteger(data, whole);
            if (tenth != 0) {
                data += '.';
                data += static_cast<char>('0' + tenth);
            }
            return;
        }
    }
    // The shortest text that reads back as the same double, written in
    // place: Qt's number() would make a string of its own for each.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    data.append(digits, end - digits);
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
        case QMetaType::Int:
            appendInteger(data, *static_cast<const int *>(value.constData()));
            break;
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::UShort:
            appendInteger(data, value.toLongLong());
            break;
        case QMetaType::QString:
            appendText(data, *static_cast<const QString *>(value.constData()));
            break;
        case QMetaType::QByteArray:
            // bytea's hexadecimal form, its backslash escaped for COPY.
            data += "\\\\x";
            data += value.toByteArray().toHex();
            break;
        case QMetaType::Double:
            appendDouble(data, *static_cast<const double *>(value.constData()));
            break;
        case QMetaType::Float:
            appendDouble(data, value.toDouble());
            break;
        case QMetaType::Bool:
            data += value.toBool() ? "t" : "f";
            break;
        default:
            appendText(data, value.toString());
        }
    }
    data += '\n';
}

bool CopyIn(const QSqlDatabase &database, const QString &statement, const QByteArray &data, QString *error)
{
    return CopyIn(
        database, statement,
        [&data](QByteArray &lines) {
            lines = data;
            return false;
        },
        error);
}

bool CopyIn(const QSqlDatabase &database, const QString &statement, const CopyLines &nextLines, QString *error)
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
    QByteArray lines;
    bool more = true, sent = true;
    while (more && sent) {
        lines.clear();
        more = nextLines(lines);
        sent = lines.isEmpty() || PQputCopyData(connection, lines.constData(), static_cast<int>(lines.size())) == 1;
    }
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
