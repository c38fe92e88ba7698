#pragma once

#include <QString>

namespace velt {

// Where the lab keeps its own files for this program (norms, instruments,
// the lab's details): one folder in the user's configuration, or empty where
// the system names none.
QString UserConfigFile(const QString &name);

}  // namespace velt
