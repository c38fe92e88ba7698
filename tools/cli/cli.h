#pragma once

#include <QStringList>

namespace velt::cli {

// Exit status of velt-cli.
enum Exit { kOk = 0, kUsage = 2, kNoReply = 3, kCannotWrite = 4, kArchiveUnreadable = 5, kServerUnreachable = 6, kNotArchived = 7, kLoggerNotData = 8 };

// Runs one velt-cli command line; output goes to standard output and error.
int Run(const QStringList &arguments);

}  // namespace velt::cli
