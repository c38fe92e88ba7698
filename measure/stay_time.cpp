#include "measure/stay_time.h"

#include <QLocale>

namespace velt {

namespace {

// The column of the table a category reads: Iа–Iб, IIа–IIб, III.
std::optional<std::size_t> groupOf(WorkCategory category)
{
    switch (category) {
    case WorkCategory::Ia:
    case WorkCategory::Ib: return 0;
    case WorkCategory::IIa:
    case WorkCategory::IIb: return 1;
    case WorkCategory::III: return 2;
    case WorkCategory::None: break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<StayLimit> StayTime(double airTemperature, WorkCategory category, const Norms &norms)
{
    const std::optional<std::size_t> group = groupOf(category);
    if (!group)
        return std::nullopt;
    // The group's rows, coolest first: the first is its 8-hour row.
    std::optional<double> coolest;
    const long long value = WholeTenths(airTemperature);
    for (auto row = norms.stayHours.cbegin(); row != norms.stayHours.cend(); ++row) {
        const std::optional<double> &hours = (*row)[*group];
        if (!hours)
            continue;
        if (!coolest) {
            coolest = row.key();
            if (value <= WholeTenths(row.key()))
                return std::nullopt;  // no warmer than the 8-hour row: no limit
        }
        if (value <= WholeTenths(row.key()))
            return StayLimit{*hours};
    }
    // Warmer than the group's top row, or a group the table has no row for.
    return coolest ? std::optional<StayLimit>(StayLimit{}) : std::nullopt;
}

QString StayLimitText(const StayLimit &limit)
{
    return limit.hours ? QStringLiteral("%1 ч").arg(QLocale::c().toString(*limit.hours, 'g', 6))
                       : QStringLiteral("пребывание не допускается");
}

}  // namespace velt
