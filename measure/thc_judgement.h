#pragma once

#include "measure/measurement_record.h"
#include "measure/norms.h"
#include "measure/work_category.h"

#include <QString>

namespace velt {

// What a reading's ТНС index says for a category of work, as the live
// table's last columns, the published readings and the dashboard give it:
// the verdict ("допустимо", or why the index does not apply) and the class
// of working conditions. Both empty without a category.
struct ThcJudgement {
    QString verdict;
    QString conditionsClass;
};

ThcJudgement JudgeThc(const MeasurementRecord &record, WorkCategory category, const Norms &norms);

}  // namespace velt
