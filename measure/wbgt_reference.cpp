#include "measure/wbgt_reference.h"

#include <QStringList>

#include <cmath>

namespace velt {

double ReferenceWbgt(double watts, bool acclimatised, const Norms &norms)
{
    const double a = acclimatised ? norms.acclimatisedA : norms.notAcclimatisedA;
    const double b = acclimatised ? norms.acclimatisedB : norms.notAcclimatisedB;
    return a - b * std::log10(watts);
}

QString WbgtConditionsProblem(const WbgtConditions &conditions, const Norms &norms)
{
    if (!norms.metabolic.contains(conditions.metabolicClass))
        return QStringLiteral("класса энерготрат %1 нет в нормах: есть 0–4").arg(conditions.metabolicClass);
    if (!norms.clothing.contains(conditions.clothing))
        return QStringLiteral("одежды «%1» нет в нормах: есть %2")
            .arg(conditions.clothing, QStringList(norms.clothing.keys()).join(QStringLiteral(", ")));
    return {};
}

WbgtAssessment AssessWbgt(double wbgt, const WbgtConditions &conditions, const Norms &norms)
{
    WbgtAssessment result;
    result.effective = wbgt + norms.clothing.value(conditions.clothing).degrees;
    result.reference =
        ReferenceWbgt(norms.metabolic.value(conditions.metabolicClass).watts, conditions.acclimatised, norms);
    result.margin = result.reference - result.effective;
    result.exceeded = WholeTenths(result.effective) > WholeTenths(result.reference);
    return result;
}

QString WbgtVerdictText(const WbgtAssessment &assessment)
{
    return assessment.exceeded ? QStringLiteral("превышено") : QStringLiteral("в норме");
}

}  // namespace velt
