#pragma once

#include <chrono>

namespace velt {
class RunRecorder;
}

namespace velt::cli {

// Ctrl+C and SIGTERM end a measuring command between two readings or
// records, never in the middle of one: the command sees them here.
void CatchEndSignals();
// The signal that asked the command to end, 0 while none has.
int EndSignal();
// The shell's status for a command ended by that signal.
int SignalStatus();

using SteadyClock = std::chrono::steady_clock;

// Waits until due, or less when a signal asks the command to end; rows
// waiting for the archive are tried again meanwhile.
void WaitUntil(SteadyClock::time_point due, RunRecorder *recorder = nullptr);

}  // namespace velt::cli
