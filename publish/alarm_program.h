#pragma once

#include "publish/alarm_tracker.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velt {

// The program named by --on-alarm, started for every alarm raised or
// cleared: directly, never through a shell, with VELT_STATION,
// VELT_QUANTITY, VELT_VALUE, VELT_LIMIT, VELT_STATE and VELT_TIME in its
// environment, and none of the station's secrets (the broker's and the
// archive's passwords). One runs at a time, in order, on a thread of its
// own, in a process group of its own; one that runs longer than the limit
// is asked to end with all it started (SIGTERM), and killed 5 s later. A
// failure is reported once (and again only after a run that went well),
// and changes nothing else.
class AlarmProgram {
public:
    using Report = std::function<void(const QString &text)>;

    AlarmProgram(QString program, QString station, Report report, int limitMs = 30000);
    ~AlarmProgram();  // the program running is given a few seconds, then ended
    AlarmProgram(const AlarmProgram &) = delete;
    AlarmProgram &operator=(const AlarmProgram &) = delete;

    void Run(const AlarmEvent &event);

private:
    void work();
    void runOne(const AlarmEvent &event);

    QString program_;
    QString station_;
    Report report_;
    int limitMs_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<AlarmEvent> queue_;
    bool stopping_ = false;
    bool failureTold_ = false;
    std::thread worker_;
};

}  // namespace velt
