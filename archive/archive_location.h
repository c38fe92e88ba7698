#pragma once

#include <QString>

namespace velt {

// archive.sqlite in the user's data folder, shared by the program and
// velt-cli (~/.local/share/velt-monitor/ on Linux).
QString DefaultArchivePath();

// Where a damaged archive is set aside: archive.sqlite.damaged-YYYYMMDD-HHMMSS.
QString DamagedArchivePath(const QString &path);

}  // namespace velt
