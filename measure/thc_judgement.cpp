#include "measure/thc_judgement.h"

#include "measure/indices.h"

namespace velt {

std::optional<ThcRange> PermissibleThc(WorkCategory category, const Norms &norms)
{
    const auto bounds = norms.thcClasses.constFind(category);
    if (bounds == norms.thcClasses.cend())
        return std::nullopt;
    return ThcRange{bounds->low, bounds->upper[0]};
}

std::optional<double> ThcAlarmBound(WorkCategory category, const Norms &norms)
{
    const std::optional<ThcRange> range = PermissibleThc(category, norms);
    return range ? std::optional<double>(range->high) : std::nullopt;
}

ThcVerdict VerdictOnThc(double shownThc, const ThcRange &range)
{
    const long long value = WholeTenths(shownThc);
    if (value > WholeTenths(range.high))
        return ThcVerdict::Above;
    if (value < WholeTenths(range.low))
        return ThcVerdict::Below;
    return ThcVerdict::Permissible;
}

QString ThcVerdictText(ThcVerdict verdict)
{
    switch (verdict) {
    case ThcVerdict::Above:
        return QStringLiteral("выше допустимого");
    case ThcVerdict::Below:
        return QStringLiteral("ниже диапазона");
    case ThcVerdict::Permissible:
        break;
    }
    return QStringLiteral("допустимо");
}

std::optional<ThcJudgement> JudgeThc(double shownThc, std::optional<double> shownIrradiance, WorkCategory category,
                                     const Norms &norms, std::optional<double> airSpeed, DecisionRule rule,
                                     std::optional<double> expanded)
{
    const std::optional<ThcRange> range = PermissibleThc(category, norms);
    if (!range)
        return std::nullopt;
    ThcJudgement judgement;
    judgement.range = *range;
    judgement.alarmBound = *ThcAlarmBound(category, norms);
    judgement.irradianceLimit = norms.maxIrradiance;
    judgement.rule = rule;
    judgement.expanded = expanded;
    // Guarded acceptance states the class the value could reach within U.
    const double decided = rule == DecisionRule::Guarded && expanded ? shownThc + *expanded : shownThc;
    judgement.classing = ClassOfThc(decided, category, norms, shownIrradiance, airSpeed);
    judgement.applies = judgement.classing.reason != ClassReason::IrradianceTooHigh;
    judgement.verdict = VerdictOnThc(decided, *range);
    if (expanded && judgement.applies) {
        const ConditionsClass low = ClassOfThc(shownThc - *expanded, category, norms, shownIrradiance, airSpeed).cls;
        const ConditionsClass high = ClassOfThc(shownThc + *expanded, category, norms, shownIrradiance, airSpeed).cls;
        if (low != high)
            judgement.between = std::pair(low, high);
    }
    return judgement;
}

std::optional<ThcJudgement> JudgeThc(const MeasurementRecord &record, WorkCategory category, const Norms &norms,
                                     const Decision &decision)
{
    std::optional<double> expanded;
    if (const std::optional<ReadingUncertainty> u =
            PropagateUncertainty(record.RH, record.ta, record.tg, decision.accuracy))
        expanded = decision.accuracy.coverage * u->THC;
    return JudgeThc(RoundToTenth(record.derived.THC), RoundToTenth(record.derived.W), category, norms, std::nullopt,
                    decision.rule, expanded);
}

QString BetweenClassesText(const ThcJudgement &judgement) { return BetweenClassesText(judgement.between); }

QString BetweenClassesText(const std::optional<std::pair<ConditionsClass, ConditionsClass>> &between)
{
    if (!between)
        return {};
    return QStringLiteral("класс между %1 и %2")
        .arg(ConditionsClassText(between->first), ConditionsClassText(between->second));
}

QString VerdictText(const ThcJudgement &judgement)
{
    return judgement.applies ? ThcVerdictText(judgement.verdict) : IrradianceOutOfScopeText(judgement.irradianceLimit);
}

QString ClassText(const ThcJudgement &judgement) { return ConditionsClassText(judgement.classing.cls); }

}  // namespace velt
