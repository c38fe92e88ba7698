#pragma once

#include <QString>

namespace velt::cli {

// velt-cli's bash completion, made from the table of commands and options
// the parser reads: every command and verb, the options each takes, and
// the words, files or serial ports their values complete to.
QString BashCompletionScript();

}  // namespace velt::cli
