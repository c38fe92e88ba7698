/*
 * Maps a decision rule to and from its settings word and to the sentence a protocol prints; any
 * rule other than Guarded is written and shown as simple.
 */
#include "measure/decision_rule.h"

namespace velt {

std::optional<DecisionRule> DecisionRuleFromWord(const QString &word)
{
    // The match is exact: "Simple" or " simple" gives nothing.
    if (word == QLatin1String("simple"))
        return DecisionRule::Simple;
    if (word == QLatin1String("guarded"))
        return DecisionRule::Guarded;
    return std::nullopt;
}

QString DecisionRuleWord(DecisionRule rule)
{
    return rule == DecisionRule::Guarded ? QStringLiteral("guarded") : QStringLiteral("simple");
}

QString DecisionRuleText(DecisionRule rule)
{
    return rule == DecisionRule::Guarded
               ? QStringLiteral("защищённое принятие: класс по значению, увеличенному на расширенную "
                                "неопределённость U (с вероятностью 95 %)")
               : QStringLiteral("простое принятие: класс по измеренному значению, неопределённость U указана");
}

}  // namespace velt
