#pragma once

#include "archive/archive_store.h"

#include <functional>

namespace velt {

// Records one run into the archive as it happens, each row committed before
// the caller shows or prints it. A failing archive never stops a
// measurement: its first failure is reported through warn, once, and the
// rest of the run goes unrecorded.
class RunRecorder {
public:
    using Warn = std::function<void(const QString &)>;

    // store may be null: nothing is recorded.
    RunRecorder(ArchiveStore *store, Warn warn);

    void Begin(const RunStart &start);
    void Reading(const QString &timeLabel, const QDateTime &utc, std::uint16_t rh, std::uint16_t ta,
                 std::uint16_t tg);
    void Record(const LoggerRecord &record);
    void End(const QString &ending);

    bool recording() const { return store_ && run_ >= 0; }
    qint64 run() const { return run_; }

private:
    void fail();

    ArchiveStore *store_;
    Warn warn_;
    qint64 run_ = -1;
    int seq_ = 0;
};

// The text of the one warning a failing archive gives.
QString ArchiveUnavailableText(const QString &reason);

// How runs end, as the archive keeps it.
namespace RunEnding {
inline const QString Stopped = QStringLiteral("stopped");          // by the user, or the count reached
inline const QString Interrupted = QStringLiteral("interrupted");  // a signal
inline const QString Silent = QStringLiteral("silent");            // the meter fell silent
inline const QString PortLost = QStringLiteral("port-lost");
inline const QString OutputFailed = QStringLiteral("output-failed");
inline const QString Complete = QStringLiteral("complete");        // the logger read to its end
inline const QString Cancelled = QStringLiteral("cancelled");
}  // namespace RunEnding

}  // namespace velt
