#include "archive/forward_marks.h"

#include "archive/archive_connection.h"
#include "archive/archive_schema.h"
#include "archive/run_reader.h"
#include "archive/server_address.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace velt {

void ForwardMarks::CanonicaliseDestinations()
{
    QSqlQuery query(connection_.db());
    if (!query.exec(QStringLiteral("SELECT DISTINCT forward_to FROM runs WHERE forward_to IS NOT NULL")))
        return;
    QStringList stored;
    while (query.next())
        stored << query.value(0).toString();
    query.finish();
    for (const QString &text : stored) {
        const std::optional<ServerAddress> address = ParseServerAddress(text, nullptr);
        if (!address || address->key() == text)
            continue;
        QSqlQuery update(connection_.db());
        update.prepare(QStringLiteral("UPDATE runs SET forward_to = ? WHERE forward_to = ?"));
        update.addBindValue(address->key());
        update.addBindValue(text);
        update.exec();
    }
}

QList<RunToForward> ForwardMarks::forwardMarks(const QString &condition, const QString &destination)
{
    QList<RunToForward> found;
    QSqlQuery query(connection_.db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, sent_seq, sent_ending FROM runs WHERE forward_to = ? AND (%1) ORDER BY id")
                      .arg(condition));
    query.addBindValue(destination);
    if (!query.exec()) {
        connection_.fail(query.lastError());
        return found;
    }
    QList<std::pair<qint64, std::pair<int, QString>>> marks;
    while (query.next())
        marks.append({query.value(0).toLongLong(), {query.value(1).toInt(), query.value(2).toString()}});
    query.finish();
    for (const auto &[id, mark] : marks) {
        if (const std::optional<RunSummary> run = reader_.FindRun(id))
            found.append({*run, mark.first, mark.second});
    }
    return found;
}

QList<RunToForward> ForwardMarks::RunsToForward(const QString &destination)
{
    return forwardMarks(QStringLiteral("sent_seq < 0 OR sent_seq < %1 OR sent_ending IS DISTINCT FROM ending "
                                       "OR sent_place_edits <> place_edits")
                            .arg(RunRowCount(connection_.dialect())),
                        destination);
}

qint64 ForwardMarks::Backlog(const QString &destination)
{
    // Rows are numbered from 1 without holes (archive_schema.h), so a run
    // owes the rows past its mark, and one whose mark is at or past its
    // last row owes nothing.
    QSqlQuery query(connection_.db());
    query.prepare(QStringLiteral("SELECT COALESCE(SUM(%1 - CASE WHEN sent_seq > 0 THEN sent_seq ELSE 0 END), 0) FROM runs "
                                 "WHERE forward_to = ? AND sent_seq < %1")
                      .arg(RunRowCount(connection_.dialect())));
    query.addBindValue(destination);
    if (!query.exec() || !query.next()) {
        connection_.fail(query.lastError());
        return -1;
    }
    return query.value(0).toLongLong();
}

bool ForwardMarks::MarkSent(qint64 run, int seq, const QString &ending, int placeEdits)
{
    const QString mark = QStringLiteral("UPDATE runs SET sent_seq = ?, sent_ending = ?, sent_place_edits = ? WHERE id = ?");
    if (connection_.dialect() != SqlDialect::SQLite)
        return connection_.execute(mark, {seq, Nullable(ending), placeEdits, run});
    // A mark lost to a power cut only sends its rows again, and the server
    // keeps one of each: so it is committed without waiting for the disk,
    // which spares a station one sync of the two each forwarded reading
    // cost. The next synced commit on the file takes it along. Everything
    // else on this connection, forgetting marks above all, stays synced.
    QSqlQuery safety(connection_.db());
    if (!safety.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
        return connection_.fail(safety.lastError());
    const bool marked = connection_.execute(mark, {seq, Nullable(ending), placeEdits, run});
    if (!safety.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        return connection_.fail(safety.lastError());
    return marked;
}

QList<RunToForward> ForwardMarks::RunsSentTo(const QString &destination)
{
    return forwardMarks(QStringLiteral("sent_seq >= 0"), destination);
}

bool ForwardMarks::ForgetSent(qint64 run)
{
    return connection_.execute(QStringLiteral("UPDATE runs SET sent_seq = -1, sent_ending = NULL, sent_place_edits = 0 WHERE id = ?"), {run});
}

bool ForwardMarks::ForgetAllSent(const QString &destination)
{
    return connection_.execute(QStringLiteral("UPDATE runs SET sent_seq = -1, sent_ending = NULL, sent_place_edits = 0 WHERE forward_to = ?"),
                   {destination});
}

}  // namespace velt
