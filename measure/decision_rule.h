#pragma once

#include "measure/uncertainty.h"

#include <QString>

#include <optional>

namespace velt {

// How a class is stated beside a measurement's uncertainty (ISO/IEC 17025,
// 7.8.6): by the measured value with U stated (simple acceptance, the
// default), or by the value plus U, the lowest class that can be stated
// with 95 % confidence (guarded acceptance).
enum class DecisionRule { Simple, Guarded };

// "simple", "guarded"; nothing for any other word.
std::optional<DecisionRule> DecisionRuleFromWord(const QString &word);
QString DecisionRuleWord(DecisionRule rule);
// As a protocol names it.
QString DecisionRuleText(DecisionRule rule);

// What a reading's or a shift's class is decided by beside its value: the
// rule, and the meter's accuracy its uncertainty is worked out from.
struct Decision {
    DecisionRule rule = DecisionRule::Simple;
    InstrumentAccuracy accuracy;
};

}  // namespace velt
