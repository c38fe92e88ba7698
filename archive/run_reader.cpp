#include "archive/run_reader.h"

#include "archive/archive_connection.h"
#include "archive/place_columns.h"
#include "archive/archive_schema.h"
#include "archive/row_columns.h"
#include "archive/sqlite_rows.h"
#include "archive/utc_text.h"
#include "text/russian_plural.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace velt {

QString DamagedArchiveText(int read, int expected)
{
    // "из" takes the genitive: из 1 записи, из 21 записи, из 11 записей.
    return QStringLiteral("Архив повреждён: прочитано %1 из %2 %3")
        .arg(read)
        .arg(expected)
        .arg(RussianPlural(expected, QStringLiteral("записи"), QStringLiteral("записей"), QStringLiteral("записей")));
}

QList<RunSummary> RunReader::summaries(const QString &where, const QVariantList &values)
{
    QList<RunSummary> runs;
    connection_.clearError();
    QSqlQuery query(connection_.db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, uuid, kind, started_utc, started_local, ended_local, ending, port, "
                                 "meter_type, meter_subtype, meter_model, host, program_version, settings, %2, "
                                 "station, ended_utc, place_edits, %3 FROM runs %1 ORDER BY started_utc DESC, id DESC")
                      .arg(where, RunRowCount(connection_.dialect()), PlaceColumns()));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        connection_.fail(query.lastError());
        return runs;
    }
    while (query.next()) {
        RunSummary r;
        r.id = query.value(0).toLongLong();
        r.uuid = query.value(1).toString();
        r.kind = query.value(2).toString();
        r.startedUtc = QDateTime::fromString(query.value(3).toString(), Qt::ISODateWithMs);
        r.startedLocal = query.value(4).toString();
        r.endedLocal = query.value(5).toString();
        r.ending = query.value(6).toString();
        r.port = query.value(7).toString();
        r.meterType = query.value(8).toInt();
        if (!query.value(9).isNull())
            r.meterSubType = query.value(9).toInt();
        r.meterModel = query.value(10).toString();
        r.host = query.value(11).toString();
        r.programVersion = query.value(12).toString();
        r.settings = query.value(13).toString();
        r.rows = query.value(14).toInt();
        r.station = query.value(15).toString();
        if (!query.value(16).isNull())
            r.endedUtc = QDateTime::fromString(query.value(16).toString(), Qt::ISODateWithMs);
        r.placeEdits = query.value(17).toInt();
        r.place = PlaceOfQuery(query, 18);
        runs << r;
    }
    if (query.lastError().isValid())
        connection_.fail(query.lastError());
    return runs;
}

QList<RunSummary> RunReader::ListRuns(const QString &kind, const QString &station)
{
    QStringList conditions;
    QVariantList values;
    if (!kind.isEmpty()) {
        conditions << QStringLiteral("kind = ?");
        values << kind;
    }
    if (!station.isEmpty()) {
        conditions << QStringLiteral("station = ?");
        values << station;
    }
    return summaries(conditions.isEmpty() ? QString() : QStringLiteral("WHERE ") + conditions.join(QLatin1String(" AND ")),
                     values);
}

QList<RunSummary> RunReader::SurveyRuns(const QString &survey)
{
    return summaries(QStringLiteral("WHERE survey = ?"), {survey});
}

QList<SurveySummary> RunReader::Surveys()
{
    QList<SurveySummary> surveys;
    connection_.clearError();
    QSqlQuery query(connection_.db());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT survey, count(*), count(DISTINCT workplace), min(started_utc), "
                                   "max(started_utc) FROM runs WHERE survey IS NOT NULL GROUP BY survey "
                                   "ORDER BY max(started_utc) DESC, survey"))) {
        connection_.fail(query.lastError());
        return surveys;
    }
    while (query.next())
        surveys.append({query.value(0).toString(), query.value(1).toInt(), query.value(2).toInt(),
                        QDateTime::fromString(query.value(3).toString(), Qt::ISODateWithMs),
                        QDateTime::fromString(query.value(4).toString(), Qt::ISODateWithMs)});
    return surveys;
}

std::optional<RunSummary> RunReader::FindRun(qint64 run)
{
    const QList<RunSummary> found = summaries(QStringLiteral("WHERE id = ?"), {run});
    return found.isEmpty() ? std::nullopt : std::optional<RunSummary>(found.first());
}

std::optional<RunSummary> RunReader::LastRun()
{
    const QList<RunSummary> found =
        summaries(QStringLiteral("WHERE id = (SELECT id FROM runs ORDER BY started_utc DESC, id DESC LIMIT 1)"), {});
    return found.isEmpty() ? std::nullopt : std::optional<RunSummary>(found.first());
}

QList<ArchivedRow> RunReader::RowsAfter(qint64 run, int after, int limit)
{
    QList<ArchivedRow> rows;
    rows.reserve(std::min(limit, 10000));
    readRowsAfter(run, after, limit, rows);
    return rows;
}

bool RunReader::ReadWholeRun(const RunSummary &run, QList<ArchivedRow> *rows, QString *problem)
{
    // Room for the rows the run says it has: none of them is moved again.
    rows->clear();
    rows->reserve(run.rows);
    readRowsAfter(run.id, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), *rows);
    // Rows are numbered from 1 without holes: the rows up to the first out
    // of its place are the run's, the rest is damage.
    qsizetype inPlace = 0;
    while (inPlace < rows->size() && (*rows)[inPlace].seq == inPlace + 1)
        ++inPlace;
    const bool whole = connection_.lastError().isEmpty() && inPlace == rows->size();
    if (whole && rows->size() >= run.rows)
        return true;
    rows->resize(inPlace);
    if (problem)
        *problem = DamagedArchiveText(static_cast<int>(inPlace), std::max(run.rows, static_cast<int>(inPlace) + 1));
    return false;
}

bool RunReader::ReadRunPages(const RunSummary &run, int pageRows, const RowPage &take, QString *problem)
{
    QList<ArchivedRow> page;
    page.reserve(pageRows);
    int inPlace = 0;
    for (;;) {
        page.clear();
        readRowsAfter(run.id, inPlace, pageRows, page);
        const bool read = connection_.lastError().isEmpty();
        // As in ReadWholeRun: the rows up to the first out of its place.
        qsizetype ordered = 0;
        while (ordered < page.size() && page[ordered].seq == inPlace + ordered + 1)
            ++ordered;
        const bool whole = read && ordered == page.size();
        page.resize(ordered);
        inPlace += static_cast<int>(ordered);
        if (!page.isEmpty() && !take(page))
            return true;
        if (!whole || page.size() < pageRows) {
            if (whole && inPlace >= run.rows)
                return true;
            if (problem)
                *problem = DamagedArchiveText(inPlace, std::max(run.rows, inPlace + 1));
            return false;
        }
    }
}

void RunReader::readRowsAfter(qint64 run, int after, int limit, QList<ArchivedRow> &rows)
{
    connection_.clearError();
    static const QByteArray select =
        QStringLiteral("SELECT %1 FROM rows WHERE run_id = ? AND seq > ? ORDER BY seq LIMIT ?").arg(ReadRowColumns()).toLatin1();
    if (sqlite3 *handle = SqliteHandleOf(connection_.db())) {
        QString reason;
        const bool read = StepRows(
            handle, select.constData(), {run, after, limit},
            [&rows](const SqliteRow &cells) { rows.append(RowOfStep(cells, 0)); }, &reason);
        // A damaged page ends the stepping with an error, not with the end
        // of the rows: the caller must not take what came as the whole run.
        if (!read)
            connection_.fail(QSqlError(reason, {}, QSqlError::StatementError));
        return;
    }
    QSqlQuery query(connection_.db());
    query.setForwardOnly(true);
    query.prepare(QString::fromLatin1(select));
    query.addBindValue(run);
    query.addBindValue(after);
    query.addBindValue(limit);
    if (!query.exec()) {
        connection_.fail(query.lastError());
        return;
    }
    while (query.next())
        rows << RowOfQuery(query, 0);
    // A damaged page ends the stepping with an error, not with the end of
    // the rows: the caller must not take what came as the whole run.
    if (query.lastError().isValid())
        connection_.fail(query.lastError());
}

QList<RunEvent> RunReader::Events(qint64 run)
{
    QList<RunEvent> events;
    connection_.clearError();
    QSqlQuery query(connection_.db());
    query.prepare(QStringLiteral("SELECT utc, kind, text FROM events WHERE run_id = ? ORDER BY utc"));
    query.addBindValue(run);
    if (!query.exec()) {
        connection_.fail(query.lastError());
        return events;
    }
    while (query.next())
        events.append({UtcFromText(query.value(0).toString()), query.value(1).toString(), query.value(2).toString()});
    return events;
}

QList<StationSnapshot> RunReader::Stations()
{
    QList<StationSnapshot> stations;
    // Each station's newest run, by the index on (station, id).
    const QList<RunSummary> newest = summaries(QStringLiteral("WHERE id IN (SELECT max(id) FROM runs GROUP BY station)"), {});
    if (!connection_.lastError().isEmpty())
        return stations;
    QHash<qint64, qsizetype> byRun;
    for (const RunSummary &run : newest) {
        byRun.insert(run.id, stations.size());
        stations << StationSnapshot{run, std::nullopt, std::nullopt, {}};
    }
    // Their last rows: in a station's file each found at the end of its
    // run's key; on the server by the number and time the run keeps of
    // it, so that only its month is read.
    QSqlQuery query(connection_.db());
    query.setForwardOnly(true);
    const QString newestRuns = QStringLiteral("r.id IN (SELECT max(id) FROM runs GROUP BY station)");
    const QString lastRows =
        connection_.dialect() == SqlDialect::PostgreSQL
            ? QStringLiteral("SELECT w.run_id, %1 FROM runs r JOIN rows w ON w.run_id = r.id AND w.seq = r.last_seq "
                             "AND w.utc = r.last_row_utc WHERE %2 "
                             "UNION ALL SELECT w.run_id, %1 FROM runs r JOIN rows w ON w.run_id = r.id "
                             "AND w.seq = r.last_seq AND w.utc IS NULL WHERE r.last_row_utc IS NULL AND %2")
            : QStringLiteral("SELECT w.run_id, %1 "
                             "FROM rows w JOIN (SELECT r.id AS run_id, (SELECT max(seq) FROM rows WHERE run_id = r.id) AS seq "
                             "FROM runs r WHERE %2) last "
                             "ON w.run_id = last.run_id AND w.seq = last.seq");
    if (!query.exec(lastRows.arg(ReadRowColumns(QStringLiteral("w.")), newestRuns))) {
        connection_.fail(query.lastError());
        return {};
    }
    while (query.next())
        if (const auto at = byRun.constFind(query.value(0).toLongLong()); at != byRun.constEnd())
            stations[*at].lastRow = RowOfQuery(query, 1);
    if (!query.exec(QStringLiteral("SELECT name, reported_utc, backlog FROM stations"))) {
        connection_.fail(query.lastError());
        return {};
    }
    QHash<QString, std::pair<QDateTime, qint64>> reports;
    while (query.next())
        reports.insert(query.value(0).toString(), {UtcFromText(query.value(1).toString()), query.value(2).toLongLong()});
    for (StationSnapshot &station : stations)
        if (const auto report = reports.constFind(station.run.station); report != reports.constEnd()) {
            station.reportedUtc = report->first;
            station.backlog = report->second;
        }
    std::sort(stations.begin(), stations.end(),
              [](const StationSnapshot &a, const StationSnapshot &b) { return a.run.station < b.run.station; });
    return stations;
}

}  // namespace velt
