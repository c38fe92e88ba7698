/*
 * Builds lines in COPY's text format from QVariant lists and streams them over the libpq
 * connection behind Qt's PostgreSQL driver. CopyIn starts the COPY with PQexec and needs the COPY
 * IN state. It then feeds the chunks that nextLines gives until none follow or a send fails.
 * Either way it ends the COPY and takes every result. The byte-array overload hands over one
 * prepared chunk.
 */
#include "archive/postgres_copy.h"

#include "archive/postgres_rows.h"

#include "text/number_text.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

namespace velt {

namespace {

// Escapes the four characters that COPY's text format treats specially, and copies every other
// byte, UTF-8 continuation bytes included, as it is.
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
    // Drops the bytes already copied before the UTF-8 path writes the whole string again, so
    // nothing is appended twice.
    data.resize(from);
    appendText(data, QByteArrayView(text.toUtf8()));
}

// The connection's latest libpq error text, with its trailing line end trimmed.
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
            // \N is COPY's null marker, which differs from an empty string, where nothing stands
            // between the tabs.
            data += "\\N";
            continue;
        }
        switch (value.typeId()) {
        case QMetaType::Int:
            // Int and Double are read straight from the variant's storage, while the other numeric
            // types go through QVariant's conversion.
            AppendInteger(data, *static_cast<const int *>(value.constData()));
            break;
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::UShort:
            AppendInteger(data, value.toLongLong());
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
            AppendShortestNumber(data, *static_cast<const double *>(value.constData()));
            break;
        case QMetaType::Float:
            AppendShortestNumber(data, value.toDouble());
            break;
        case QMetaType::Bool:
            // t and f are boolean literals that COPY accepts.
            data += value.toBool() ? "t" : "f";
            break;
        default:
            // Any other type is sent as its QVariant string form and escaped like text.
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
            // Hands all of data over at once and reports that no more follows, so CopyIn's loop
            // runs once.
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
    PGconn *connection = PostgresHandleOf(database);
    if (!connection)
        return failed(QStringLiteral("соединение с PostgreSQL недоступно для COPY"));
    // The statement must leave the connection in COPY IN. Any other status, a failed statement
    // included, returns libpq's words, and nothing is sent.
    PGresult *started = PQexec(connection, statement.toUtf8().constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!copying)
        return failed(serverWords(connection));
    QByteArray lines;
    bool more = true, sent = true;
    while (more && sent) {
        lines.clear();
        // An empty chunk is not sent, so a callback may report more without having made lines yet.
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
        // Only the first failing result sets why, and every later result is still cleared.
        if (PQresultStatus(result) != PGRES_COMMAND_OK && sent) {
            sent = false;
            why = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        }
        PQclear(result);
    }
    // When no words were captured, the connection's current error text is used instead.
    return sent || failed(why.isEmpty() ? serverWords(connection) : why);
}

}  // namespace velt
