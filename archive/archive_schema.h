#pragma once

#include <QString>

class QSqlDatabase;

namespace velt {

// The archive's schema, one for the station's SQLite file and the central
// PostgreSQL database, versioned. Version 1 held runs and rows; version 2
// keeps each run's row count in the run, so that listing thousands of runs
// never reads their rows; version 3 adds the station, the forwarding marks
// and gaps; version 4 a run's events; version 5 the stations' reports
// to the central archive.
inline constexpr int kArchiveSchemaVersion = 5;

// Creates the schema in an empty archive or brings an older one up to the
// current version, in one transaction. False with the reason when the
// archive comes from a newer program or a step fails.
bool PrepareArchiveSchema(QSqlDatabase &db, QString *error);

// The version-1 schema as the first archives were written: kept for the
// migration test and for nothing else.
bool CreateArchiveSchemaVersion1(QSqlDatabase &db, QString *error);

}  // namespace velt
