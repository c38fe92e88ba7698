#pragma once

#include "archive/sql_dialect.h"

#include <QString>

class QSqlDatabase;

namespace velt {

// The archive's schema, one for the station's SQLite file and the central
// PostgreSQL database, versioned. Version 1 held runs and rows; version 2
// keeps each run's row count in the run, so that listing thousands of runs
// never reads their rows; version 3 adds the station, the forwarding marks
// and gaps; version 4 a run's events; version 5 the stations' reports
// to the central archive; version 6 where in a survey a run was measured;
// version 7 the process recording a run; version 8 the central archive's
// rows by month, each run's span, and velt-web's sessions.
inline constexpr int kArchiveSchemaVersion = 8;

// A run's rows are numbered from 1 without holes: row n is the run's n-th,
// and its number is its seq. The stations' recorders number them so, one
// after another, and the central archive receives them in order. So a
// run's count is its last number, which its part of the key finds at once,
// and what a station still owes the central archive of a run is the rows
// past the last number sent. Where it matters the rule is checked: reading
// a whole run (a row out of place is damage), ending a run (the count it
// writes down is the rows it has), and the backlog (a mark past the run's
// end owes nothing).

// A run's count of rows as a column of runs: in a station's archive the
// last number of a run still recording, the count written down at its end
// for one that ended; the central archive keeps its count as rows arrive.
QString RunRowCount(SqlDialect dialect);

// Creates the schema in an empty archive or brings an older one up to the
// current version, in one transaction. False with the reason when the
// archive comes from a newer program or a step fails. upTo stops at an
// earlier version: the migration tests make the archives of earlier
// versions so.
bool PrepareArchiveSchema(QSqlDatabase &db, QString *error, int upTo = kArchiveSchemaVersion);

// The version-1 schema as the first archives were written: kept for the
// migration test and for nothing else.
bool CreateArchiveSchemaVersion1(QSqlDatabase &db, QString *error);

}  // namespace velt
