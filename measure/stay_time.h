#pragma once

#include "measure/norms.h"
#include "measure/work_category.h"

#include <QString>

#include <optional>

namespace velt {

// How long a worker may stay at a workplace whose air is warmer than the
// permissible range (the norms' [stay-hours]).
struct StayLimit {
    std::optional<double> hours;  // none: staying is not allowed
};

// For a time-weighted air temperature (as shown, in tenths) and a category:
// nothing at or below the category group's 8-hour row (no limit), or
// without a category; else the hours of the group's next row at or above
// the temperature, or "not allowed" above its top row.
std::optional<StayLimit> StayTime(double airTemperature, WorkCategory category, const Norms &norms);

// "5.5 ч", "пребывание не допускается".
QString StayLimitText(const StayLimit &limit);

}  // namespace velt
