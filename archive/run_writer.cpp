#include "archive/run_writer.h"

#include "archive/archive_connection.h"
#include "archive/place_columns.h"
#include "archive/recording_process.h"
#include "archive/row_columns.h"
#include "archive/sqlite_log_space.h"
#include "archive/sqlite_rows.h"
#include "archive/utc_text.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUuid>
#include <QVariant>

namespace velt {

RunWriter::RunWriter(ArchiveConnection &connection) : connection_(connection) {}

RunWriter::~RunWriter() = default;

qint64 RunWriter::BeginRun(const RunStart &start)
{
    QSqlDatabase database = connection_.db();
    if (!logReserved_) {
        logReserved_ = true;
        ReserveLogSpace(SqliteHandleOf(database));
    }
    const QDateTime now = QDateTime::currentDateTime();
    QSqlQuery query(database);
    query.prepare(QStringLiteral(
        "INSERT INTO runs (uuid, kind, started_utc, started_local, port, meter_type, meter_subtype, meter_model, "
        "host, station, program_version, settings, row_count, forward_to, sent_seq, recorder, %1) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, -1, ?%2) RETURNING id")
                      .arg(PlaceColumns(), QStringLiteral(", ?").repeated(PlaceColumnCount())));
    const QString host = QSysInfo::machineHostName();
    query.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
    query.addBindValue(start.kind);
    query.addBindValue(UtcText(now));
    query.addBindValue(LocalText(now));
    query.addBindValue(Nullable(start.port));
    query.addBindValue(start.meterType);
    query.addBindValue(start.meterSubType ? QVariant(*start.meterSubType) : QVariant());
    query.addBindValue(Nullable(start.meterModel));
    query.addBindValue(host);
    query.addBindValue(start.station.isEmpty() ? host : start.station);
    query.addBindValue(QStringLiteral(VELT_VERSION));
    query.addBindValue(Nullable(start.settings));
    query.addBindValue(Nullable(start.forwardTo));
    query.addBindValue(Nullable(ThisRecordingProcess()));
    for (const QVariant &value : PlaceValues(start.place))
        query.addBindValue(value);
    // In a transaction of its own, so that the commit is seen to succeed:
    // SQLite commits a RETURNING statement only once it is done, and a
    // commit that fails there (a full disk) would leave an id of no run.
    if (!database.transaction()) {
        connection_.fail(database.lastError());
        return -1;
    }
    if (!query.exec() || !query.next()) {
        connection_.fail(query.lastError());
        query.finish();
        database.rollback();
        return -1;
    }
    const qint64 id = query.value(0).toLongLong();
    query.finish();
    if (!database.commit()) {
        connection_.fail(database.lastError());
        database.rollback();
        return -1;
    }
    return id;
}

bool RunWriter::Append(qint64 run, const ArchivedRow &row)
{
    // One statement, its own transaction: the row alone is written, so a
    // commit writes one page of the log and syncs it once. The run's count
    // is read from its rows (RunRowCount) rather than kept up with here.
    // Prepared once for the writer's life: a reading is appended every few
    // seconds for hours, and preparing is a good part of its own cost.
    if (!appendInsert_) {
        appendInsert_ = std::make_unique<QSqlQuery>(connection_.db());
        if (!appendInsert_->prepare(InsertRowStatement())) {
            connection_.fail(appendInsert_->lastError());
            appendInsert_.reset();
            return false;
        }
    }
    int at = 0;
    for (const QVariant &value : RowValues(run, row))
        appendInsert_->bindValue(at++, value);
    return appendInsert_->exec() || connection_.fail(appendInsert_->lastError());
}

bool RunWriter::EndRun(qint64 run, const QString &ending)
{
    // The run's count is written down once it is complete: listings read
    // it from here (RunRowCount), as do other tools reading the file. It is
    // the rows the run has, which its last number is as long as they are
    // numbered without holes.
    const QDateTime now = QDateTime::currentDateTime();
    return connection_.execute(
        QStringLiteral("UPDATE runs SET ended_utc = ?, ended_local = ?, ending = ?, "
                       "row_count = (SELECT count(*) FROM rows WHERE run_id = ?) WHERE id = ?"),
        {UtcText(now), LocalText(now), ending, run, run});
}

int RunWriter::CloseAbandonedRuns()
{
    // Runs of this host only: a file shared between hosts holds runs whose
    // recorders this one cannot see. A run of an earlier version, which did
    // not name its recorder, is taken as abandoned once nothing came for
    // longer than any reading's interval.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QSqlQuery query(connection_.db());
    query.prepare(QStringLiteral(
        "SELECT id, recorder, started_utc, "
        "(SELECT utc FROM rows WHERE run_id = runs.id AND utc IS NOT NULL ORDER BY seq DESC LIMIT 1) "
        "FROM runs WHERE ending IS NULL AND host = ?"));
    query.addBindValue(QSysInfo::machineHostName());
    if (!query.exec()) {
        connection_.fail(query.lastError());
        return -1;
    }
    struct Abandoned {
        qint64 run;
        QDateTime lastUtc;
    };
    QList<Abandoned> abandoned;
    while (query.next()) {
        const QString recorder = query.value(1).toString();
        const QDateTime started = UtcFromText(query.value(2).toString());
        const QDateTime lastRow = UtcFromText(query.value(3).toString());
        const QDateTime last = lastRow.isValid() && lastRow > started ? lastRow : started;
        const bool gone = recorder.isEmpty() ? last.isValid() && last.secsTo(now) > kUnnamedRecorderQuietSeconds
                                             : RecordingProcessGone(recorder);
        if (gone)
            abandoned.append({query.value(0).toLongLong(), last});
    }
    query.finish();
    int closed = 0;
    for (const Abandoned &run : abandoned) {
        const QDateTime at = run.lastUtc.isValid() ? run.lastUtc : now;
        if (!connection_.execute(
                QStringLiteral("UPDATE runs SET ended_utc = ?, ended_local = ?, ending = ?, "
                               "row_count = (SELECT count(*) FROM rows WHERE run_id = ?) WHERE id = ? AND ending IS NULL"),
                {UtcText(at), LocalText(at.toLocalTime()), RunEnding::Interrupted, run.run, run.run}))
            return -1;
        ++closed;
    }
    return closed;
}

bool RunWriter::AppendEvent(qint64 run, const QDateTime &utc, const QString &kind, const QString &text)
{
    return connection_.execute(QStringLiteral("INSERT INTO events (run_id, utc, kind, text) VALUES (?, ?, ?, ?)"),
                               {run, UtcText(utc), kind, text});
}

bool RunWriter::SetPlace(qint64 run, const SurveyPlace &place)
{
    QVariantList values = PlaceValues(place);
    values << run;
    QSqlQuery query(connection_.db());
    query.prepare(QStringLiteral("UPDATE runs SET %1, place_edits = place_edits + 1 WHERE id = ?").arg(PlaceAssignments()));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return connection_.fail(query.lastError());
    return query.numRowsAffected() > 0;
}

bool RunWriter::DeleteRun(qint64 run)
{
    QSqlQuery query(connection_.db());
    query.prepare(QStringLiteral("DELETE FROM runs WHERE id = ?"));
    query.addBindValue(run);
    if (!query.exec())
        return connection_.fail(query.lastError());
    return query.numRowsAffected() > 0;
}

}  // namespace velt
