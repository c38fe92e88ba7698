/*
 * Builds ArchivedRow values for the three kinds of row and turns a stored row back into the record
 * or cells that were shown. A row holding a logger record is always rebuilt from that record
 * through LoggerRow. Any other row is rebuilt from its label and three words, through MakeRecord
 * or a shared RecordMaker. A gap yields only its time.
 */
#include "archive/archive_types.h"

#include "logger/logger_download.h"

namespace velt {

namespace {

// A gap's cells: its time, no values.
QStringList gapCells(const QString &timeLabel)
{
    // The size constructor gives kRecordColumns empty strings, and only the first, the time, is
    // filled.
    QStringList empty(kRecordColumns);
    empty[0] = timeLabel;
    return empty;
}

}  // namespace

ArchivedRow ArchivedRow::Reading(const QString &timeLabel, const QDateTime &utc, std::uint16_t rh, std::uint16_t ta,
                                 std::uint16_t tg)
{
    ArchivedRow row;
    row.timeLabel = timeLabel;
    row.utc = utc;
    row.rh = rh;
    row.ta = ta;
    row.tg = tg;
    return row;
}

// A logger row leaves timeLabel and utc empty, since shownRecord and cells take everything from
// the record through LoggerRow.
ArchivedRow ArchivedRow::Logger(const LoggerRecord &record)
{
    ArchivedRow row;
    row.rh = record.RH;
    row.ta = record.ta;
    row.tg = record.tg;
    row.record = record;
    return row;
}

ArchivedRow ArchivedRow::Gap(const QString &timeLabel, const QDateTime &utc)
{
    ArchivedRow row;
    row.timeLabel = timeLabel;
    row.utc = utc;
    row.gap = true;
    return row;
}

QStringList ArchivedRow::cells() const { return gap ? gapCells(timeLabel) : shownRecord().cells(); }

QStringList ArchivedRow::cells(RecordMaker &maker) const
{
    return gap ? gapCells(timeLabel) : shownRecord(maker).cells();
}

MeasurementRecord ArchivedRow::shownRecord() const
{
    return record ? LoggerRow(*record) : MakeRecord(timeLabel, rh, ta, tg, TgShown::Measured);
}

MeasurementRecord ArchivedRow::shownRecord(RecordMaker &maker) const &
{
    return record ? LoggerRow(*record) : maker.Make(timeLabel, rh, ta, tg, TgShown::Measured);
}

MeasurementRecord ArchivedRow::shownRecord(RecordMaker &maker) &&
{
    // This is the rvalue overload, so the label is moved into maker.Make and the row is left with
    // a moved-from label.
    return record ? LoggerRow(*record) : maker.Make(std::move(timeLabel), rh, ta, tg, TgShown::Measured);
}

}  // namespace velt
