#pragma once

#include "measure/indices.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <optional>

namespace velt {

// Header texts of the live and logger tables, in the record's column order:
// time, THC, WBGT, RH, ta, tg, tw, td, tr, W.
inline const QStringList kRecordHeaders = {
    QStringLiteral("Время"),   QStringLiteral("THC,*C"),  QStringLiteral("WBGT,*C"), QStringLiteral("RH,%"),
    QStringLiteral("tв.,*C"),  QStringLiteral("tсф.,*C"),  QStringLiteral("tвт.,*C"), QStringLiteral("tтр.,*C"),
    QStringLiteral("tрад.,*C"), QStringLiteral("W,Вт/м2"),
};

inline constexpr int kRecordColumns = 10;
// Columns of a row that the assessment reads: ТНС, WBGT and W, the last.
inline constexpr int kThcColumn = 1;
inline constexpr int kWbgtColumn = 2;
inline constexpr int kIrradianceColumn = 9;

// What a table, label or chart shows for a dew point that was not computed
// (RH of 0); every consumer keeps the row in step with the others.
inline const QString kNoValueText = QStringLiteral("-");

// The text of a value column for its quantity: the value as shown, or
// kNoValueText where there is none.
QString ValueCellText(std::optional<float> quantity);

// Which tg a row shows: a live row the measured one, a logger row tg'.
enum class TgShown { Measured, Raised };

// One measurement: a time label and nine quantities, single-precision.
struct MeasurementRecord {
    QString time;
    float RH = 0, ta = 0, tg = 0;
    DerivedIndices derived;
    TgShown tgShown = TgShown::Measured;

    // The tg of column 5.
    float tgColumn() const { return tgShown == TgShown::Raised ? derived.tgPrime : tg; }
    // The quantity of a value column (1 to 9), unrounded; nothing for a dew
    // point that was not computed.
    std::optional<float> value(int column) const;
    // The number a value column shows, exactly as its text reads back;
    // nothing where it shows none.
    std::optional<double> shownNumber(int column) const;
    // The ten cell texts in column order, and one of them.
    QStringList cells() const;
    QString cell(int column) const;
};

// A record from the three measured words (RH, ta, tg in tenths).
MeasurementRecord MakeRecord(const QString &time, std::uint16_t rhWord, std::uint16_t taWord,
                             std::uint16_t tgWord, TgShown tgShown);

// Records of many readings, the values derived once for each trio of
// words: a long run's readings repeat their words again and again (a
// climate changes by tenths), and deriving the indices is most of a
// record's cost. The same as MakeRecord, row for row.
class RecordMaker {
public:
    MeasurementRecord Make(QString time, std::uint16_t rhWord, std::uint16_t taWord, std::uint16_t tgWord,
                           TgShown tgShown);

private:
    QHash<quint64, MeasurementRecord> known_;
};

// The time-of-day label of a live reading in the system's long time format,
// without a time-zone name.
QString TimeText(const QTime &time = QTime::currentTime());

}  // namespace velt
