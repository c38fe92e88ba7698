#include "archive/archive_schema.h"

#include "archive/row_months.h"
#include "archive/sql_dialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace velt {

namespace {

// One run: a monitoring session or a logger download.
const char *const kRunsVersion1 = R"(
CREATE TABLE runs (
  id {ID},
  uuid TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  started_utc TEXT NOT NULL,
  started_local TEXT NOT NULL,
  ended_utc TEXT,
  ended_local TEXT,
  ending TEXT,
  port TEXT,
  meter_type INTEGER,
  meter_subtype INTEGER,
  meter_model TEXT,
  host TEXT,
  program_version TEXT,
  settings TEXT
))";

// One reading or one logger record: the words as they came, the time label
// as shown, and the shown values for other tools to query.
const char *const kRows = R"(
CREATE TABLE rows (
  run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  time_label TEXT NOT NULL,
  utc TEXT,
  rh_word INTEGER NOT NULL,
  ta_word INTEGER NOT NULL,
  tg_word INTEGER NOT NULL,
  address INTEGER,
  record {BLOB},
  thc {REAL}, wbgt {REAL}, rh {REAL}, ta {REAL}, tg {REAL}, tw {REAL}, td {REAL}, tr {REAL}, w {REAL},
  PRIMARY KEY (run_id, seq)
){NO_ROWID})";

const char *const kRunsByStart = "CREATE INDEX runs_by_start ON runs(started_utc DESC, id DESC)";

bool run(QSqlDatabase &db, const QString &statement, QString *error)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool runAll(QSqlDatabase &db, const QStringList &statements, QString *error)
{
    for (const QString &statement : statements)
        if (!run(db, statement, error))
            return false;
    return true;
}

bool hasTables(QSqlDatabase &db) { return db.tables().contains(QStringLiteral("runs")); }

// The steps from each version to the next, in order.
bool migrateFrom1To2(QSqlDatabase &db, QString *error)
{
    return runAll(db,
                  {QStringLiteral("ALTER TABLE runs ADD COLUMN row_count INTEGER NOT NULL DEFAULT 0"),
                   QStringLiteral("UPDATE runs SET row_count = (SELECT count(*) FROM rows WHERE rows.run_id = runs.id)")},
                  error);
}

// Version 3: the station that recorded a run, how far a station has sent
// each run to the central archive, and gaps (a reading the meter missed).
bool migrateFrom2To3(QSqlDatabase &db, QString *error)
{
    return runAll(db,
                  {QStringLiteral("ALTER TABLE runs ADD COLUMN station TEXT"),
                   QStringLiteral("UPDATE runs SET station = host"),
                   QStringLiteral("ALTER TABLE runs ADD COLUMN forward_to TEXT"),
                   QStringLiteral("ALTER TABLE runs ADD COLUMN sent_seq INTEGER NOT NULL DEFAULT -1"),
                   QStringLiteral("ALTER TABLE runs ADD COLUMN sent_ending TEXT"),
                   QStringLiteral("ALTER TABLE rows ADD COLUMN gap INTEGER NOT NULL DEFAULT 0"),
                   QStringLiteral("CREATE INDEX runs_by_station ON runs(station, started_utc DESC)"),
                   QStringLiteral("CREATE INDEX runs_to_forward ON runs(forward_to)")},
                  error);
}

// Version 4: what happened during a run beside its rows (an alarm raised
// or cleared), in time order.
bool migrateFrom3To4(QSqlDatabase &db, QString *error)
{
    return runAll(db,
                  {QStringLiteral("CREATE TABLE events (run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, "
                                  "utc TEXT NOT NULL, kind TEXT NOT NULL, text TEXT NOT NULL)"),
                   QStringLiteral("CREATE INDEX events_by_run ON events(run_id, utc)")},
                  error);
}

// Version 5: what each station last told the central archive about itself
// (its backlog, and when), for the fleet's dashboard; a station's newest run
// found by its name without a sort. The reports are no readings: a table of
// them left behind when the others were dropped is taken as it is.
bool migrateFrom4To5(QSqlDatabase &db, QString *error)
{
    return runAll(db,
                  {QStringLiteral("CREATE TABLE IF NOT EXISTS stations (name TEXT PRIMARY KEY, reported_utc TEXT NOT NULL, "
                                  "backlog INTEGER NOT NULL)"),
                   QStringLiteral("CREATE INDEX IF NOT EXISTS runs_by_station_id ON runs(station, id)")},
                  error);
}

// Version 6: where in a workplace survey a run was measured, and how many
// times that was changed, so that a station sends a change on.
bool migrateFrom5To6(QSqlDatabase &db, QString *error)
{
    const SqlDialect dialect = DialectOf(db);
    return runAll(db,
                  {QStringLiteral("ALTER TABLE runs ADD COLUMN survey TEXT"),
                   QStringLiteral("ALTER TABLE runs ADD COLUMN survey_organisation TEXT"),
                   QStringLiteral("ALTER TABLE runs ADD COLUMN survey_date TEXT"),
                   QStringLiteral("ALTER TABLE runs ADD COLUMN survey_period TEXT"),
                   QStringLiteral("ALTER TABLE runs ADD COLUMN workplace TEXT"),
                   InDialect(dialect, "ALTER TABLE runs ADD COLUMN workplace_area {REAL}"),
                   QStringLiteral("ALTER TABLE runs ADD COLUMN point_number INTEGER"),
                   InDialect(dialect, "ALTER TABLE runs ADD COLUMN height_m {REAL}"),
                   QStringLiteral("ALTER TABLE runs ADD COLUMN posture TEXT"),
                   QStringLiteral("ALTER TABLE runs ADD COLUMN place_edits INTEGER NOT NULL DEFAULT 0"),
                   QStringLiteral("ALTER TABLE runs ADD COLUMN sent_place_edits INTEGER NOT NULL DEFAULT 0"),
                   QStringLiteral("CREATE INDEX runs_by_survey ON runs(survey)")},
                  error);
}

// Version 7: which process records a run, so that a run a crash left open
// is told from one another program still records.
bool migrateFrom6To7(QSqlDatabase &db, QString *error)
{
    return runAll(db, {QStringLiteral("ALTER TABLE runs ADD COLUMN recorder TEXT")}, error);
}

// Version 8: on the central archive, the rows partitioned by the month
// of their time, so that old months go whole and a question of a time
// range reads only its months; each run's span of times and its last row,
// kept as the rows arrive, so that neither needs the rows to be found; and
// the dashboard's sessions, so that several velt-web processes share them
// and a restart logs nobody out. A station's own file keeps its rows in
// one table: its spans stay empty. The sessions are no readings: a table
// of them left behind when the others were dropped is taken as it is.
bool migrateFrom7To8(QSqlDatabase &db, QString *error)
{
    const SqlDialect dialect = DialectOf(db);
    if (!runAll(db,
                {InDialect(dialect, "ALTER TABLE runs ADD COLUMN earliest_utc {STAMP}"),
                 InDialect(dialect, "ALTER TABLE runs ADD COLUMN latest_utc {STAMP}"),
                 QStringLiteral("ALTER TABLE runs ADD COLUMN last_seq INTEGER"),
                 InDialect(dialect, "ALTER TABLE runs ADD COLUMN last_row_utc {STAMP}"),
                 QStringLiteral("CREATE TABLE IF NOT EXISTS web_sessions (token_hash TEXT PRIMARY KEY, "
                                "user_name TEXT NOT NULL, created_utc TEXT NOT NULL, expires_utc TEXT NOT NULL)"),
                 QStringLiteral("CREATE INDEX IF NOT EXISTS web_sessions_by_expiry ON web_sessions(expires_utc)")},
                error))
        return false;
    if (dialect != SqlDialect::PostgreSQL)
        return true;
    return PartitionRowsByMonth(db, error)
           && runAll(db,
                     {QStringLiteral("UPDATE runs SET earliest_utc = s.earliest, latest_utc = s.latest FROM "
                                     "(SELECT run_id, min(utc) AS earliest, max(utc) AS latest FROM rows GROUP BY run_id) s "
                                     "WHERE runs.id = s.run_id"),
                      QStringLiteral("UPDATE runs SET last_seq = l.seq, last_row_utc = l.utc FROM "
                                     "(SELECT DISTINCT ON (run_id) run_id, seq, utc FROM rows ORDER BY run_id, seq DESC) l "
                                     "WHERE runs.id = l.run_id"),
                      QStringLiteral("CREATE INDEX runs_by_latest ON runs(latest_utc)")},
                     error);
}

}  // namespace

QString RunRowCount(SqlDialect dialect)
{
    // A station's archive appends a row at a time, and keeping a count in
    // the run's row as well would write a second page with every reading.
    // An ended run has its count written down: looking up the last row of
    // each of a thousand runs costs a listing several times what it reads
    // otherwise.
    if (dialect == SqlDialect::SQLite)
        return QStringLiteral("(CASE WHEN runs.ending IS NULL "
                              "THEN (SELECT COALESCE(max(seq), 0) FROM rows WHERE rows.run_id = runs.id) "
                              "ELSE runs.row_count END)");
    return QStringLiteral("row_count");
}

bool CreateArchiveSchemaVersion1(QSqlDatabase &db, QString *error)
{
    const SqlDialect dialect = DialectOf(db);
    return runAll(db,
                  {InDialect(dialect, kRunsVersion1), InDialect(dialect, kRows), QString::fromLatin1(kRunsByStart)},
                  error)
           && WriteSchemaVersion(db, 1, error);
}

bool PrepareArchiveSchema(QSqlDatabase &db, QString *error, int upTo)
{
    const auto tooNew = [error](int version) {
        if (error)
            *error = QStringLiteral("архив записан более новой версией программы (схема %1)").arg(version);
        return false;
    };
    int version = ReadSchemaVersion(db, error);
    if (version < 0)
        return false;
    if (version > kArchiveSchemaVersion)
        return tooNew(version);
    if (version >= upTo)
        return true;
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // Another station may have prepared it while this one waited.
    bool ok = LockSchemaChanges(db, error) && (version = ReadSchemaVersion(db, error)) >= 0;
    if (ok && version > kArchiveSchemaVersion) {
        db.rollback();
        return tooNew(version);
    }
    if (ok && version == 0 && !hasTables(db)) {
        ok = CreateArchiveSchemaVersion1(db, error);
        version = 1;
    }
    if (ok && version == 1 && upTo > 1) {
        ok = migrateFrom1To2(db, error);
        version = 2;
    }
    if (ok && version == 2 && upTo > 2) {
        ok = migrateFrom2To3(db, error);
        version = 3;
    }
    if (ok && version == 3 && upTo > 3) {
        ok = migrateFrom3To4(db, error);
        version = 4;
    }
    if (ok && version == 4 && upTo > 4) {
        ok = migrateFrom4To5(db, error);
        version = 5;
    }
    if (ok && version == 5 && upTo > 5) {
        ok = migrateFrom5To6(db, error);
        version = 6;
    }
    if (ok && version == 6 && upTo > 6) {
        ok = migrateFrom6To7(db, error);
        version = 7;
    }
    if (ok && version == 7 && upTo > 7) {
        ok = migrateFrom7To8(db, error);
        version = 8;
    }
    ok = ok && WriteSchemaVersion(db, version, error);
    if (!ok) {
        db.rollback();
        return false;
    }
    return db.commit() || (error && (*error = db.lastError().text(), false));
}

}  // namespace velt
