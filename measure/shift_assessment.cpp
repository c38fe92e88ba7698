#include "measure/shift_assessment.h"

#include "measure/thc_judgement.h"

#include <algorithm>
#include <cmath>

namespace velt {

double MeanInTenths(double value) { return std::round(value * 10.0) / 10.0; }

ShiftAssessment AssessShift(const QList<AssessedSample> &samples, WorkCategory category, const Norms &norms,
                            std::optional<double> airSpeed, const Decision &decision)
{
    ShiftAssessment result;
    result.rule = decision.rule;
    // The readings the index applies to, for the mean's uncertainty: their
    // measured quantities and their ТНС with its weight.
    struct InScope {
        double thc;
        qint64 weight;
        std::optional<double> rh, ta, tg;
    };
    QList<InScope> inScope;
    double thcSum = 0, wbgtSum = 0, taSum = 0;
    double plainThc = 0, plainWbgt = 0, plainTa = 0;
    int thcCount = 0, wbgtCount = 0, taCount = 0;
    qint64 thcSeconds = 0;
    qint64 stretch = 0;
    QMap<ConditionsClass, qint64> secondsInClass;
    // Each measured quantity's readings with their weights.
    struct Weighed {
        double value;
        qint64 weight;
    };
    QList<Weighed> taReadings, rhReadings, tgReadings;

    for (qsizetype i = 0; i < samples.size(); ++i) {
        const AssessedSample &sample = samples[i];
        if (!sample.thc && !sample.wbgt) {  // a gap: it ends any stretch
            stretch = 0;
            continue;
        }
        if (!result.first.isValid())
            result.first = sample.time;
        result.last = sample.time;
        ++result.readings;
        const qint64 weight = i + 1 < samples.size()
                                  ? std::max<qint64>(0, sample.time.secsTo(samples[i + 1].time))
                                  : 0;
        result.weighedSeconds += weight;
        if (sample.thc) {
            const double thc = *sample.thc;
            const std::optional<ThcJudgement> judgement = JudgeThc(thc, sample.irradiance, category, norms, airSpeed);
            if (judgement && !judgement->applies) {
                // Told apart: it is neither in a class nor above class 2.
                ++result.outOfScopeReadings;
                result.outOfScopeSeconds += weight;
                stretch = 0;
            } else {
                thcSum += thc * double(weight);
                thcSeconds += weight;
                plainThc += thc;
                ++thcCount;
                result.maxThc = result.maxThc ? std::max(*result.maxThc, thc) : thc;
                inScope.append({thc, weight, sample.rh, sample.ta, sample.tg});
                const ThcClassing classing = judgement ? judgement->classing : ThcClassing{};
                secondsInClass[classing.cls] += weight;
                const bool above = classing.cls > ConditionsClass::C2;
                stretch = above ? stretch + weight : 0;
                result.longestAboveClass2Seconds = std::max(result.longestAboveClass2Seconds, stretch);
            }
        }
        if (sample.ta) {
            taSum += *sample.ta * double(weight);
            plainTa += *sample.ta;
            ++taCount;
            taReadings.append({*sample.ta, weight});
        }
        if (sample.rh)
            rhReadings.append({*sample.rh, weight});
        if (sample.tg)
            tgReadings.append({*sample.tg, weight});
        if (sample.wbgt) {
            wbgtSum += *sample.wbgt * double(weight);
            plainWbgt += *sample.wbgt;
            ++wbgtCount;
            result.maxWbgt = result.maxWbgt ? std::max(*result.maxWbgt, *sample.wbgt) : *sample.wbgt;
        }
    }
    // A single reading, or readings all at one time, weigh alike.
    if (thcCount > 0)
        result.meanThc = thcSeconds > 0 ? thcSum / double(thcSeconds) : plainThc / thcCount;
    if (wbgtCount > 0)
        result.meanWbgt = result.weighedSeconds > 0 ? wbgtSum / double(result.weighedSeconds) : plainWbgt / wbgtCount;
    if (taCount > 0)
        result.meanTa = result.weighedSeconds > 0 ? taSum / double(result.weighedSeconds) : plainTa / taCount;
    // A measured quantity's time-weighted mean, and its expanded
    // uncertainty from the meter's stated accuracy of it and the spread.
    const auto meanOf = [&decision](const QList<Weighed> &readings, const std::optional<StatedAccuracy> &accuracy,
                                    std::optional<double> &mean, std::optional<double> &expanded) {
        if (readings.isEmpty())
            return;
        qint64 seconds = 0;
        for (const Weighed &reading : readings)
            seconds += reading.weight;
        double sum = 0, total = 0;
        for (const Weighed &reading : readings) {
            const double weight = seconds > 0 ? double(reading.weight) : 1.0;
            sum += reading.value * weight;
            total += weight;
        }
        mean = sum / total;
        if (!accuracy || !decision.accuracy.complete())
            return;
        double spread = 0;
        for (const Weighed &reading : readings) {
            const double weight = seconds > 0 ? double(reading.weight) : 1.0;
            spread += weight * (reading.value - *mean) * (reading.value - *mean);
        }
        const int n = int(readings.size());
        const double deviation = n > 1 ? std::sqrt(spread / total * n / (n - 1)) : 0.0;
        expanded = decision.accuracy.coverage * MeanUncertainty(accuracy->standardUncertainty(), deviation, n);
    };
    std::optional<double> taMean;  // as meanTa above; only its U is taken
    meanOf(taReadings, decision.accuracy.ta, taMean, result.taExpanded);
    meanOf(rhReadings, decision.accuracy.rh, result.meanRh, result.rhExpanded);
    meanOf(tgReadings, decision.accuracy.tg, result.meanTg, result.tgExpanded);
    if (result.meanThc) {
        // The instrument's part, the same error in every reading, at the
        // mean's quantities; the readings' spread as type A. The readings
        // weigh as in the mean (alike when none weighs anything).
        double total = 0, rh = 0, ta = 0, tg = 0, inputs = 0;
        for (const InScope &reading : inScope) {
            const double weight = thcSeconds > 0 ? double(reading.weight) : 1.0;
            total += weight;
            if (reading.rh && reading.ta && reading.tg) {
                rh += *reading.rh * weight;
                ta += *reading.ta * weight;
                tg += *reading.tg * weight;
                inputs += weight;
            }
        }
        const std::optional<ReadingUncertainty> u =
            inputs > 0 ? PropagateUncertainty(float(rh / inputs), float(ta / inputs), float(tg / inputs), decision.accuracy)
                       : std::nullopt;
        if (u) {
            double spread = 0;
            for (const InScope &reading : inScope) {
                const double weight = thcSeconds > 0 ? double(reading.weight) : 1.0;
                spread += weight * (reading.thc - *result.meanThc) * (reading.thc - *result.meanThc);
            }
            const int n = int(inScope.size());
            const double deviation = n > 1 && total > 0 ? std::sqrt(spread / total * n / (n - 1)) : 0.0;
            result.thcExpanded = decision.accuracy.coverage * MeanUncertainty(u->THC, deviation, n);
        }
    }
    if (result.meanThc) {
        // Every reading in the mean is one the index applies to.
        if (const std::optional<ThcJudgement> judgement = JudgeThc(MeanInTenths(*result.meanThc), std::nullopt, category,
                                                                   norms, airSpeed, decision.rule, result.thcExpanded)) {
            result.meanClass = judgement->classing;
            result.meanBetween = judgement->between;
        }
    } else if (result.outOfScopeReadings > 0) {
        result.meanClass = {ConditionsClass::None, ClassReason::IrradianceTooHigh};
    }
    if (thcSeconds > 0) {
        for (auto it = secondsInClass.cbegin(); it != secondsInClass.cend(); ++it)
            result.shareOfTime[it.key()] = double(it.value()) / double(thcSeconds);
    }
    return result;
}

}  // namespace velt
