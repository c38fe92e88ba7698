#pragma once

#include "measure/norms.h"

#include <QString>

namespace velt {

// What the WBGT is judged against: the metabolic class, whether the worker
// is acclimatised, and the clothing's code in the norms.
struct WbgtConditions {
    int metabolicClass = 2;
    bool acclimatised = true;
    QString clothing = QStringLiteral("work");
    bool operator==(const WbgtConditions &) const = default;
};

struct WbgtAssessment {
    double effective = 0;   // WBGT + the clothing's adjustment, °C
    double reference = 0;   // the reference value for the metabolic rate, °C
    double margin = 0;      // reference − effective: negative is the excess
    bool exceeded = false;  // effective, shown in tenths, above the reference in tenths
};

// The reference WBGT, °C, for metabolic rate watts: A − B·log10(M).
double ReferenceWbgt(double watts, bool acclimatised, const Norms &norms);

// Empty when the conditions name a class or clothing the norms lack; else
// the reason.
QString WbgtConditionsProblem(const WbgtConditions &conditions, const Norms &norms);

// Assumes WbgtConditionsProblem found nothing.
WbgtAssessment AssessWbgt(double wbgt, const WbgtConditions &conditions, const Norms &norms);

// "превышено" or "в норме".
QString WbgtVerdictText(const WbgtAssessment &assessment);

}  // namespace velt
