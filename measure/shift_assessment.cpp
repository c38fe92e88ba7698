/*
 * Turns a run's rows into a shift assessment by streaming them through ShiftAccumulator. Add holds
 * each reading in pending_ until the next row's time gives it a weight, and weigh then folds it
 * into running sums, seconds per class and the longest stretch above class 2. Finish weighs the
 * last held reading with zero, turns the sums into means and expanded uncertainties, and judges
 * the mean ТНС, rounded to tenths, by the decision's rule. Judgements of single readings go
 * through a small cache keyed by the exact bits of their values.
 */
#include "measure/shift_assessment.h"

#include "measure/thc_judgement.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace velt {

// std::round takes halves away from zero: 27.25 → 272.5 → 273 → 27.3.
double MeanInTenths(double value) { return std::round(value * 10.0) / 10.0; }

ShiftAssessment AssessShift(const QList<AssessedSample> &samples, WorkCategory category, const Norms &norms,
                            std::optional<double> airSpeed, const Decision &decision)
{
    ShiftAccumulator shift(category, norms, airSpeed, decision);
    for (const AssessedSample &sample : samples)
        shift.Add(sample);
    return shift.Finish();
}

void ShiftAccumulator::Moments::add(double value, qint64 weight)
{
    // The first value becomes the origin, so the shifted sums stay small even when every value is
    // near, say, 30 °C.
    if (count == 0)
        origin = value;
    ++count;
    const double w = double(weight);
    weighed += w;
    weighedSum += value * w;
    plainSum += value;
    const double shifted = value - origin;
    weighedShifted += w * shifted;
    plainShifted += shifted;
    weighedSquares += w * shifted * shifted;
    plainSquares += shifted * shifted;
}

// Σw(x−o)² − (Σw(x−o))²/W is the spread about the mean, summed about the origin. Example, plain
// 30, 31, 32 with origin 30: shifted sum 3, squares 5, spread 5 − 9/3 = 2.
double ShiftAccumulator::Moments::spread() const
{
    const double shifted = byTime() ? weighedShifted : plainShifted;
    const double squares = byTime() ? weighedSquares : plainSquares;
    // Rounding can leave the difference a hair below zero, hence the clamp.
    return std::max(0.0, squares - shifted * shifted / total());
}

ShiftAccumulator::ShiftAccumulator(WorkCategory category, const Norms &norms, std::optional<double> airSpeed,
                                   const Decision &decision)
    : category_(category), norms_(norms), airSpeed_(airSpeed), decision_(decision)
{
    // Set here so the rule is reported even when the mean is never judged.
    result_.rule = decision.rule;
}

void ShiftAccumulator::Add(const AssessedSample &sample)
{
    // Each reading weighs the time until the next row, a gap's included.
    if (pending_)
        weigh(*pending_, std::max<qint64>(0, pending_->time.secsTo(sample.time)));
    pending_.reset();
    // A row without ТНС and WBGT counts as a gap even if it has other values: it is never weighed.
    if (!sample.thc && !sample.wbgt)  // a gap: it ends any stretch
        stretch_ = 0;
    else
        pending_ = sample;
}

void ShiftAccumulator::weigh(const AssessedSample &sample, qint64 weight)
{
    // first and last follow the weighed readings only, never gaps.
    if (!result_.first.isValid())
        result_.first = sample.time;
    result_.last = sample.time;
    ++result_.readings;
    result_.weighedSeconds += weight;
    if (sample.thc) {
        const double thc = *sample.thc;
        const Judged judgement = judge(thc, sample.irradiance);
        if (!judgement.applies) {
            // Told apart: it is neither in a class nor above class 2.
            ++result_.outOfScopeReadings;
            result_.outOfScopeSeconds += weight;
            // A reading outside the index's scope also breaks a stretch above class 2.
            stretch_ = 0;
        } else {
            thcSeconds_ += weight;
            result_.maxThc = result_.maxThc ? std::max(*result_.maxThc, thc) : thc;
            inScopeThc_.add(thc, weight);
            // Only readings with all three inputs give the working point of the uncertainty.
            // Weighted and plain sums are both kept, so Finish can pick one.
            if (sample.rh && sample.ta && sample.tg) {
                const double w = double(weight);
                rhWeighed_ += *sample.rh * w;
                taWeighed_ += *sample.ta * w;
                tgWeighed_ += *sample.tg * w;
                inputsWeighed_ += w;
                rhPlain_ += *sample.rh;
                taPlain_ += *sample.ta;
                tgPlain_ += *sample.tg;
                inputsPlain_ += 1;
            }
            const auto cls = static_cast<std::size_t>(judgement.classing.cls);
            secondsInClass_[cls] += weight;
            inClass_[cls] = true;
            const bool above = judgement.classing.cls > ConditionsClass::C2;
            // The stretch grows by each reading's weight while the readings stay above class 2: 60
            // s of 3.1, then 120 s of 3.2, then a class 2 reading gives 60, 180, 0, and the
            // longest is 180.
            stretch_ = above ? stretch_ + weight : 0;
            result_.longestAboveClass2Seconds = std::max(result_.longestAboveClass2Seconds, stretch_);
        }
    }
    // These sums take every weighed reading, including the ones the index does not apply to.
    if (sample.ta)
        ta_.add(*sample.ta, weight);
    if (sample.rh)
        rh_.add(*sample.rh, weight);
    if (sample.tg)
        tg_.add(*sample.tg, weight);
    if (sample.wbgt) {
        wbgtSum_ += *sample.wbgt * double(weight);
        plainWbgt_ += *sample.wbgt;
        ++wbgtCount_;
        result_.maxWbgt = result_.maxWbgt ? std::max(*result_.maxWbgt, *sample.wbgt) : *sample.wbgt;
    }
}

ShiftAccumulator::Judged ShiftAccumulator::judge(double thc, std::optional<double> irradiance)
{
    // A missing irradiance and an irradiance of 0 give the same bits, so the flag tells them
    // apart.
    const JudgedValues key{std::bit_cast<quint64>(thc), std::bit_cast<quint64>(irradiance.value_or(0)),
                           irradiance.has_value()};
    if (const auto known = judged_.constFind(key); known != judged_.cend())
        return *known;
    Judged judged;
    // When JudgeThc gives nothing, the cached result is the default: applies, with the default
    // classing.
    if (const std::optional<ThcJudgement> judgement = JudgeThc(thc, irradiance, category_, norms_, airSpeed_))
        judged = {judgement->applies, judgement->classing};
    // The cache is emptied at once when full, which bounds its memory.
    if (judged_.size() >= kJudgedKept)
        judged_.clear();
    judged_.insert(key, judged);
    return judged;
}

ShiftAssessment ShiftAccumulator::Finish()
{
    // The last reading counts in readings and in the plain sums but adds no time.
    if (pending_)
        weigh(*pending_, 0);  // the last reading has no next row
    pending_.reset();
    ShiftAssessment result = result_;
    // A single reading, or readings all at one time, weigh alike.
    if (inScopeThc_.count > 0)
        result.meanThc = inScopeThc_.mean();
    if (wbgtCount_ > 0)
        result.meanWbgt = result.weighedSeconds > 0 ? wbgtSum_ / double(result.weighedSeconds) : plainWbgt_ / wbgtCount_;
    // The air temperature's mean is over the time of every reading.
    if (ta_.count > 0)
        result.meanTa = result.weighedSeconds > 0 ? ta_.weighedSum / double(result.weighedSeconds) : ta_.plainSum / ta_.count;
    const Decision &decision = decision_;
    // The readings' spread as type A beside the instrument's own part.
    const auto deviationOf = [](const Moments &readings) {
        const int n = readings.count;
        // Weighted sample deviation, √(spread/total · n/(n−1)); zero for one reading. For plain
        // 30, 31, 32: √(2/3 · 3/2) = 1.
        return n > 1 && readings.total() > 0 ? std::sqrt(readings.spread() / readings.total() * n / (n - 1)) : 0.0;
    };
    // A measured quantity's time-weighted mean, and its expanded
    // uncertainty from the meter's stated accuracy of it and the spread.
    const auto meanOf = [&](const Moments &readings, const std::optional<StatedAccuracy> &accuracy,
                            std::optional<double> &mean, std::optional<double> &expanded) {
        if (readings.count == 0)
            return;
        mean = readings.mean();
        // The mean is kept even when no uncertainty can be given.
        if (!accuracy || !decision.accuracy.complete())
            return;
        expanded = decision.accuracy.coverage
                   * MeanUncertainty(accuracy->standardUncertainty(), deviationOf(readings), readings.count);
    };
    std::optional<double> taMean;  // as meanTa above; only its U is taken
    meanOf(ta_, decision.accuracy.ta, taMean, result.taExpanded);
    meanOf(rh_, decision.accuracy.rh, result.meanRh, result.rhExpanded);
    meanOf(tg_, decision.accuracy.tg, result.meanTg, result.tgExpanded);
    if (result.meanThc) {
        // The instrument's part, the same error in every reading, at the
        // mean's quantities; the readings' spread as type A. The readings
        // weigh as in the mean (alike when none weighs anything).
        const bool byTime = thcSeconds_ > 0;
        const double inputs = byTime ? inputsWeighed_ : inputsPlain_;
        const std::optional<ReadingUncertainty> u =
            inputs > 0 ? (byTime ? PropagateUncertainty(float(rhWeighed_ / inputs), float(taWeighed_ / inputs),
                                                        float(tgWeighed_ / inputs), decision.accuracy)
                                 : PropagateUncertainty(float(rhPlain_ / inputs), float(taPlain_ / inputs),
                                                        float(tgPlain_ / inputs), decision.accuracy))
                       : std::nullopt;
        if (u)
            result.thcExpanded =
                decision.accuracy.coverage * MeanUncertainty(u->THC, deviationOf(inScopeThc_), inScopeThc_.count);
    }
    if (result.meanThc) {
        // Every reading in the mean is one the index applies to.
        if (const std::optional<ThcJudgement> judgement =
                JudgeThc(MeanInTenths(*result.meanThc), std::nullopt, category_, norms_, airSpeed_, decision.rule,
                         result.thcExpanded)) {
            result.meanClass = judgement->classing;
            result.meanBetween = judgement->between;
        }
    } else if (result.outOfScopeReadings > 0) {
        // Only when every ТНС reading was out of scope.
        result.meanClass = {ConditionsClass::None, ClassReason::IrradianceTooHigh};
    }
    if (thcSeconds_ > 0) {
        // Shares are of in-scope time and are set only for classes that held a reading: 1800 s in
        // class 2 and 1800 s in 3.1 give 0.5 each.
        for (std::size_t cls = 0; cls < secondsInClass_.size(); ++cls)
            if (inClass_[cls])
                result.shareOfTime[static_cast<ConditionsClass>(cls)] = double(secondsInClass_[cls]) / double(thcSeconds_);
    }
    return result;
}

}  // namespace velt
