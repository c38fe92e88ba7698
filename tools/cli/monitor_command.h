#pragma once

#include "link/port_candidates.h"
#include "measure/decision_rule.h"
#include "measure/norms.h"
#include "measure/survey_place.h"
#include "tools/cli/meter_commands.h"
#include "measure/wbgt_reference.h"
#include "measure/work_category.h"

#include <QString>

#include <optional>

namespace velt {
class RunRecorder;
class SerialLink;
class StationPublisher;
}

namespace velt::cli {

// What monitor is asked to do.
struct MonitorPlan {
    int interval = 3;
    int count = 0;  // 0: until interrupted
    QString outputPath;
    bool keepGoing = false;
    PortCandidates candidates;
    WorkCategory category = WorkCategory::None;  // set: each row ends with the ТНС verdict
    std::optional<WbgtConditions> wbgt;          // set: and with the ISO 7243 columns
    Norms norms;
    DecisionRule rule = DecisionRule::Simple;
    InstrumentLookup instrumentOf;          // the meter's record, once its model is known
    StationPublisher *publisher = nullptr;  // set: readings and alarms go out to the plant's systems
    SurveyPlace place;                      // where in a survey the run is measured
};

// velt-cli monitor: a reading every interval, each due at start + k x
// interval, printed (or appended to a file) and recorded as it comes; the
// status when it ends.
int Monitor(SerialLink &link, const MonitorPlan &plan, RunRecorder &recorder);

}  // namespace velt::cli
