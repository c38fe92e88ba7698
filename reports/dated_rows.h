#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace velt {

// A live reading is labelled with its time of day alone ("23:59:58"): within
// one day that is all a protocol needs, the day being in its header. A run
// that goes on past midnight gives each row its date as well, the way a
// logger record's label has it ("23:59:58 12.12.26").

// True when the readings were not all taken on one day.
bool SpansMidnight(const QList<QDate> &days);

// The time of day with its date: "23:59:58 12.12.26".
QString DatedTimeLabel(const QString &time, const QDate &day);

// The labels with their dates when the days are more than one, else as
// they are. days[i] is the day of labels[i]; a label without one is kept.
QStringList DatedAcrossMidnight(const QStringList &labels, const QList<QDate> &days);

// The same on a table under its header row: table[i + 1]'s time label is
// of days[i].
void DateTableAcrossMidnight(QList<QStringList> &table, const QList<QDate> &days);

struct ArchivedRow;
// The day of each archived row by the workstation's clock; none for a
// logger record, whose label carries its own date.
QList<QDate> DaysOfRows(const QList<ArchivedRow> &rows);

}  // namespace velt
