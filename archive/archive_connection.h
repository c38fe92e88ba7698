#pragma once

#include "archive/sql_dialect.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class QSqlError;

namespace velt {

// The connection of one open archive, shared by the parts of its store:
// Qt SQL's connection by its name, and the last failure in words. Used on
// one thread.
class ArchiveConnection {
public:
    // Takes over the connection Qt SQL knows by name; closes and removes it
    // when it goes.
    explicit ArchiveConnection(QString name);
    ~ArchiveConnection();
    ArchiveConnection(const ArchiveConnection &) = delete;
    ArchiveConnection &operator=(const ArchiveConnection &) = delete;

    QSqlDatabase db() const;
    SqlDialect dialect() const { return DialectOf(db()); }
    const QString &name() const { return name_; }

    const QString &lastError() const { return lastError_; }
    void clearError() { lastError_.clear(); }
    // Keeps the failure's words, the server's own on one line; false.
    bool fail(const QSqlError &error);
    bool fail(const QString &words);
    // One statement with its values bound in order; false, with the reason
    // kept, when it fails.
    bool execute(const QString &statement, const QVariantList &values);

private:
    QString name_;
    QString lastError_;
};

// A failure in words: the server's own, on one line, without the driver's
// empty "()" of a missing error code.
QString SqlErrorWords(const QSqlError &error);

// A name for a new connection, never used before in this process.
QString NewConnectionName();

// A text for a column that keeps NULL for nothing.
QVariant Nullable(const QString &text);

}  // namespace velt
