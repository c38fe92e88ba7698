#include "reports/dated_rows.h"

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

}  // namespace velt
