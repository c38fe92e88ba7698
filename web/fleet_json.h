#pragma once

#include "archive/archive_store.h"
#include "measure/local_time_zone.h"
#include "measure/norms.h"
#include "measure/work_category.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace velt {

// The dashboard's JSON, one form for its pages and for other tools: times
// in ISO 8601 with the server's offset, values as numbers, absent values
// as null.

// {"station", "run", "state": "recording"|"silent"|"ended", "state_text",
// "last_time", "thc", "wbgt", "verdict", "class", "category", "backlog",
// "reported"} at now. The readings are judged by norms; the times are local,
// by clock when one is given (many stations in a row).
QJsonObject StationObject(const StationSnapshot &station, const QDateTime &now, const Norms &norms,
                          LocalClock *clock = nullptr);
QJsonArray StationsArray(const QList<StationSnapshot> &stations, const QDateTime &now, const Norms &norms);

// {"id", "station", "kind", "started", "ended", "ending", "rows",
// "meter", "interval", "category", "thc_low", "thc_high"}
QJsonObject RunObject(const RunSummary &run, const Norms &norms);

// A row as the published readings have it ("time", "station", "seq", the
// nine values, "verdict" and "class" with a category; "gap": true), with
// the time label as shown ("label"). A logger record's time is its label's.
// clock: for the rows of a page, their local times at the cost of one.
// Appended to out as text, as a page of five thousand rows is written; or
// as an object.
void AppendRowJson(QByteArray &out, const ArchivedRow &row, const QString &station, WorkCategory category,
                   const Norms &norms, LocalClock *clock = nullptr);
QJsonObject RowObject(const ArchivedRow &row, const QString &station, WorkCategory category, const Norms &norms,
                      LocalClock *clock = nullptr);

}  // namespace velt
