#include "measure/shift_assessment.h"

#include "measure/thc_judgement.h"

#include <algorithm>
#include <cmath>

namespace velt {

namespace {

double shownTenths(double value) { return std::round(value * 10.0) / 10.0; }

}  // namespace

ShiftAssessment AssessShift(const QList<AssessedSample> &samples, WorkCategory category, const Norms &norms,
                            std::optional<double> airSpeed)
{
    ShiftAssessment result;
    double thcSum = 0, wbgtSum = 0, irradianceSum = 0;
    double plainThc = 0, plainWbgt = 0, plainIrradiance = 0;
    int thcCount = 0, wbgtCount = 0, irradianceCount = 0;
    qint64 irradianceSeconds = 0;
    qint64 stretch = 0;
    QMap<ConditionsClass, qint64> secondsInClass;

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
            thcSum += thc * double(weight);
            plainThc += thc;
            ++thcCount;
            result.maxThc = result.maxThc ? std::max(*result.maxThc, thc) : thc;
            const std::optional<ThcJudgement> judgement = JudgeThc(thc, sample.irradiance, category, norms, airSpeed);
            const ThcClassing classing = judgement ? judgement->classing : ThcClassing{};
            secondsInClass[classing.cls] += weight;
            const bool above = classing.cls > ConditionsClass::C2;
            stretch = above ? stretch + weight : 0;
            result.longestAboveClass2Seconds = std::max(result.longestAboveClass2Seconds, stretch);
        }
        if (sample.wbgt) {
            wbgtSum += *sample.wbgt * double(weight);
            plainWbgt += *sample.wbgt;
            ++wbgtCount;
            result.maxWbgt = result.maxWbgt ? std::max(*result.maxWbgt, *sample.wbgt) : *sample.wbgt;
        }
        if (sample.irradiance) {
            irradianceSum += *sample.irradiance * double(weight);
            irradianceSeconds += weight;
            plainIrradiance += *sample.irradiance;
            ++irradianceCount;
        }
    }
    // A single reading, or readings all at one time, weigh alike.
    const bool weighed = result.weighedSeconds > 0;
    if (thcCount > 0)
        result.meanThc = weighed ? thcSum / double(result.weighedSeconds) : plainThc / thcCount;
    if (wbgtCount > 0)
        result.meanWbgt = weighed ? wbgtSum / double(result.weighedSeconds) : plainWbgt / wbgtCount;
    std::optional<double> meanIrradiance;
    if (irradianceCount > 0)
        meanIrradiance = irradianceSeconds > 0 ? irradianceSum / double(irradianceSeconds)
                                               : plainIrradiance / irradianceCount;
    if (result.meanThc) {
        if (const std::optional<ThcJudgement> judgement =
                JudgeThc(shownTenths(*result.meanThc), meanIrradiance, category, norms, airSpeed))
            result.meanClass = judgement->classing;
    }
    if (weighed) {
        for (auto it = secondsInClass.cbegin(); it != secondsInClass.cend(); ++it)
            result.shareOfTime[it.key()] = double(it.value()) / double(result.weighedSeconds);
    }
    return result;
}

}  // namespace velt
