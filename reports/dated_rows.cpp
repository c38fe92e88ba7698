#include "reports/dated_rows.h"

#include "measure/local_time_zone.h"

#include "archive/archive_store.h"

namespace velt {

bool SpansMidnight(const QList<QDate> &days)
{
    QDate first;
    for (const QDate &day : days) {
        if (!day.isValid())
            continue;
        if (!first.isValid())
            first = day;
        else if (day != first)
            return true;
    }
    return false;
}

QString DatedTimeLabel(const QString &time, const QDate &day)
{
    return time + QLatin1Char(' ') + day.toString(QStringLiteral("d.M.yy"));
}

QStringList DatedAcrossMidnight(const QStringList &labels, const QList<QDate> &days)
{
    if (!SpansMidnight(days))
        return labels;
    QStringList dated = labels;
    for (qsizetype i = 0; i < dated.size() && i < days.size(); ++i)
        if (days[i].isValid() && !dated[i].isEmpty())
            dated[i] = DatedTimeLabel(dated[i], days[i]);
    return dated;
}

void DateTableAcrossMidnight(QList<QStringList> &table, const QList<QDate> &days)
{
    if (!SpansMidnight(days))
        return;
    for (qsizetype i = 0; i < days.size() && i + 1 < table.size(); ++i)
        if (days[i].isValid() && !table[i + 1].isEmpty() && !table[i + 1][0].isEmpty())
            table[i + 1][0] = DatedTimeLabel(table[i + 1][0], days[i]);
}

QList<QDate> DaysOfRows(const QList<ArchivedRow> &rows)
{
    QList<QDate> days;
    days.reserve(rows.size());
    LocalClock clock;
    for (const ArchivedRow &row : rows)
        days << (row.record ? QDate() : clock.LocalDate(row.utc));
    return days;
}

}  // namespace velt
