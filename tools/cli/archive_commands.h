#pragma once

#include "reports/protocol_summary.h"
#include "reports/run_assessment.h"
#include "tools/cli/archive_choice.h"

#include <QStringList>

namespace velt::cli {

// What velt-cli assesses by, from its options: the request and the norms.
struct AssessmentOptions {
    AssessmentRequest request;
    bool asked = false;  // an assessment option was given
    Norms norms;
};

// velt-cli archive list | show ID|last | export ID|last -o FILE | assess
// ID|last | sync: the arguments after "archive", the archive chosen, -o,
// --format and --verify. With a server archive, list, show, export and
// assess read the server. details: the protocol's header and category for
// export; assessment: the norms and conditions for assess.
int RunArchiveCommand(const QStringList &arguments, const ArchiveChoice &choice, const QString &outputPath,
                      const QString &formatOption, bool verify, const ProtocolDetails &details,
                      const AssessmentOptions &assessment);

}  // namespace velt::cli
