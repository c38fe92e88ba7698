#pragma once

#include "logger/logger_download.h"
#include "measure/measurement_record.h"
#include "measure/wall_clock_time.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace velt {

// One row of a protocol: when it was measured, the reading as its table
// shows it (its time label in record.time), and whether it is a gap, a
// reading the meter missed, which has its time and no values. Every
// protocol, the workbook, the PDF pages and the CSV or tab-separated table,
// and the summary and assessment beside it, are made from these; each
// writer makes its text where it writes it.
struct ProtocolRow {
    WallClockTime time;  // local; a logger record's by the meter's own clock
    MeasurementRecord record;
    bool gap = false;
};

// A live reading is labelled with its time of day alone ("23:59:58"):
// within one day that is all a protocol needs, the day being in its header.
// A protocol whose readings are not all of one day gives each such label
// its date, the way a logger record's label has it ("23:59:58 12.12.26").
// The labels a protocol shows, row for row.
QStringList ProtocolLabels(const QList<ProtocolRow> &rows);

// The same a row at a time: whether the labels carry their dates is found
// over every row first (Add), then each row is labelled by it.
class LabelDating {
public:
    void Add(const ProtocolRow &row);
    bool dated() const { return spans_; }

private:
    QDate first_;
    bool spans_ = false;
};
QString ProtocolLabel(const ProtocolRow &row, bool dated);
// A logger record as a protocol's row, at the meter's own clock's time.
ProtocolRow LoggerProtocolRow(const LoggerRecord &record);

// The time of day with its date: "23:59:58 12.12.26".
QString DatedTimeLabel(const QString &time, const QDate &day);

// The days a protocol's measurement took: its first row's and its last
// row's; invalid for rows without a time.
QDate FirstDay(const QList<ProtocolRow> &rows);
QDate LastDay(const QList<ProtocolRow> &rows);

// A reading's time as its table shows it: in whole seconds; the same of an
// instant counted in milliseconds since 1970 UTC.
QDateTime ShownTime(const QDateTime &time);
qint64 ShownMSecs(qint64 utcMSecs);

}  // namespace velt
