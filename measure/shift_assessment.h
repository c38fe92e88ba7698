#pragma once

#include "measure/decision_rule.h"
#include "measure/thc_class.h"
#include "measure/wall_clock_time.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>

#include <array>
#include <optional>

namespace velt {

// One row of a run as the assessment sees it: a reading, or a gap (a
// reading the meter missed), which has a time and no values.
struct AssessedSample {
    WallClockTime time;
    std::optional<double> thc;         // shown value, °C
    std::optional<double> irradiance;  // W, W/m²
    std::optional<double> wbgt;        // shown value, °C
    std::optional<double> ta;          // air temperature, shown value, °C
    std::optional<double> rh, tg;      // the other measured quantities, shown values
};

// A run judged as a shift: each reading weighs the time until the next row,
// a gap weighs nothing, and the last reading has no next row. The ТНС
// figures leave out the readings where the index does not apply (W above
// the norms' limit), which are counted apart with their time; the WBGT
// figures keep every reading.
struct ShiftAssessment {
    WallClockTime first, last;
    int readings = 0;
    qint64 weighedSeconds = 0;
    std::optional<double> meanThc;   // time-weighted over the readings the index applies to
    // The class of the mean, as shown in tenths; "—" for ТНС неприменим
    // when the index applies to no reading.
    ThcClassing meanClass;
    std::optional<double> maxThc;
    std::optional<double> meanWbgt;  // time-weighted
    std::optional<double> maxWbgt;
    std::optional<double> meanTa;    // the air temperature, time-weighted
    std::optional<double> meanRh, meanTg;  // the humidity and globe temperature, time-weighted
    // Their expanded uncertainties, when the meter's accuracy of each is
    // known: its own part with the readings' spread.
    std::optional<double> taExpanded, rhExpanded, tgExpanded;
    // Share of the time the index applies in each class, 0..1; None holds
    // "—", below class 2's range.
    QMap<ConditionsClass, double> shareOfTime;
    // The longest run of readings classed above 2 without a gap or a
    // reading the index does not apply to, seconds.
    qint64 longestAboveClass2Seconds = 0;
    // The readings the ТНС index does not apply to, and their time.
    int outOfScopeReadings = 0;
    qint64 outOfScopeSeconds = 0;
    // The mean ТНС's expanded uncertainty, when the meter's accuracy is
    // known: the instrument's part at the mean's RH, ta and tg with the
    // readings' spread; and the rule the mean's class was decided by, with
    // the classes of mean − U and mean + U where they differ.
    std::optional<double> thcExpanded;
    DecisionRule rule = DecisionRule::Simple;
    std::optional<std::pair<ConditionsClass, ConditionsClass>> meanBetween;
};

// A mean as the assessment shows and judges it: in tenths.
double MeanInTenths(double value);

ShiftAssessment AssessShift(const QList<AssessedSample> &samples, WorkCategory category, const Norms &norms,
                            std::optional<double> airSpeed = std::nullopt, const Decision &decision = {});

// The same assessment made a sample at a time, in the run's order, from
// sums alone: a shift of any length in the memory of a few numbers. A
// reading is weighed when the row after it comes, the last one at Finish.
class ShiftAccumulator {
public:
    ShiftAccumulator(WorkCategory category, const Norms &norms, std::optional<double> airSpeed = std::nullopt,
                     const Decision &decision = {});
    void Add(const AssessedSample &sample);
    ShiftAssessment Finish();

    // A quantity's readings as sums: its mean, time-weighted or, when no
    // reading weighs anything, plain, and the spread about it the same
    // way. The spread is summed about the first reading, which keeps its
    // digits over a long shift.
    struct Moments {
        int count = 0;
        double weighed = 0, weighedSum = 0, plainSum = 0;
        double origin = 0, weighedSquares = 0, plainSquares = 0, weighedShifted = 0, plainShifted = 0;
        void add(double value, qint64 weight);
        bool byTime() const { return weighed > 0; }
        double total() const { return byTime() ? weighed : count; }
        double mean() const { return (byTime() ? weighedSum : plainSum) / total(); }
        // sum of weight * (value - mean)^2
        double spread() const;
    };

private:
    void weigh(const AssessedSample &reading, qint64 weight);
    // What the weighing takes from a reading's judgement: whether the index
    // applies, and its class (none without a category the norms name).
    struct Judged {
        bool applies = true;
        ThcClassing classing;
    };
    Judged judge(double thc, std::optional<double> irradiance);

    WorkCategory category_;
    Norms norms_;
    std::optional<double> airSpeed_;
    Decision decision_;
    ShiftAssessment result_;
    std::optional<AssessedSample> pending_;  // the last reading, waiting for its weight
    double wbgtSum_ = 0, plainWbgt_ = 0;
    int wbgtCount_ = 0;
    qint64 thcSeconds_ = 0;  // the time of the readings the index applies to
    qint64 stretch_ = 0;
    // By class, and whether any reading was in it.
    static constexpr std::size_t kClasses = static_cast<std::size_t>(ConditionsClass::C4) + 1;
    std::array<qint64, kClasses> secondsInClass_{};
    std::array<bool, kClasses> inClass_{};
    // Judgements by the shown values they were made of: a shift's readings
    // repeat a few hundred pairs of them, and judging one costs more than
    // the rest of its weighing. Started afresh when it holds this many.
    static constexpr int kJudgedKept = 4096;
    struct JudgedValues {
        quint64 thc = 0, irradiance = 0;  // their bits: equal values, equal keys
        bool irradianceKnown = false;
        friend bool operator==(const JudgedValues &, const JudgedValues &) = default;
        friend size_t qHash(const JudgedValues &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.thc, key.irradiance, quint8(key.irradianceKnown));
        }
    };
    QHash<JudgedValues, Judged> judged_;
    Moments ta_, rh_, tg_;
    // The readings the index applies to: their ТНС, and their measured
    // quantities where all three are known, for the mean's uncertainty.
    Moments inScopeThc_;
    double inputsWeighed_ = 0, inputsPlain_ = 0;
    double rhWeighed_ = 0, taWeighed_ = 0, tgWeighed_ = 0;
    double rhPlain_ = 0, taPlain_ = 0, tgPlain_ = 0;
};

}  // namespace velt
