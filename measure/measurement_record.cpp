/*
 * Builds measurement records from the meter's three words and renders their cells. MakeRecord
 * decodes the words and derives the indices. RecordMaker keeps one finished record per distinct
 * combination of words and only stamps each copy with its time. cell and cells turn column values
 * into table texts, with column 0 as the time label and columns 1 to 9 taken from value().
 */
#include "measure/measurement_record.h"

#include <QLocale>
#include <QRegularExpression>

namespace velt {

QStringList MeasurementRecord::cells() const
{
    QStringList texts;
    texts.reserve(kRecordColumns);
    for (int column = 0; column < kRecordColumns; ++column)
        texts << cell(column);
    return texts;
}

std::optional<float> MeasurementRecord::value(int column) const
{
    // Column numbers follow kRecordHeaders. Column 0 and anything outside 1 to 9 have no quantity.
    switch (column) {
    case 1: return derived.THC;
    case 2: return derived.WBGT;
    case 3: return RH;
    case 4: return ta;
    case 5: return tgColumn();
    case 6: return derived.tw;
    case 7: return derived.td;
    case 8: return derived.tr;
    case 9: return derived.W;
    default: return std::nullopt;
    }
}

std::optional<double> MeasurementRecord::shownNumber(int column) const
{
    const std::optional<float> quantity = value(column);
    return quantity ? ShownNumber(*quantity) : std::nullopt;
}

QString MeasurementRecord::cell(int column) const
{
    if (column == 0)
        return time;
    // A column out of range gives an empty text, not the no-value dash.
    if (column < 0 || column >= kRecordColumns)
        return {};
    return ValueCellText(value(column));
}

QString ValueCellText(std::optional<float> quantity) { return quantity ? ShownValue(*quantity) : kNoValueText; }

MeasurementRecord RecordMaker::Make(QString time, std::uint16_t rhWord, std::uint16_t taWord,
                                     std::uint16_t tgWord, TgShown tgShown)
{
    // The three 16-bit words and the tg choice occupy disjoint bits (0–15, 16–31, 32–47, 48), so
    // distinct inputs never share a key. For example, words 1, 2, 3 with Raised give
    // 0x0001000300020001.
    const quint64 key = quint64(rhWord) | quint64(taWord) << 16 | quint64(tgWord) << 32
                        | quint64(tgShown == TgShown::Raised) << 48;
    auto found = known_.find(key);
    if (found == known_.end())
        found = known_.insert(key, MakeRecord(QString(), rhWord, taWord, tgWord, tgShown));
    MeasurementRecord record = *found;
    record.time = std::move(time);
    return record;
}

MeasurementRecord MakeRecord(const QString &time, std::uint16_t rhWord, std::uint16_t taWord,
                             std::uint16_t tgWord, TgShown tgShown)
{
    MeasurementRecord record;
    record.time = time;
    record.RH = DecodeTenths(rhWord);
    record.ta = DecodeTenths(taWord);
    record.tg = DecodeTenths(tgWord);
    record.derived = DeriveIndices(record.RH, record.ta, record.tg);
    record.tgShown = tgShown;
    return record;
}

QString TimeText(const QTime &time)
{
    // Qt's long time format carries the time zone ("t"); the table shows the
    // time of day only.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Each run of "t" is replaced together with the blanks around it by one space. trimmed() then
    // drops a space left at either end.
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    format.replace(zone, QStringLiteral(" "));
    return QLocale::system().toString(time, format.trimmed());
}

}  // namespace velt
