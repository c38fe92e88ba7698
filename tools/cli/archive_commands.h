#pragma once

#include "reports/protocol_summary.h"
#include "tools/cli/archive_choice.h"

#include <QStringList>

namespace velt::cli {

// velt-cli archive list | show ID|last | export ID|last -o FILE | sync: the
// arguments after "archive", the archive chosen, -o, --format and
// --verify. With a server archive, list, show and export read the server.
// details: the protocol's header and category for export.
int RunArchiveCommand(const QStringList &arguments, const ArchiveChoice &choice, const QString &outputPath,
                      const QString &formatOption, bool verify, const ProtocolDetails &details);

}  // namespace velt::cli
