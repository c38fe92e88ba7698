#include "archive/archive_schema.h"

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
  id INTEGER PRIMARY KEY,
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
  record BLOB,
  thc REAL, wbgt REAL, rh REAL, ta REAL, tg REAL, tw REAL, td REAL, tr REAL, w REAL,
  PRIMARY KEY (run_id, seq)
) WITHOUT ROWID)";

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

int userVersion(QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        if (error)
            *error = query.lastError().text();
        return -1;
    }
    return query.value(0).toInt();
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

}  // namespace

bool CreateArchiveSchemaVersion1(QSqlDatabase &db, QString *error)
{
    return runAll(db,
                  {QString::fromLatin1(kRunsVersion1), QString::fromLatin1(kRows), QString::fromLatin1(kRunsByStart),
                   QStringLiteral("PRAGMA user_version = 1")},
                  error);
}

bool PrepareArchiveSchema(QSqlDatabase &db, QString *error)
{
    int version = userVersion(db, error);
    if (version < 0)
        return false;
    if (version > kArchiveSchemaVersion) {
        if (error)
            *error = QStringLiteral("архив записан более новой версией программы (схема %1)").arg(version);
        return false;
    }
    if (version == kArchiveSchemaVersion)
        return true;
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    bool ok = true;
    if (version == 0 && !hasTables(db)) {
        ok = CreateArchiveSchemaVersion1(db, error);
        version = 1;
    }
    if (ok && version == 1) {
        ok = migrateFrom1To2(db, error);
        version = 2;
    }
    ok = ok && run(db, QStringLiteral("PRAGMA user_version = %1").arg(version), error);
    if (!ok) {
        db.rollback();
        return false;
    }
    return db.commit() || (error && (*error = db.lastError().text(), false));
}

}  // namespace velt
