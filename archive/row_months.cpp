/*
 * Keeps the PostgreSQL rows table split into month partitions named rows_YYYY_MM, ranged on each
 * row's UTC text. It converts between stamps, month names and table names, and it lists and
 * creates the month tables. Row writers take a shared advisory lock, retention takes the same lock
 * alone, and table makers queue on a second lock. PartitionRowsByMonth moves an unpartitioned rows
 * table into this layout once, dating logger records that lacked a time along the way. The locks
 * and the temporary table last only as long as the caller's transaction.
 */
#include "archive/row_months.h"

#include "archive/postgres_copy.h"
#include "archive/row_columns.h"
#include "archive/row_time.h"
#include "archive/utc_text.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace velt {

namespace {

// Fixed numbers of this program's own advisory locks: rows going in hold
// the first shared, retention takes it alone; makers of month tables take
// turns on the second.
constexpr int kRowsGoingInLock = 7536214;
// Both are transaction-level advisory locks, freed at commit or rollback, so a caller must be
// inside a transaction for a lock to outlast its own statement.
constexpr int kMonthMakersLock = 7536215;

bool exec(QSqlQuery &query, const QString &statement, QString *error)
{
    if (query.exec(statement))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool exec(QSqlDatabase &db, const QString &statement, QString *error)
{
    QSqlQuery query(db);
    return exec(query, statement, error);
}

bool isDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// ('2026-03'), ('2026-04'): months are digits and a dash, made here.
QString monthValues(const QSet<QString> &months)
{
    QStringList values;
    for (const QString &month : months)
        values << QStringLiteral("('%1')").arg(month);
    return values.join(QLatin1String(", "));
}

bool makeMonthTable(QSqlDatabase &db, const QString &month, QString *error)
{
    // For "2026-12", the table rows_2026_12 takes utc from '2026-12' up to but not including
    // '2027-01'. A stamp "2026-12-31T…" falls inside because the lower bound is its prefix.
    return exec(db,
                QStringLiteral("CREATE TABLE %1 PARTITION OF rows FOR VALUES FROM ('%2') TO ('%3')")
                    .arg(MonthTable(month), month, MonthAfter(month)),
                error);
}

// The rows table as the archive keeps it, partitioned by the time of its
// rows; its keys come once the rows are in.
const char *const kPartitionedRows = R"(
CREATE TABLE rows (
  run_id INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  time_label TEXT NOT NULL,
  utc TEXT COLLATE "C",
  rh_word INTEGER NOT NULL,
  ta_word INTEGER NOT NULL,
  tg_word INTEGER NOT NULL,
  address INTEGER,
  record BYTEA,
  thc DOUBLE PRECISION, wbgt DOUBLE PRECISION, rh DOUBLE PRECISION, ta DOUBLE PRECISION, tg DOUBLE PRECISION,
  tw DOUBLE PRECISION, td DOUBLE PRECISION, tr DOUBLE PRECISION, w DOUBLE PRECISION,
  gap INTEGER NOT NULL DEFAULT 0
) PARTITION BY RANGE (utc))";

int serverVersion(QSqlDatabase &db)
{
    QSqlQuery query(db);
    // server_version_num is a plain number, such as 150004 for 15.4. A failed query gives 0, which
    // counts as older than any version.
    return query.exec(QStringLiteral("SHOW server_version_num")) && query.next() ? query.value(0).toInt() : 0;
}

// The times of the logger records that have none (an earlier version kept
// a record by its meter time alone), a page at a time, into row_dates.
bool dateLoggerRecords(QSqlDatabase &db, QString *error)
{
    // ON COMMIT DROP requires the caller's transaction to be open; otherwise the table would
    // vanish at the end of this statement.
    if (!exec(db,
              QStringLiteral("CREATE TEMP TABLE row_dates (run_id INTEGER NOT NULL, seq INTEGER NOT NULL, "
                             "utc TEXT COLLATE \"C\" NOT NULL, PRIMARY KEY (run_id, seq)) ON COMMIT DROP"),
              error))
        return false;
    constexpr int kPage = 20000;
    // Pages are keyed on (run_id, seq) rather than an offset: each page starts after the last pair
    // read, and (-1, 0) comes before every nonnegative run id.
    qint64 afterRun = -1;
    int afterSeq = 0;
    for (;;) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT o.run_id, o.seq, o.address, o.record, r.started_utc, r.started_local "
                                     "FROM rows_before_months o JOIN runs r ON r.id = o.run_id "
                                     "WHERE o.utc IS NULL AND o.record IS NOT NULL AND (o.run_id, o.seq) > (?, ?) "
                                     "ORDER BY o.run_id, o.seq LIMIT %1")
                          .arg(kPage));
        query.addBindValue(afterRun);
        query.addBindValue(afterSeq);
        if (!query.exec()) {
            if (error)
                *error = query.lastError().text();
            return false;
        }
        QByteArray lines;
        int read = 0;
        while (query.next()) {
            ++read;
            afterRun = query.value(0).toLongLong();
            afterSeq = query.value(1).toInt();
            ArchivedRow row;
            row.record = RecordOfColumns(query.value(2).toInt(), query.value(3).toByteArray());
            const QDateTime utc =
                RowTimeOnServer(row, UtcFromText(query.value(4).toString()), query.value(5).toString());
            // A record whose time cannot be worked out from the run's start stays undated, so its
            // row later lands in the default partition.
            if (utc.isValid())
                AppendCopyLine(lines, {afterRun, afterSeq, UtcText(utc)});
        }
        query.finish();
        if (!lines.isEmpty() && !CopyIn(db, QStringLiteral("COPY row_dates (run_id, seq, utc) FROM STDIN"), lines, error))
            return false;
        if (read < kPage)
            return true;
    }
}

}  // namespace

QString MonthOfStamp(const QString &utc)
{
    // "2026-04-01T00:00:00.000Z" gives "2026-04". The month digits are not range-checked, and
    // "2026-4-1" fails because "4-" is not two digits.
    if (utc.size() < 7 || utc[4] != u'-' || !isDigits(QStringView(utc).left(4)) || !isDigits(QStringView(utc).mid(5, 2)))
        return {};
    return utc.left(7);
}

QString MonthAfter(const QString &month)
{
    const int year = month.left(4).toInt();
    const int number = month.mid(5, 2).toInt();
    // "2026-03" gives "2026-04" and "2026-12" gives "2027-01". Zero-padding to 4 and 2 digits
    // keeps the result comparable as text.
    return number >= 12 ? QStringLiteral("%1-01").arg(year + 1, 4, 10, QLatin1Char('0'))
                        : QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(number + 1, 2, 10, QLatin1Char('0'));
}

QString MonthTable(const QString &month) { return QStringLiteral("rows_%1_%2").arg(month.left(4), month.mid(5, 2)); }

QString MonthOfTable(const QString &table)
{
    // Only names shaped rows_YYYY_MM pass: "rows_2026_04" gives "2026-04". Any other name gives
    // empty, and ListMonthTables then skips it.
    if (table.size() != 12 || !table.startsWith(QLatin1String("rows_")) || table[9] != u'_')
        return {};
    const QString month = table.mid(5, 4) + QLatin1Char('-') + table.mid(10, 2);
    return MonthOfStamp(month) == month ? month : QString();
}

bool ListMonthTables(QSqlDatabase &db, QList<QString> *months, QString *error)
{
    QSqlQuery query(db);
    if (!exec(query,
              QStringLiteral("SELECT c.relname FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid "
                             "WHERE i.inhparent = 'rows'::regclass"),
              error))
        return false;
    months->clear();
    while (query.next())
        if (const QString month = MonthOfTable(query.value(0).toString()); !month.isEmpty())
            months->append(month);
    std::sort(months->begin(), months->end());
    return true;
}

bool MakeMonthTables(QSqlDatabase &db, const QSet<QString> &months, QString *error)
{
    if (months.isEmpty())
        return true;
    QSqlQuery query(db);
    // The makers' lock queues concurrent callers, so the check for absent tables runs only after
    // an earlier maker's transaction has ended.
    if (!exec(query, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kMonthMakersLock), error)
        || !exec(query,
                 QStringLiteral("SELECT m FROM (VALUES %1) v(m) WHERE to_regclass('rows_' || translate(m, '-', '_')) IS NULL")
                     .arg(monthValues(months)),
                 error))
        return false;
    QStringList absent;
    while (query.next())
        absent << query.value(0).toString();
    query.finish();
    for (const QString &month : absent)
        if (!makeMonthTable(db, month, error))
            return false;
    return true;
}

bool HoldMonthsForRows(QSqlDatabase &db, const QSet<QString> &months, QSet<QString> *missing, QString *error)
{
    missing->clear();
    QSqlQuery query(db);
    // One round trip: the lock, then the months without a table.
    const QString absent = months.isEmpty()
                               ? QStringLiteral("''")
                               : QStringLiteral("COALESCE((SELECT string_agg(m, ',') FROM (VALUES %1) v(m) "
                                                "WHERE to_regclass('rows_' || translate(m, '-', '_')) IS NULL), '')")
                                     .arg(monthValues(months));
    // The shared lock's void result casts to empty text, so the single value is just the comma
    // list of absent months. COALESCE turns string_agg's NULL over no absent months into an empty
    // string.
    if (!exec(query, QStringLiteral("SELECT pg_advisory_xact_lock_shared(%1)::text || %2").arg(kRowsGoingInLock).arg(absent),
              error)
        || !query.next()) {
        if (error && error->isEmpty())
            *error = query.lastError().text();
        return false;
    }
    for (const QString &month : query.value(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
        missing->insert(month);
    return true;
}

bool HoldRowsOut(QSqlDatabase &db, QString *error)
{
    // Taken alone, this lock waits for every transaction holding the shared row lock and keeps new
    // ones from taking it until this transaction ends.
    return exec(db, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kRowsGoingInLock), error);
}

bool PartitionRowsByMonth(QSqlDatabase &db, QString *error)
{
    const int version = serverVersion(db);
    // Renaming the old table frees the name rows for the partitioned table created next.
    if (!exec(db, QStringLiteral("ALTER TABLE rows RENAME TO rows_before_months"), error)
        || !exec(db, QStringLiteral("ALTER TABLE rows_before_months RENAME CONSTRAINT rows_pkey TO rows_before_months_pkey"),
                 error)
        || !exec(db, QString::fromLatin1(kPartitionedRows), error) || !dateLoggerRecords(db, error))
        return false;
    QSqlQuery query(db);
    // The months come from rows already dated and from those just dated in row_dates.
    if (!exec(query,
              QStringLiteral("SELECT DISTINCT left(utc, 7) FROM (SELECT utc FROM rows_before_months WHERE utc IS NOT NULL "
                             "UNION ALL SELECT utc FROM row_dates) t"),
              error))
        return false;
    QSet<QString> months;
    while (query.next())
        if (const QString month = MonthOfStamp(query.value(0).toString()); !month.isEmpty())
            months.insert(month);
    query.finish();
    QList<QString> ordered(months.begin(), months.end());
    std::sort(ordered.begin(), ordered.end());
    for (const QString &month : ordered)
        if (!makeMonthTable(db, month, error))
            return false;
    const QString columns = RowColumns();
    QStringList moved;
    for (const QString &column : columns.split(QStringLiteral(", ")))
        moved << (column == QLatin1String("utc") ? QStringLiteral("COALESCE(o.utc, d.utc)") : QStringLiteral("o.") + column);
    // Unique by run, number and time: a key of a partitioned table names
    // the time it is partitioned by, and a row's time never changes. The
    // undated rows count as one time (from PostgreSQL 15).
    const QString nulls = version >= 150000 ? QStringLiteral(" NULLS NOT DISTINCT") : QString();
    // A row whose utc is still NULL fits no month range and goes to the default partition, which
    // must exist before the rows are copied.
    return exec(db, QStringLiteral("CREATE TABLE %1 PARTITION OF rows DEFAULT").arg(QLatin1String(kUndatedRows)), error)
           && exec(db,
                   QStringLiteral("INSERT INTO rows (%1) SELECT %2 FROM rows_before_months o "
                                  "LEFT JOIN row_dates d ON d.run_id = o.run_id AND d.seq = o.seq")
                       .arg(columns, moved.join(QStringLiteral(", "))),
                   error)
           && exec(db, QStringLiteral("DROP TABLE rows_before_months"), error)
           && exec(db, QStringLiteral("ALTER TABLE rows ADD CONSTRAINT rows_key UNIQUE%1 (run_id, seq, utc)").arg(nulls),
                   error)
           && exec(db,
                   QStringLiteral("ALTER TABLE rows ADD CONSTRAINT rows_run_id_fkey FOREIGN KEY (run_id) "
                                  "REFERENCES runs(id) ON DELETE CASCADE"),
                   error);
}

}  // namespace velt
