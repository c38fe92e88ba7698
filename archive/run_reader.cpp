#include "archive/run_reader.h"

#include "archive/archive_connection.h"
#include "archive/place_columns.h"
#include "archive/postgres_rows.h"
#include "archive/archive_schema.h"
#include "archive/row_columns.h"
#include "archive/second_reader.h"
#include "archive/sqlite_rows.h"
#include "archive/utc_text.h"
#include "text/russian_plural.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <vector>

namespace velt {

namespace {

// Rows are numbered from 1 without holes: the rows up to the first out of
// its place are the run's, the rest is damage.
class RowsInPlace {
public:
    explicit RowsInPlace(int before = 0) : before_(before) {}
    // Whether the row numbered seq is the run's next one.
    bool take(int seq)
    {
        if (outOfPlace_ || seq != before_ + count_ + 1) {
            outOfPlace_ = true;
            return false;
        }
        ++count_;
        return true;
    }
    int count() const { return count_; }
    bool outOfPlace() const { return outOfPlace_; }

private:
    int before_;
    int count_ = 0;
    bool outOfPlace_ = false;
};

// A run shorter than this is read on one thread: 4,000 rows took 1.9 ms on
// two, with the thread and the second connection to start, and 1.1 ms on one.
constexpr int kPartsFrom = 8000;
// Rows a part: a new statement for every 2,000 rows costs little, and
// fifteen parts of a 30,000-row run share out well between processors of
// unequal pace.
constexpr int kPartRows = 2000;

}  // namespace

RunReader::RunReader(ArchiveConnection &connection) : connection_(connection) {}

RunReader::~RunReader() = default;

QString DamagedArchiveText(int read, int expected)
{
    // "из" takes the genitive: из 1 записи, из 21 записи, из 11 записей.
    return QStringLiteral("Архив повреждён: прочитано %1 из %2 %3")
        .arg(read)
        .arg(expected)
        .arg(RussianPlural(expected, QStringLiteral("записи"), QStringLiteral("записей"), QStringLiteral("записей")));
}

namespace {

// A reading's answer: true when it was whole (nothing unread or out of its
// place) and reached the run's count; else false, the damage said.
bool runWasRead(bool whole, int count, const RunSummary &run, QString *problem)
{
    if (whole && count >= run.rows)
        return true;
    if (problem)
        *problem = DamagedArchiveText(count, std::max(run.rows, count + 1));
    return false;
}

// A run's columns, as every question about runs reads them, from prefix
// ("r." for a table so named in a join).
QString summaryColumns(SqlDialect dialect, const QString &prefix = {})
{
    QString columns = QStringLiteral("id, uuid, kind, started_utc, started_local, ended_local, ending, port, meter_type, "
                                     "meter_subtype, meter_model, host, program_version, settings, %1, station, ended_utc, "
                                     "place_edits, %2")
                          .arg(RunRowCount(dialect), PlaceColumns());
    if (prefix.isEmpty())
        return columns;
    QStringList named;
    for (const QString &column : columns.split(QStringLiteral(", ")))
        named << (column.startsWith(QLatin1Char('(')) ? column : prefix + column);
    return named.join(QStringLiteral(", "));
}

constexpr int kSummaryColumns = 18;  // and the place's

RunSummary summaryOf(const QSqlQuery &query, int first)
{
    const auto at = [&](int i) { return query.value(first + i); };
    RunSummary r;
    r.id = at(0).toLongLong();
    r.uuid = at(1).toString();
    r.kind = at(2).toString();
    r.startedUtc = UtcFromText(at(3).toString());
    r.startedLocal = at(4).toString();
    r.endedLocal = at(5).toString();
    r.ending = at(6).toString();
    r.port = at(7).toString();
    r.meterType = at(8).toInt();
    if (!at(9).isNull())
        r.meterSubType = at(9).toInt();
    r.meterModel = at(10).toString();
    r.host = at(11).toString();
    r.programVersion = at(12).toString();
    r.settings = at(13).toString();
    r.rows = at(14).toInt();
    r.station = at(15).toString();
    if (!at(16).isNull())
        r.endedUtc = UtcFromText(at(16).toString());
    r.placeEdits = at(17).toInt();
    r.place = PlaceOfQuery(query, first + kSummaryColumns);
    return r;
}

}  // namespace

QList<RunSummary> RunReader::summaries(const QString &where, const QVariantList &values)
{
    QList<RunSummary> runs;
    connection_.clearError();
    QSqlQuery query(connection_.db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %2 FROM runs %1 ORDER BY started_utc DESC, id DESC")
                      .arg(where, summaryColumns(connection_.dialect())));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        connection_.fail(query.lastError());
        return runs;
    }
    if (query.size() > 0)
        runs.reserve(query.size());
    while (query.next())
        runs.append(summaryOf(query, 0));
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
    readRowsAfter(run, after, limit, [&rows](ArchivedRow &&row) { rows.append(std::move(row)); });
    return rows;
}

bool RunReader::ReadWholeRun(const RunSummary &run, QList<ArchivedRow> *rows, QString *problem)
{
    // Room for the rows the run has: none of them is moved again.
    rows->clear();
    rows->reserve(RowsToRead(run));
    return ReadRunRows(run, [rows](ArchivedRow &&row) { rows->append(std::move(row)); }, problem);
}

bool RunReader::ReadRunRows(const RunSummary &run, const RowTake &take, QString *problem)
{
    RowsInPlace inPlace;
    readRowsAfter(run.id, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                  [&](ArchivedRow &&row) {
                      if (inPlace.take(row.seq))
                          take(std::move(row));
                  });
    return runWasRead(connection_.lastError().isEmpty() && !inPlace.outOfPlace(), inPlace.count(), run, problem);
}

int RunReader::PartsOf(int rows)
{
    return rows < kPartsFrom ? 1 : (rows + kPartRows - 1) / kPartRows;
}

int RunReader::RowsToRead(const RunSummary &run)
{
    // The rows are numbered from 1, so the last number bounds those in place.
    QSqlQuery last(connection_.db());
    last.prepare(QStringLiteral("SELECT max(seq) FROM rows WHERE run_id = ?"));
    last.addBindValue(run.id);
    if (!last.exec() || !last.next())
        return 0;  // what the reading itself then finds is all there is
    return std::clamp(last.value(0).toInt(), 0, std::max(run.rows, 0));
}

bool RunReader::ReadRunRowsInParts(const RunSummary &run, int rows, const PartTake &take, QList<int> *kept,
                                   QString *problem)
{
    const QSqlDatabase db = connection_.db();
    const bool oneReader = !SqliteHandleOf(db) || db.databaseName() == QLatin1String(":memory:");
    const int parts = oneReader ? 1 : PartsOf(rows);
    kept->fill(0, parts);
    if (parts == 1) {
        int count = 0;
        const bool whole = ReadRunRows(run, [&](ArchivedRow &&row) {
            ++count;
            take(0, 0, std::move(row));
        }, problem);
        (*kept)[0] = count;
        return whole;
    }
    struct Part {
        bool read = false;
        RowsInPlace inPlace = RowsInPlace(0);
    };
    std::vector<Part> read(static_cast<std::size_t>(parts));
    std::atomic<int> next{0};
    // Part p is the rows after p parts' worth; the last one reads on to the
    // end, rows beyond the run's count included (a run still recorded).
    const auto readParts = [&](RunReader &reader, int readerIndex) {
        for (int p = next++; p < parts; p = next++) {
            // Counted on the reader's own stack and kept when the part is
            // read: the two threads' parts lie side by side, and counting
            // in them bounced one line of memory between the processors at
            // every row.
            RowsInPlace inPlace(p * kPartRows);
            reader.readRowsAfter(run.id, p == 0 ? std::numeric_limits<int>::min() : p * kPartRows,
                                 p == parts - 1 ? std::numeric_limits<int>::max() : kPartRows, [&](ArchivedRow &&row) {
                                     if (inPlace.take(row.seq))
                                         take(readerIndex, p, std::move(row));
                                 });
            read[static_cast<std::size_t>(p)] = {reader.connection_.lastError().isEmpty(), inPlace};
        }
    };
    if (!second_)
        second_ = std::make_unique<SecondReader>(connection_.name());
    // Where the copy could not be opened, the caller reads every part.
    std::future<void> other = second_->Run([&readParts](RunReader *reader) {
        if (reader)
            readParts(*reader, 1);
    });
    readParts(*this, 0);
    other.get();
    // The parts in order, up to the first that is not whole. A part short of
    // its rows ends the run even when a later one has rows: those were
    // recorded after the short part was read, and the rows between are
    // missing from what was read.
    int count = 0;
    bool whole = true;
    for (int p = 0; p < parts && whole; ++p) {
        const Part &part = read[static_cast<std::size_t>(p)];
        (*kept)[p] = part.inPlace.count();
        count += part.inPlace.count();
        whole = part.read && !part.inPlace.outOfPlace() && (p == parts - 1 || part.inPlace.count() == kPartRows);
    }
    return runWasRead(whole, count, run, problem);
}

bool RunReader::ReadRunPages(const RunSummary &run, int pageRows, const RowPage &take, QString *problem)
{
    QList<ArchivedRow> page;
    page.reserve(pageRows);
    RowsInPlace inPlace;
    for (;;) {
        page.clear();
        readRowsAfter(run.id, inPlace.count(), pageRows, [&](ArchivedRow &&row) {
            if (inPlace.take(row.seq))
                page.append(std::move(row));
        });
        const bool whole = connection_.lastError().isEmpty() && !inPlace.outOfPlace();
        if (!page.isEmpty() && !take(page))
            return true;
        if (!whole || page.size() < pageRows)
            return runWasRead(whole, inPlace.count(), run, problem);
    }
}

void RunReader::readRowsAfter(qint64 run, int after, int limit, const RowTake &take)
{
    connection_.clearError();
    static const QByteArray select =
        QStringLiteral("SELECT %1 FROM rows WHERE run_id = ? AND seq > ? ORDER BY seq LIMIT ?").arg(ReadRowColumns()).toLatin1();
    if (sqlite3 *handle = SqliteHandleOf(connection_.db())) {
        QString reason;
        const bool read = StepRows(
            handle, select.constData(), {run, after, limit},
            [&take](const SqliteRow &cells) { take(RowOfStep(cells, 0)); }, &reason);
        // A damaged page ends the stepping with an error, not with the end
        // of the rows: the caller must not take what came as the whole run.
        if (!read)
            connection_.fail(QSqlError(reason, {}, QSqlError::StatementError));
        return;
    }
    // On the server the rows straight from libpq's result: a page of rows
    // is the web's and the exports' bulk read.
    static const QByteArray serverSelect =
        QStringLiteral("SELECT %1 FROM rows WHERE run_id = $1 AND seq > $2 ORDER BY seq LIMIT $3").arg(ReadRowColumns()).toLatin1();
    if (pg_conn *handle = PostgresHandleOf(connection_.db())) {
        QString reason;
        if (!PostgresRows(
                handle, serverSelect.constData(), {run, after, limit},
                [&take](const PostgresRow &cells) { take(RowOfPostgres(cells, 0)); }, &reason))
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
        take(RowOfQuery(query, 0));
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
    connection_.clearError();
    QList<StationSnapshot> stations = connection_.dialect() == SqlDialect::PostgreSQL ? serverStations() : fileStations();
    std::sort(stations.begin(), stations.end(),
              [](const StationSnapshot &a, const StationSnapshot &b) { return a.run.station < b.run.station; });
    return stations;
}

QList<StationSnapshot> RunReader::serverStations()
{
    // One statement, prepared once for the connection: the fleet's
    // overview asks it every few seconds. Each station's newest run, its
    // last row found by the number and time the run keeps of it (only the
    // row's month is read), and its report.
    if (!stationsQuery_) {
        stationsQuery_ = std::make_unique<QSqlQuery>(connection_.db());
        stationsQuery_->setForwardOnly(true);
        const QString rowColumns = ReadRowColumns(QStringLiteral("w."));
        if (!stationsQuery_->prepare(
                QStringLiteral("SELECT %1, rep.reported_utc, rep.backlog, l.* "
                               "FROM runs r JOIN (SELECT max(id) AS id FROM runs GROUP BY station) newest ON newest.id = r.id "
                               "LEFT JOIN stations rep ON rep.name = r.station "
                               "LEFT JOIN LATERAL (SELECT %2 FROM rows w WHERE w.run_id = r.id AND w.seq = r.last_seq "
                               "AND w.utc = r.last_row_utc UNION ALL SELECT %2 FROM rows w WHERE r.last_row_utc IS NULL "
                               "AND w.run_id = r.id AND w.seq = r.last_seq AND w.utc IS NULL) l ON true")
                    .arg(summaryColumns(SqlDialect::PostgreSQL, QStringLiteral("r.")), rowColumns))) {
            connection_.fail(stationsQuery_->lastError());
            stationsQuery_.reset();
            return {};
        }
    }
    QSqlQuery &query = *stationsQuery_;
    if (!query.exec()) {
        connection_.fail(query.lastError());
        stationsQuery_.reset();
        return {};
    }
    QList<StationSnapshot> stations;
    if (query.size() > 0)
        stations.reserve(query.size());
    const int report = kSummaryColumns + PlaceColumnCount();
    while (query.next()) {
        StationSnapshot &station = stations.emplace_back();
        station.run = summaryOf(query, 0);
        if (!query.isNull(report)) {
            station.reportedUtc = UtcFromText(query.value(report).toString());
            station.backlog = query.value(report + 1).toLongLong();
        }
        if (!query.isNull(report + 2))
            station.lastRow = RowOfQuery(query, report + 2);
    }
    if (query.lastError().isValid()) {
        connection_.fail(query.lastError());
        return {};
    }
    query.finish();
    return stations;
}

QList<StationSnapshot> RunReader::fileStations()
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
    // Their last rows, each found at the end of its run's key.
    QSqlQuery query(connection_.db());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
                        "SELECT w.run_id, %1 "
                        "FROM rows w JOIN (SELECT r.id AS run_id, (SELECT max(seq) FROM rows WHERE run_id = r.id) AS seq "
                        "FROM runs r WHERE r.id IN (SELECT max(id) FROM runs GROUP BY station)) last "
                        "ON w.run_id = last.run_id AND w.seq = last.seq")
                        .arg(ReadRowColumns(QStringLiteral("w."))))) {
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
    return stations;
}

}  // namespace velt
