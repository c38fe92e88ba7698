#include "archive/server_receiver.h"

#include "archive/archive_connection.h"
#include "archive/place_columns.h"
#include "archive/postgres_copy.h"
#include "archive/row_columns.h"
#include "archive/row_months.h"
#include "archive/row_time.h"
#include "archive/utc_text.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace velt {

bool ServerReceiver::RowExtent(const QString &uuid, int *count, int *lastSeq)
{
    QSqlQuery query(connection_.db());
    query.prepare(QStringLiteral("SELECT count(rows.seq), COALESCE(max(rows.seq), 0) FROM runs "
                                 "LEFT JOIN rows ON rows.run_id = runs.id WHERE runs.uuid = ? GROUP BY runs.id"));
    query.addBindValue(uuid);
    connection_.clearError();
    if (!query.exec()) {
        connection_.fail(query.lastError());
        return false;
    }
    if (!query.next())
        return false;
    *count = query.value(0).toInt();
    *lastSeq = query.value(1).toInt();
    return true;
}

namespace {

// What a batch brings of times: the months it needs tables for, its span,
// and its last row's time.
struct BatchTimes {
    QSet<QString> months;
    QString earliest, latest;
    int lastSeq = 0;
    QString lastUtc;
};

BatchTimes timesOf(const QList<ArchivedRow> &rows)
{
    BatchTimes times;
    for (const ArchivedRow &row : rows) {
        if (row.seq > times.lastSeq) {
            times.lastSeq = row.seq;
            times.lastUtc.clear();
        }
        if (!row.utc.isValid())
            continue;
        const QString stamp = UtcText(row.utc);
        if (row.seq == times.lastSeq)
            times.lastUtc = stamp;
        if (const QString month = MonthOfStamp(stamp); !month.isEmpty())
            times.months.insert(month);
        if (times.earliest.isEmpty() || stamp < times.earliest)
            times.earliest = stamp;
        if (times.latest.isEmpty() || stamp > times.latest)
            times.latest = stamp;
    }
    return times;
}

// A text of ours as an SQL literal, or NULL.
QString literal(const QSqlDatabase &database, const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("NULL");
    QSqlField field(QStringLiteral("stamp"), QMetaType(QMetaType::QString));
    field.setValue(text);
    return database.driver()->formatValue(field);
}

}  // namespace

bool ServerReceiver::Receive(const RunSummary &run, const QList<ArchivedRow> &rows)
{
    // A logger record keeps its meter time at the station; the server
    // dates it, so that it goes into its month.
    const bool undated = std::any_of(rows.begin(), rows.end(),
                                     [](const ArchivedRow &row) { return !row.utc.isValid() && row.record; });
    QList<ArchivedRow> dated;
    if (undated) {
        dated = rows;
        for (ArchivedRow &row : dated)
            row.utc = RowTimeOnServer(row, run.startedUtc, run.startedLocal);
    }
    const QList<ArchivedRow> &batch = undated ? dated : rows;
    if (receive(run, batch, false))
        return true;
    // A batch that failed on its quick way goes once more through the
    // table that leaves out what the server holds; a server that is away
    // fails there too, with its own words.
    return connection_.db().driverName() == QLatin1String("QPSQL") && !batch.isEmpty() && receive(run, batch, true);
}

bool ServerReceiver::monthsReady(const QSet<QString> &months)
{
    QSqlDatabase database = connection_.db();
    QSet<QString> needed = months;
    needed.subtract(monthsMade_);
    if (needed.isEmpty())
        return true;
    // In a transaction of its own, so that the new month's table is there
    // for every station at once.
    QString reason;
    if (!database.transaction())
        return connection_.fail(database.lastError());
    if (!MakeMonthTables(database, needed, &reason)) {
        database.rollback();
        return connection_.fail(QSqlError(reason, {}, QSqlError::StatementError));
    }
    if (!database.commit())
        return connection_.fail(database.lastError());
    monthsMade_.unite(needed);
    return true;
}

bool ServerReceiver::receive(const RunSummary &run, const QList<ArchivedRow> &rows, bool staged, bool monthsRemade)
{
    QSqlDatabase database = connection_.db();
    const bool server = database.driverName() == QLatin1String("QPSQL");
    const BatchTimes times = timesOf(rows);
    if (server && !monthsReady(times.months))
        return false;
    if (!database.transaction())
        return connection_.fail(database.lastError());
    const auto rollback = [this, &database](const QSqlError &error) {
        connection_.fail(error);
        incomingTableMade_ = false;  // made again, should the failure have taken it
        received_.clear();
        monthsMade_.clear();
        database.rollback();
        return false;
    };
    if (server && !rows.isEmpty()) {
        // Retention waits until these rows are in; a month it removed since
        // its table was made here is made again first.
        QSet<QString> missing;
        QString reason;
        if (!HoldMonthsForRows(database, times.months, &missing, &reason))
            return rollback(QSqlError(reason, {}, QSqlError::StatementError));
        if (!missing.isEmpty()) {
            database.rollback();
            monthsMade_.subtract(missing);
            if (monthsRemade)
                return connection_.fail(QStringLiteral("таблицы месяцев %1 удаляются, пока в них идут записи")
                                            .arg(QStringList(missing.begin(), missing.end()).join(QLatin1String(", "))));
            return monthsReady(missing) && receive(run, rows, staged, true);
        }
    }
    ReceivedRun known = received_.value(run.uuid);
    if (known.id < 0) {
        // Found by its UUID first: an insert that finds it there would still
        // use up a number of the server's sequence on every batch.
        QSqlQuery find(database);
        find.prepare(QStringLiteral("SELECT id FROM runs WHERE uuid = ?"));
        find.addBindValue(run.uuid);
        if (!find.exec())
            return rollback(find.lastError());
        known.id = find.next() ? find.value(0).toLongLong() : -1;
        find.finish();
        staged = staged || known.id >= 0;  // what the server holds of it is not known here
    }
    if (known.id < 0) {
        QSqlQuery adopt(database);
        adopt.prepare(QStringLiteral(
            "INSERT INTO runs (uuid, kind, started_utc, started_local, port, meter_type, meter_subtype, meter_model, "
            "host, station, program_version, settings, row_count, sent_seq, %1) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, -1%2) RETURNING id")
                          .arg(PlaceColumns(), QStringLiteral(", ?").repeated(PlaceColumnCount())));
        QVariantList values = {QVariant(run.uuid), QVariant(run.kind), QVariant(UtcText(run.startedUtc)),
                               QVariant(run.startedLocal), Nullable(run.port), QVariant(run.meterType),
                               run.meterSubType ? QVariant(*run.meterSubType) : QVariant(), Nullable(run.meterModel),
                               Nullable(run.host), Nullable(run.station), Nullable(run.programVersion),
                               Nullable(run.settings)};
        values << PlaceValues(run.place);
        for (const QVariant &value : values)
            adopt.addBindValue(value);
        if (!adopt.exec() || !adopt.next())
            return rollback(adopt.lastError());
        known.id = adopt.value(0).toLongLong();
        adopt.finish();
    }
    const qint64 id = known.id;

    int added = 0;
    if (server && !rows.isEmpty()) {
        // The whole batch in one COPY, straight into the run's rows when
        // none of them can be on the server yet. A batch sent again after a
        // lost answer goes through a table of this connection, and only the
        // rows the server lacks go on; the unique key on (run, seq) stands
        // behind both ways.
        // Made a hundred at a time (about 16 KB) as the server takes them.
        constexpr qsizetype kLinesAtOnce = 100;
        qsizetype next = 0;
        const CopyLines lines = [&](QByteArray &data) {
            const qsizetype end = std::min(next + kLinesAtOnce, rows.size());
            data.reserve((end - next) * 160);
            for (; next < end; ++next)
                AppendCopyLine(data, RowValues(id, rows[next]));
            return next < rows.size();
        };
        QSqlQuery stage(database);
        QString reason;
        if (!staged && rows.first().seq > known.heldUpTo) {
            if (!CopyIn(database, QStringLiteral("COPY rows (%1) FROM STDIN").arg(RowColumns()), lines,
                        &reason))
                return rollback(QSqlError(reason, {}, QSqlError::TransactionError));
            added = rows.size();
        } else {
            if (!incomingTableMade_
                && !stage.exec(
                    QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS incoming_rows (LIKE rows) ON COMMIT DELETE ROWS")))
                return rollback(stage.lastError());
            if (!CopyIn(database, QStringLiteral("COPY incoming_rows (%1) FROM STDIN").arg(RowColumns()),
                        lines, &reason))
                return rollback(QSqlError(reason, {}, QSqlError::TransactionError));
            if (!stage.exec(QStringLiteral("INSERT INTO rows (%1) SELECT %1 FROM incoming_rows "
                                           "ON CONFLICT (run_id, seq, utc) DO NOTHING")
                                .arg(RowColumns())))
                return rollback(stage.lastError());
            added = stage.numRowsAffected();
            incomingTableMade_ = true;
            // What the server holds of the run now: the batches after it go
            // the quick way.
            if (!stage.exec(QStringLiteral("SELECT max(seq) FROM rows WHERE run_id = %1").arg(id)) || !stage.next())
                return rollback(stage.lastError());
            known.heldUpTo = stage.value(0).toInt();
            stage.finish();
        }
    } else if (!server) {
        QSqlQuery insert(database);
        insert.prepare(InsertRowStatement() + QStringLiteral(" ON CONFLICT (run_id, seq) DO NOTHING"));
        for (const ArchivedRow &row : rows) {
            int at = 0;
            for (const QVariant &value : RowValues(id, row))
                insert.bindValue(at++, value);
            if (!insert.exec())
                return rollback(insert.lastError());
            added += insert.numRowsAffected();
        }
    }
    // The run's count, and on the server its span and its last row (for
    // retention, and for finding the last row in its month): numbers and
    // stamps of ours, one statement without preparing.
    QString assignments = QStringLiteral("row_count = row_count + %1").arg(added);
    if (server && !rows.isEmpty())
        assignments += QStringLiteral(", earliest_utc = LEAST(earliest_utc, %1), latest_utc = GREATEST(latest_utc, %2), "
                                      "last_row_utc = CASE WHEN %3 > COALESCE(last_seq, 0) THEN %4 ELSE last_row_utc END, "
                                      "last_seq = GREATEST(COALESCE(last_seq, 0), %3)")
                           .arg(literal(database, times.earliest), literal(database, times.latest))
                           .arg(times.lastSeq)
                           .arg(literal(database, times.lastUtc));
    QSqlQuery update(database);
    bool updated = false;
    if (run.ending.isEmpty()) {
        updated = update.exec(QStringLiteral("UPDATE runs SET %1 WHERE id = %2").arg(assignments).arg(id));
    } else {
        update.prepare(QStringLiteral("UPDATE runs SET %1, ended_utc = ?, ended_local = ?, ending = ? WHERE id = ?")
                           .arg(assignments));
        update.addBindValue(run.endedUtc.isValid() ? QVariant(UtcText(run.endedUtc)) : QVariant());
        update.addBindValue(Nullable(run.endedLocal));
        update.addBindValue(run.ending);
        update.addBindValue(id);
        updated = update.exec();
    }
    if (!updated)
        return rollback(update.lastError());
    if (run.placeEdits > 0) {
        // The place was changed at the station after the run began: the
        // newest goes over what the server holds.
        QSqlQuery place(database);
        place.prepare(QStringLiteral("UPDATE runs SET %1 WHERE id = ?").arg(PlaceAssignments()));
        for (const QVariant &value : PlaceValues(run.place))
            place.addBindValue(value);
        place.addBindValue(id);
        if (!place.exec())
            return rollback(place.lastError());
    }
    if (!database.commit())
        return rollback(database.lastError());
    if (!rows.isEmpty())
        known.heldUpTo = std::max(known.heldUpTo, rows.last().seq);
    received_.insert(run.uuid, known);
    return true;
}

bool ServerReceiver::ReportStation(const QString &station, qint64 backlog, const QDateTime &utc)
{
    connection_.clearError();
    return connection_.execute(QStringLiteral("INSERT INTO stations (name, reported_utc, backlog) VALUES (?, ?, ?) "
                                  "ON CONFLICT (name) DO UPDATE SET reported_utc = excluded.reported_utc, "
                                  "backlog = excluded.backlog"),
                   {station, UtcText(utc), backlog});
}

}  // namespace velt
