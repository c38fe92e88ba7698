#pragma once

#include "measure/decision_rule.h"
#include "measure/measurement_record.h"
#include "measure/norms.h"
#include "measure/thc_class.h"
#include "measure/work_category.h"

#include <QString>

#include <optional>

namespace velt {

// The one judgement of a reading's ТНС index: its verdict against the
// category's permissible range, whether the index applies to it at all,
// its class of working conditions, and the bound its alarm watches, all
// read from the norms in force (the installed file, or a lab's file laid
// over it). The live window, velt-cli, the protocols, the archive window,
// velt-web and the published readings all judge by it.

// The permissible range of the ТНС index for a category, °C: class 2's
// lower and upper bound in the norms; both bounds belong to it. None
// without a category, or for one the norms do not name.
struct ThcRange {
    double low = 0, high = 0;
};
std::optional<ThcRange> PermissibleThc(WorkCategory category, const Norms &norms);

// What the alarm on the ТНС index watches: class 2's upper bound, which is
// itself still class 2. None where PermissibleThc has none.
std::optional<double> ThcAlarmBound(WorkCategory category, const Norms &norms);

enum class ThcVerdict { Permissible, Above, Below };

// The verdict on a ТНС index as shown (rounded to tenths).
ThcVerdict VerdictOnThc(double shownThc, const ThcRange &range);
// "допустимо", "выше допустимого", "ниже диапазона"
QString ThcVerdictText(ThcVerdict verdict);

struct ThcJudgement {
    ThcRange range;
    // The verdict and the class by the decision rule: by the value, or by
    // the value plus U.
    ThcVerdict verdict = ThcVerdict::Permissible;
    // False where the irradiance W lies above the norms' limit: the index
    // does not apply, and neither verdict nor class is given by it.
    bool applies = true;
    ThcClassing classing;
    double alarmBound = 0;  // ThcAlarmBound's
    double irradianceLimit = 0;  // W/m², for the words
    DecisionRule rule = DecisionRule::Simple;
    std::optional<double> expanded;  // U of the value, when known
    // The classes of value − U and value + U, where they differ.
    std::optional<std::pair<ConditionsClass, ConditionsClass>> between;
};

// The judgement of a ТНС index and irradiance as shown (rounded to
// tenths). airSpeed: m/s, when it is stated; from the norms' limit on the
// class is at least 3.1. None without a category the norms name.
// rule and expanded: the decision rule, and the value's expanded
// uncertainty U where it is known (without it the value decides).
std::optional<ThcJudgement> JudgeThc(double shownThc, std::optional<double> shownIrradiance, WorkCategory category,
                                     const Norms &norms, std::optional<double> airSpeed = std::nullopt,
                                     DecisionRule rule = DecisionRule::Simple,
                                     std::optional<double> expanded = std::nullopt);
// The same for a reading, as its row shows it; its U is worked out from
// the decision's accuracy.
std::optional<ThcJudgement> JudgeThc(const MeasurementRecord &record, WorkCategory category, const Norms &norms,
                                     const Decision &decision = {});

// "класс между 2 и 3.1" where value − U and value + U fall in different
// classes; empty otherwise.
QString BetweenClassesText(const ThcJudgement &judgement);
QString BetweenClassesText(const std::optional<std::pair<ConditionsClass, ConditionsClass>> &between);

// The verdict's words: ThcVerdictText's, or "ТНС неприменим: W > 1200 Вт/м²"
// where the index does not apply.
QString VerdictText(const ThcJudgement &judgement);
// "2", "3.1" … "4", "—".
QString ClassText(const ThcJudgement &judgement);

}  // namespace velt
