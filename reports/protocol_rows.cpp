#include "reports/protocol_rows.h"

namespace velt {

namespace {

// A logger record's label carries the date of the meter's clock; a live
// reading's is its time of day alone.
bool labelCarriesItsDate(const ProtocolRow &row) { return row.record.tgShown == TgShown::Raised; }

}  // namespace

ProtocolRow LoggerProtocolRow(const LoggerRecord &record)
{
    return {LoggerRecordTime(record), LoggerRow(record), false};
}

QString DatedTimeLabel(const QString &time, const QDate &day)
{
    return time + QLatin1Char(' ') + day.toString(QStringLiteral("d.M.yy"));
}

// Whether the live readings among the rows were taken on more than one day.
void LabelDating::Add(const ProtocolRow &row)
{
    if (spans_ || labelCarriesItsDate(row) || !row.time.isValid())
        return;
    if (!first_.isValid())
        first_ = row.time.date();
    else if (row.time.date() != first_)
        spans_ = true;
}

QString ProtocolLabel(const ProtocolRow &row, bool dated)
{
    const QString &label = row.record.time;
    return dated && !labelCarriesItsDate(row) && row.time.isValid() && !label.isEmpty()
               ? DatedTimeLabel(label, row.time.date())
               : label;
}

QStringList ProtocolLabels(const QList<ProtocolRow> &rows)
{
    LabelDating dating;
    for (const ProtocolRow &row : rows)
        dating.Add(row);
    QStringList labels;
    labels.reserve(rows.size());
    for (const ProtocolRow &row : rows)
        labels << ProtocolLabel(row, dating.dated());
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

// Every clock's offset is whole seconds: the second is cut the same at any.
qint64 ShownMSecs(qint64 utcMSecs) { return utcMSecs - ((utcMSecs % 1000) + 1000) % 1000; }

QDateTime ShownTime(const QDateTime &time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    return time.addMSecs(ShownMSecs(ms) - ms);
}

}  // namespace velt
