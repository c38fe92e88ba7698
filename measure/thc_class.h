#pragma once

#include "measure/norms.h"

#include <QString>

#include <optional>

namespace velt {

// Classes of working conditions for a heating microclimate, in order of
// growing harm. None: no class to give ("—"): below class 2's range there
// is no heating microclimate, or the ТНС index does not apply.
enum class ConditionsClass { None, C2, C31, C32, C33, C34, C4 };

// "2", "3.1", "3.2", "3.3", "3.4", "4"; "—" for none.
QString ConditionsClassText(ConditionsClass cls);

// Why the ТНС index gave no class, or a class not from its value alone.
enum class ClassReason { ByThc, BelowRange, IrradianceTooHigh, AirTooFast };

struct ThcClassing {
    ConditionsClass cls = ConditionsClass::None;
    ClassReason reason = ClassReason::ByThc;
};

// The class of a ТНС index as shown (rounded to tenths) for a category:
// each class holds its upper bound. irradiance: W, W/m², of the same
// reading; above the norms' limit the ТНС index does not apply. airSpeed:
// m/s, when the protocol states it, compared as it was entered: from the
// norms' limit on the class is at least 3.1.
ThcClassing ClassOfThc(double shownThc, WorkCategory category, const Norms &norms,
                       std::optional<double> irradiance = std::nullopt,
                       std::optional<double> airSpeed = std::nullopt);

// "ТНС неприменим: W > 1200 Вт/м²", with the norms' limit.
QString IrradianceOutOfScopeText(double irradianceLimit);
// Why the air speed raised the class, for the protocol.
QString AirSpeedNoteText(const Norms &norms, double airSpeed);

}  // namespace velt
