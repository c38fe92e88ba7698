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
    // A reading the meter missed: its time, no values.
    void Gap(const QString &timeLabel, const QDateTime &utc);

    // What every run begun here records, unless its start says otherwise:
    // the station's name and the central archive it goes to.
    void setStation(const QString &station) { station_ = station; }
    void setForwardTo(const QString &destination) { forwardTo_ = destination; }
    // Runs after each committed row (the forwarder's wake-up).
    void setOnRow(std::function<void()> onRow) { onRow_ = std::move(onRow); }
    void End(const QString &ending);

    bool recording() const { return store_ && run_ >= 0; }
    qint64 run() const { return run_; }

private:
    void fail();
    void committed(bool ok);

    ArchiveStore *store_;
    Warn warn_;
    QString station_;
    QString forwardTo_;
    std::function<void()> onRow_;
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
