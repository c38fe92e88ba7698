#pragma once

#include "measure/survey_place.h"
#include "reports/protocol_summary.h"
#include "tools/cli/meter_commands.h"
#include "tools/cli/output_format.h"

#include <QString>

namespace velt {
class RunRecorder;
class SerialLink;
}

namespace velt::cli {

// velt-cli download: the logger's records, each printed (or written to -o
// FILE) and recorded as it comes, or the protocol workbook or PDF of them
// written at the end; details is the protocol's header. The status once it
// ended, and why it ended on standard error.
int Download(SerialLink &link, const QString &outputPath, OutputFormat format, RunRecorder &recorder,
             const ProtocolDetails &details, const SurveyPlace &place, const InstrumentLookup &instrumentOf);

}  // namespace velt::cli
