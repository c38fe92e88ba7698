#pragma once

#include "archive/archive_store.h"

#include <QObject>

#include <atomic>
#include <functional>

class QThread;

namespace velt {

class ArchiveWorker;

// The archive of the window: its own thread owns the store, so that no
// commit ever waits on the window or on the serial link. Calls may come from
// any thread; they run on the archive's thread in the order they were made,
// and each `after` runs on the owner's thread once its row is committed (or
// the archive has given up), so what is shown is always on disk first.
class ArchiveThread : public QObject {
    Q_OBJECT
public:
    explicit ArchiveThread(const QString &path, QObject *parent = nullptr);
    ~ArchiveThread() override;

    // Opens the archive on its thread; connect to the signals first.
    void Open();

    using Run = int;
    // A new run's handle; the run itself begins with BeginRun, which may be
    // called later and from another thread (a download, once the meter has
    // answered).
    Run NewRun() { return ++nextRun_; }
    void BeginRun(Run run, const RunStart &start);
    void Reading(Run run, const QString &timeLabel, const QDateTime &utc, std::uint16_t rh, std::uint16_t ta,
                 std::uint16_t tg, std::function<void()> after);
    void Record(Run run, const LoggerRecord &record, std::function<void()> after);
    void EndRun(Run run, const QString &ending, std::function<void()> after = {});
    // Something that happened during the run (an alarm), after its rows so far.
    void Event(Run run, const QDateTime &utc, const QString &kind, const QString &text);
    // The run's place in a survey, changed while it runs.
    void SetPlace(Run run, const SurveyPlace &place);
    // Runs after on the owner's thread once everything asked for before it
    // is done.
    void Then(std::function<void()> after);

    const QString &path() const { return path_; }

signals:
    // The archive cannot be written: "Архив недоступен: …", and while rows
    // wait for it, "Архив недоступен: … (N записей ждут записи)" as their
    // number changes.
    void unavailable(const QString &text);
    // Every row that waited is in the archive again.
    void available();
    // A damaged file was set aside and a new archive started.
    void notice(const QString &text);

private:
    QString path_;
    QThread *thread_ = nullptr;
    ArchiveWorker *worker_ = nullptr;
    std::atomic<Run> nextRun_{0};
};

}  // namespace velt
