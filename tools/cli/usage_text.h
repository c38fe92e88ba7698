#pragma once

#include <QString>

namespace velt::cli {

// velt-cli --help: the commands, the options and the exit statuses, in the
// window's terms. The manual page is made from it.
QString UsageText();

}  // namespace velt::cli
