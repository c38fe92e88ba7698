#include "reports/protocol_rows.h"

namespace velt {

namespace {

// A logger record's label carries the date of the meter's clock; a live
// reading's is its time of day alone.
bool labelCarriesItsDate(const ProtocolRow &row) { return row.record.tgShown == TgShown::Raised; }

// Whether the live readings among rows were taken on more than one day.
bool spansMidnight(const QList<ProtocolRow> &rows)
{
    QDate first;
    for (const ProtocolRow &row : rows) {
        if (labelCarriesItsDate(row) || !row.time.isValid())
            continue;
        if (!first.isValid())
            first = row.time.date();
        else if (row.time.date() != first)
            return true;
    }
    return false;
}

}  // namespace

ProtocolRow LoggerProtocolRow(const LoggerRecord &record)
{
    return {LoggerRecordTime(record), LoggerRow(record), false};
}

QString DatedTimeLabel(const QString &time, const QDate &day)
{
    return time + QLatin1Char(' ') + day.toString(QStringLiteral("d.M.yy"));
}

QStringList ProtocolLabels(const QList<ProtocolRow> &rows)
{
    const bool dated = spansMidnight(rows);
    QStringList labels;
    labels.reserve(rows.size());
    for (const ProtocolRow &row : rows) {
        const QString &label = row.record.time;
        labels << (dated && !labelCarriesItsDate(row) && row.time.isValid() && !label.isEmpty()
                       ? DatedTimeLabel(label, row.time.date())
                       : label);
    }
    return labels;
}

QDate FirstDay(const QList<ProtocolRow> &rows)
{
    for (const ProtocolRow &row : rows)
        if (row.time.isValid())
            return row.time.date();
    return {};
}

QDate LastDay(const QList<ProtocolRow> &rows)
{
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        if (row->time.isValid())
            return row->time.date();
    return {};
}

QDateTime ShownTime(const QDateTime &time) { return time.addMSecs(-time.time().msec()); }

}  // namespace velt
