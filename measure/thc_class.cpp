#include "measure/thc_class.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace velt {

namespace {

QString shortNumber(double value) { return QLocale::c().toString(value, 'g', 6); }

}  // namespace

QString ConditionsClassText(ConditionsClass cls)
{
    switch (cls) {
    case ConditionsClass::C2: return QStringLiteral("2");
    case ConditionsClass::C31: return QStringLiteral("3.1");
    case ConditionsClass::C32: return QStringLiteral("3.2");
    case ConditionsClass::C33: return QStringLiteral("3.3");
    case ConditionsClass::C34: return QStringLiteral("3.4");
    case ConditionsClass::C4: return QStringLiteral("4");
    case ConditionsClass::None: break;
    }
    return QStringLiteral("—");
}

ThcClassing ClassOfThc(double shownThc, WorkCategory category, const Norms &norms, std::optional<double> irradiance,
                       std::optional<double> airSpeed)
{
    const auto bounds = norms.thcClasses.constFind(category);
    if (bounds == norms.thcClasses.cend())
        return {};
    if (irradiance && WholeTenths(*irradiance) > WholeTenths(norms.maxIrradiance))
        return {ConditionsClass::None, ClassReason::IrradianceTooHigh};
    const long long value = WholeTenths(shownThc);
    if (value < WholeTenths(bounds->low))
        return {ConditionsClass::None, ClassReason::BelowRange};
    static constexpr ConditionsClass kClasses[] = {ConditionsClass::C2, ConditionsClass::C31, ConditionsClass::C32,
                                                   ConditionsClass::C33, ConditionsClass::C34};
    ConditionsClass cls = ConditionsClass::C4;
    for (std::size_t i = 0; i < bounds->upper.size(); ++i) {
        if (value <= WholeTenths(bounds->upper[i])) {
            cls = kClasses[i];
            break;
        }
    }
    // The air speed as it was entered, not rounded: 0.55 m/s is under a
    // bound of 0.6.
    if (airSpeed && *airSpeed >= norms.maxAirSpeed && cls < ConditionsClass::C31)
        return {ConditionsClass::C31, ClassReason::AirTooFast};
    return {cls, ClassReason::ByThc};
}

QString IrradianceOutOfScopeText(double irradianceLimit)
{
    return QStringLiteral("ТНС неприменим: W > %1 Вт/м²").arg(shortNumber(irradianceLimit));
}

QString AirSpeedNoteText(const Norms &norms, double airSpeed)
{
    return QStringLiteral("Скорость движения воздуха %1 м/с не меньше %2 м/с: класс не ниже 3.1")
        .arg(shortNumber(airSpeed), shortNumber(norms.maxAirSpeed));
}

}  // namespace velt
