#include "measure/thc_judgement.h"

#include "measure/indices.h"
#include "measure/thc_class.h"

namespace velt {

ThcJudgement JudgeThc(const MeasurementRecord &record, WorkCategory category, const Norms &norms)
{
    const std::optional<ThcRange> permissible = PermissibleThc(category);
    if (!permissible)
        return {};
    const double thc = RoundToTenth(record.derived.THC);
    const ThcClassing classing = ClassOfThc(thc, category, norms, RoundToTenth(record.derived.W));
    // Where the ТНС index does not apply the verdict says so.
    return {classing.reason == ClassReason::IrradianceTooHigh ? IrradianceOutOfScopeText(norms)
                                                              : ThcVerdictText(VerdictOnThc(thc, *permissible)),
            ConditionsClassText(classing.cls)};
}

}  // namespace velt
