#pragma once

#include <QStringList>

namespace velt::cli {

// velt-cli archive list | show ID|last | export ID|last -o FILE: the
// arguments after "archive", the archive's file and -o.
int RunArchiveCommand(const QStringList &arguments, const QString &archivePath, const QString &outputPath);

}  // namespace velt::cli
