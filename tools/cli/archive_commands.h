#pragma once

#include "reports/protocol_summary.h"
#include "reports/run_assessment.h"
#include "tools/cli/archive_choice.h"

#include <QStringList>

#include <memory>

namespace velt::cli {

// What velt-cli assesses by, from its options: the request and the norms.
struct AssessmentOptions {
    AssessmentRequest request;
    bool asked = false;  // an assessment option was given
    Norms norms;
};

struct Request;

// velt-cli archive list | show ID|last | export ID|last -o FILE | assess
// ID|last | sync, with the archive chosen. With a server archive, list,
// show, export and assess read the server. The request's details are the
// protocol's header, category and norms for export; its assessment the
// norms and conditions for assess.
int RunArchiveCommand(const Request &request);

// The archive a reading command asks: the local file opened only to read,
// or the server. Null, with why said on standard error, when it cannot be.
std::unique_ptr<ArchiveStore> OpenArchiveToRead(const ArchiveChoice &choice);

}  // namespace velt::cli
