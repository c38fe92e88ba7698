#pragma once

#include "archive/archive_store.h"
#include "measure/local_time_zone.h"
#include "measure/measurement_record.h"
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
// clock: for the rows of many stations, their local times at the cost of
// one.
QJsonObject RowObject(const ArchivedRow &row, const QString &station, WorkCategory category, const Norms &norms,
                      LocalClock *clock = nullptr);

// The same rows of one run appended to a text one after another, as a page
// of five thousand rows is written: what the rows share (the clock's
// offset, the values of each trio of words) is worked out once.
class RowJsonWriter {
public:
    RowJsonWriter(const QString &station, WorkCategory category, const Norms &norms);
    void Append(QByteArray &out, const ArchivedRow &row);

private:
    QString station_;
    WorkCategory category_;
    const Norms &norms_;
    LocalClock clock_;
    RecordMaker maker_;
};

}  // namespace velt
