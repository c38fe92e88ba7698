#pragma once

namespace velt::cli {

// velt-cli --help: the commands, the options and the exit statuses. The
// manual page is made from it.
const char *UsageText();

}  // namespace velt::cli
