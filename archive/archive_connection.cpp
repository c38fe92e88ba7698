/*
 * Wraps one Qt SQL connection known by name. db() looks it up each time without opening it, every
 * failure is kept as one line of text in lastError_, and the destructor closes the connection
 * before removing it.
 */
#include "archive/archive_connection.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>

namespace velt {

ArchiveConnection::ArchiveConnection(QString name) : name_(std::move(name)) {}

ArchiveConnection::~ArchiveConnection()
{
    {
        QSqlDatabase database = db();
        database.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase ArchiveConnection::db() const { return QSqlDatabase::database(name_, false); }

QString SqlErrorWords(const QSqlError &error)
{
    // For example, a database text of "no such table: rows ()" becomes "no such table: rows". The
    // driver's text is used only when the database text is empty.
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    text = text.simplified();
    text.remove(QLatin1String(" ()"));
    text.remove(QLatin1String("()"));
    return text.trimmed();
}

bool ArchiveConnection::fail(const QSqlError &error)
{
    lastError_ = SqlErrorWords(error);
    return false;
}

bool ArchiveConnection::fail(const QString &words)
{
    lastError_ = words;
    return false;
}

bool ArchiveConnection::execute(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(db());
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    // fail runs only when exec fails, and it returns false.
    return query.exec() || fail(query.lastError());
}

QString NewConnectionName()
{
    // fetchAndAddRelaxed returns the value before the increment, so the first name ends in 0.
    static QAtomicInt counter;
    return QStringLiteral("velt-archive-%1").arg(counter.fetchAndAddRelaxed(1));
}

QVariant Nullable(const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); }

}  // namespace velt
