/*
 * Remembers in an atomic the last signal CatchEndSignals routed to its handler, and reads it back
 * for the query functions. WaitUntil sleeps in slices of at most 50 ms, so a signal cuts a wait
 * short within one slice.
 */
#include "tools/cli/stop_signals.h"

#include "archive/run_recorder.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>

namespace velt::cli {

namespace {

std::atomic<int> g_signal{0};

void onSignal(int signal) { g_signal = signal; }

}  // namespace

void CatchEndSignals()
{
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

int EndSignal() { return g_signal.load(); }

// With SIGINT (2) this gives 130; with no signal yet it gives 128.
int SignalStatus() { return 128 + g_signal.load(); }

void WaitUntil(SteadyClock::time_point due, RunRecorder *recorder)
{
    while (!g_signal) {
        if (recorder)
            recorder->RetryDue();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - SteadyClock::now()).count();
        if (left <= 0)
            return;
        QThread::msleep(static_cast<unsigned long>(std::min<long long>(left, 50)));
    }
}

}  // namespace velt::cli
