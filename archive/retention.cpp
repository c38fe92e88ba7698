/*
 * Decides and carries out what an archive may drop before a date. On the central archive, Plan
 * finds the month partitions wholly before the date and the newest month boundary that no run
 * spans. Prune repeats that plan inside a transaction that holds new rows out, then drops at most
 * the confirmed months and deletes their runs. On a station, Candidates lists ended runs whose
 * send marks show them sent whole; ServerHoldsWhole checks each on the server before deletion.
 */
#include "archive/retention.h"

#include "archive/archive_connection.h"
#include "archive/archive_schema.h"
#include "archive/archive_store.h"
#include "archive/run_reader.h"
#include "archive/row_months.h"
#include "archive/utc_text.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace velt {

namespace {

// The runs that go when every month before boundary goes: ended, with all
// their rows dated and before it, or none at all and begun before it.
QString goingRuns(const QString &boundary)
{
    // Boundaries are months such as "2026-04" and compare as text with full stamps.
    // "2026-03-31T23:59:59.000Z" sorts before the boundary and "2026-04-01T00:00:00.000Z" after
    // it, because a prefix sorts first.
    return QStringLiteral("ending IS NOT NULL AND id NOT IN (SELECT DISTINCT run_id FROM rows WHERE utc IS NULL) "
                          "AND ((latest_utc IS NOT NULL AND latest_utc < '%1') "
                          "OR (earliest_utc IS NULL AND row_count = 0 AND started_utc COLLATE \"C\" < '%1'))")
        .arg(boundary);
}

// The runs that hold a boundary: rows before it, and rows after it, rows
// of no time, or more to come.
QString holdingRuns(const QString &boundary)
{
    return QStringLiteral("earliest_utc < '%1' AND (latest_utc >= '%1' OR ending IS NULL "
                          "OR id IN (SELECT DISTINCT run_id FROM rows WHERE utc IS NULL))")
        .arg(boundary);
}

}  // namespace

QString DayStartStamp(const QDate &day) { return UtcText(QDateTime(day, QTime(0, 0), Qt::UTC)); }

bool ServerRetention::Plan(const QDate &before, ServerPrune *plan)
{
    connection_.clearError();
    return this->plan(before, plan);
}

bool ServerRetention::plan(const QDate &before, ServerPrune *plan)
{
    *plan = {};
    plan->before = before;
    QSqlDatabase db = connection_.db();
    QList<QString> months;
    QString reason;
    if (!ListMonthTables(db, &months, &reason))
        return connection_.fail(reason);
    // Months wholly before the date: the month after each begins by then.
    const QString date = DayStartStamp(before);
    QList<QString> whole;
    for (const QString &month : months)
        if (MonthAfter(month) <= date)
            whole << month;
    QSqlQuery query(db);
    // Counts the runs matching condition and, when rows is given, the sum of their row counts.
    // finish frees the query for the next call.
    const auto count = [&](const QString &condition, qint64 *runs, qint64 *rows) {
        if (!query.exec(QStringLiteral("SELECT count(*), COALESCE(sum(row_count), 0) FROM runs WHERE %1").arg(condition))
            || !query.next())
            return connection_.fail(query.lastError());
        *runs = query.value(0).toLongLong();
        if (rows)
            *rows = query.value(1).toLongLong();
        query.finish();
        return true;
    };
    // The newest boundary no run holds: all months before it go.
    for (qsizetype last = whole.size() - 1; last >= 0; --last) {
        const QString boundary = MonthAfter(whole[last]);
        qint64 holding = 0;
        if (!count(holdingRuns(boundary), &holding, nullptr))
            return false;
        if (holding == 0) {
            plan->months = whole.mid(0, last + 1);
            return count(goingRuns(boundary), &plan->runs, &plan->rows);
        }
        plan->heldMonth = whole[last];
        plan->holdingRuns = static_cast<int>(holding);
    }
    return true;
}

bool ServerRetention::Prune(const ServerPrune &confirmed, ServerPrune *done)
{
    connection_.clearError();
    *done = {};
    done->before = confirmed.before;
    if (confirmed.months.isEmpty())
        return true;
    QSqlDatabase db = connection_.db();
    if (!db.transaction())
        return connection_.fail(db.lastError());
    const auto rollback = [&](const QString &reason) {
        db.rollback();
        return connection_.fail(reason);
    };
    QString reason;
    // No rows come in meanwhile: a station's batch waits for the end.
    if (!HoldRowsOut(db, &reason))
        return rollback(reason);
    ServerPrune now;
    if (!plan(confirmed.before, &now))
        return rollback(connection_.lastError());
    // Never more than was confirmed: a run may have grown since.
    const QString newestConfirmed = confirmed.months.last();
    // Month names sort as time, so this keeps the months planned now up to the newest confirmed
    // one.
    QList<QString> going;
    for (const QString &month : now.months)
        if (month <= newestConfirmed)
            going << month;
    // Nothing confirmed can go now, so the transaction is rolled back, which releases the lock.
    // done then reports the current hold with no months, runs or rows.
    if (going.isEmpty()) {
        db.rollback();
        *done = now;
        done->months.clear();
        done->runs = done->rows = 0;
        return true;
    }
    const QString boundary = MonthAfter(going.last());
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT count(*), COALESCE(sum(row_count), 0) FROM runs WHERE %1").arg(goingRuns(boundary)))
        || !query.next())
        return rollback(query.lastError().text());
    done->runs = query.value(0).toLongLong();
    done->rows = query.value(1).toLongLong();
    query.finish();
    // Each partition is detached, then dropped. The runs are deleted only afterwards, so the
    // cascade from runs finds none of their rows left in the dropped months. Any failure rolls the
    // whole transaction back.
    for (const QString &month : going)
        if (!query.exec(QStringLiteral("ALTER TABLE rows DETACH PARTITION %1").arg(MonthTable(month)))
            || !query.exec(QStringLiteral("DROP TABLE %1").arg(MonthTable(month))))
            return rollback(query.lastError().text());
    if (!query.exec(QStringLiteral("DELETE FROM runs WHERE %1").arg(goingRuns(boundary))))
        return rollback(query.lastError().text());
    if (!db.commit())
        return rollback(db.lastError().text());
    done->months = going;
    done->heldMonth = now.heldMonth;
    done->holdingRuns = now.holdingRuns;
    return true;
}

QList<SentRun> StationRetention::Candidates(const QDate &before, int *unsent)
{
    QList<SentRun> found;
    connection_.clearError();
    *unsent = 0;
    QSqlQuery query(connection_.db());
    query.setForwardOnly(true);
    const QString count = RunRowCount(connection_.dialect());
    // The third column marks a run as sent whole: it has a destination, its sent number reaches
    // its row count, and the ending that was sent equals its ending, with two nulls counting as
    // equal.
    query.prepare(QStringLiteral("SELECT id, forward_to, forward_to IS NOT NULL AND sent_seq >= %1 "
                                 "AND sent_ending IS NOT DISTINCT FROM ending FROM runs "
                                 "WHERE ending IS NOT NULL AND ended_utc < ? ORDER BY id")
                      .arg(count));
    query.addBindValue(DayStartStamp(before));
    if (!query.exec()) {
        connection_.fail(query.lastError());
        return found;
    }
    QList<std::pair<qint64, QString>> sent;
    while (query.next()) {
        if (query.value(2).toBool())
            sent.append({query.value(0).toLongLong(), query.value(1).toString()});
        else
            ++*unsent;
    }
    // The query is finished before RunReader reads on the same connection. A run that FindRun no
    // longer finds is left out and not counted as unsent.
    query.finish();
    RunReader reader(connection_);
    for (const auto &[id, destination] : sent)
        if (const std::optional<RunSummary> run = reader.FindRun(id))
            found.append({*run, destination});
    return found;
}

bool ServerHoldsWhole(ArchiveStore &server, const RunSummary &run)
{
    int count = 0, lastSeq = 0;
    // Both the row count and the last number must reach the run's row count. For a run of 500
    // rows, a server with 500 rows but a last number of 499, or with only 499 rows, does not hold
    // it whole.
    return server.RowExtent(run.uuid, &count, &lastSeq) && count >= run.rows && lastSeq >= run.rows;
}

}  // namespace velt
