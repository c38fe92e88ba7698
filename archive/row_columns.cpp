/*
 * Maps archived rows to and from the 19 columns of the rows table, all taken from one column list.
 * RowColumns and InsertRowStatement name the columns for writing, and RowValues fills them in that
 * order. ReadRowColumns names the nine columns from seq to gap, which RowOfQuery and the in-place
 * readers for SQLite and libpq decode at fixed offsets from a first column. Adding or moving a
 * column means keeping kColumns, RowValues and ReadColumn in step.
 */
#include "archive/row_columns.h"

#include "archive/postgres_rows.h"
#include "archive/sqlite_rows.h"
#include "archive/utc_text.h"
#include "measure/indices.h"

#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <array>

namespace velt {

namespace {

// The columns in the order they are written; those read back, in the order
// they are read, are the run's row from seq to gap.
constexpr std::array<const char *, 19> kColumns = {
    "run_id", "seq", "time_label", "utc", "rh_word", "ta_word", "tg_word", "address", "record", "gap",
    "thc", "wbgt", "rh", "ta", "tg", "tw", "td", "tr", "w"};
// Indices into kColumns: seq is at 1, and the nine read columns run from seq to gap at 9.
constexpr std::size_t kFirstRead = 1, kReadCount = 9;  // seq … gap

// Offsets from the first read column, in kColumns' order from seq; they must stay aligned with
// kFirstRead and kReadCount.
enum ReadColumn { Seq, TimeLabel, Utc, RhWord, TaWord, TgWord, Address, Record, Gap };

QString joined(std::size_t from, std::size_t count, const QString &prefix)
{
    QStringList names;
    for (std::size_t i = from; i < from + count; ++i)
        names << prefix + QLatin1String(kColumns[i]);
    return names.join(QStringLiteral(", "));
}

QVariant shown(float value) { return RoundToTenth(value); }

// An invalid time is written as NULL, which leaves the row undated.
QVariant stamp(const QDateTime &utc) { return utc.isValid() ? QVariant(UtcText(utc)) : QVariant(); }

QByteArray recordBytes(const LoggerRecord &record)
{
    const std::array<std::uint8_t, kLoggerRecordBytes> bytes = EncodeLoggerRecord(record);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

}  // namespace

std::optional<LoggerRecord> RecordOfColumns(int address, const QByteArray &bytes)
{
    if (bytes.size() != kLoggerRecordBytes)
        return std::nullopt;
    std::array<std::uint8_t, kLoggerRecordBytes> raw{};
    std::copy(bytes.cbegin(), bytes.cend(), raw.begin());
    // The address is narrowed to 16 bits for the decoder.
    return DecodeLoggerRecord(static_cast<std::uint16_t>(address), raw);
}

QString RowColumns() { return joined(0, kColumns.size(), {}); }

QString InsertRowStatement()
{
    QStringList marks;
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO rows (%1) VALUES (%2)").arg(RowColumns(), marks.join(QStringLiteral(", ")));
}

QString ReadRowColumns(const QString &prefix) { return joined(kFirstRead, kReadCount, prefix); }

QVariantList RowValues(qint64 run, const ArchivedRow &row)
{
    QVariantList values;
    values.reserve(kColumns.size());
    values << run << row.seq;
    // A gap row is written with zero words, no logger record, gap 1 and nine NULL shown values.
    // That still makes 19 values: 2 + 2 + 3 + 3 + 9.
    if (row.gap) {
        values << row.timeLabel << stamp(row.utc);
        values << 0 << 0 << 0;
        values << QVariant() << QVariant() << 1;  // address, record, gap
        for (int i = 0; i < 9; ++i)
            values << QVariant();
        return values;
    }
    const MeasurementRecord shownRow = row.shownRecord();
    const DerivedIndices &d = shownRow.derived;
    values << shownRow.time << stamp(row.utc);
    values << row.rh << row.ta << row.tg;
    values << (row.record ? QVariant(row.record->address) : QVariant());
    values << (row.record ? QVariant(recordBytes(*row.record)) : QVariant());
    values << 0;
    // The shown values follow kColumns from thc to w; only td may be absent, and then it is
    // written as NULL.
    for (float value : {d.THC, d.WBGT, shownRow.RH, shownRow.ta, shownRow.tgColumn(), d.tw})
        values << shown(value);
    values << (d.td ? shown(*d.td) : QVariant());
    values << shown(d.tr) << shown(d.W);
    return values;
}

ArchivedRow RowOfQuery(const QSqlQuery &query, int first)
{
    // The column index is first plus the offset: with first 0 and "seq, …, gap" selected, Utc
    // reads column 2.
    const auto at = [&query, first](ReadColumn column) { return query.value(first + column); };
    ArchivedRow row;
    row.seq = at(Seq).toInt();
    row.timeLabel = at(TimeLabel).toString();
    if (!at(Utc).isNull())
        row.utc = UtcFromText(at(Utc).toString());
    row.rh = static_cast<std::uint16_t>(at(RhWord).toUInt());
    row.ta = static_cast<std::uint16_t>(at(TaWord).toUInt());
    row.tg = static_cast<std::uint16_t>(at(TgWord).toUInt());
    // Without an address the row has no record; with an address, record bytes of the wrong length
    // also give none.
    if (!at(Address).isNull())
        row.record = RecordOfColumns(at(Address).toInt(), at(Record).toByteArray());
    row.gap = at(Gap).toInt() != 0;
    return row;
}

namespace {

// A row from cells read in place, SQLite's or libpq's alike.
template <class Cells>
ArchivedRow rowOfCells(const Cells &cells, int first)
{
    ArchivedRow row;
    row.seq = static_cast<int>(cells.integer(first + Seq));
    row.timeLabel = cells.text(first + TimeLabel);
    if (!cells.isNull(first + Utc))
        row.utc = UtcFromText(cells.latin1View(first + Utc));
    row.rh = static_cast<std::uint16_t>(cells.integer(first + RhWord));
    row.ta = static_cast<std::uint16_t>(cells.integer(first + TaWord));
    row.tg = static_cast<std::uint16_t>(cells.integer(first + TgWord));
    if (!cells.isNull(first + Address))
        row.record = RecordOfColumns(static_cast<int>(cells.integer(first + Address)), cells.bytes(first + Record));
    row.gap = cells.integer(first + Gap) != 0;
    return row;
}

}  // namespace

ArchivedRow RowOfStep(const SqliteRow &cells, int first) { return rowOfCells(cells, first); }

ArchivedRow RowOfPostgres(const PostgresRow &cells, int first) { return rowOfCells(cells, first); }

}  // namespace velt
