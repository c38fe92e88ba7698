#pragma once

#include "archive/archive_store.h"

#include <QElapsedTimer>

#include <deque>
#include <functional>

namespace velt {

// Records one run at a time into the archive as it happens, each row
// committed before the caller shows or prints it. A failing archive never
// stops a measurement and never ends the recording: a row that cannot be
// committed waits in memory, in order with the rest of the run, and is
// committed as soon as the archive takes it again. Tries are spaced by a
// back-off of at most 2 s; the rows that wait are told through the state
// callback, and only rows beyond what memory holds (a day of readings and a
// full logger, many times over) are lost, and counted.
class RunRecorder {
public:
    using Warn = std::function<void(const QString &)>;
    // rowsWaiting > 0: "Архив недоступен: … (N записей ждут записи)"; 0: all
    // written again, text empty.
    using State = std::function<void(qint64 rowsWaiting, const QString &text)>;

    // Where the recorder's archive comes from: the store once it is open,
    // or null with the reason while it cannot be (a full disk, a folder
    // that cannot be made yet). Asked again at each try, so that a run
    // begun while the archive could not even be opened waits in memory
    // like its rows and lands once the archive opens.
    using StoreSource = std::function<ArchiveStore *(QString *reason)>;

    // store may be null: nothing is recorded. warn: the rows that were lost.
    RunRecorder(ArchiveStore *store, Warn warn);
    RunRecorder(StoreSource source, Warn warn);

    void Begin(const RunStart &start);
    void Reading(const QString &timeLabel, const QDateTime &utc, std::uint16_t rh, std::uint16_t ta,
                 std::uint16_t tg);
    void Record(const LoggerRecord &record);
    // A reading the meter missed: its time, no values.
    void Gap(const QString &timeLabel, const QDateTime &utc);
    void End(const QString &ending);
    // Something that happened during the run (an alarm), kept in order with
    // its rows.
    void Event(const QDateTime &utc, const QString &kind, const QString &text);
    // Where in a survey the run is measured, set again while it runs.
    void Place(const SurveyPlace &place);

    // Tries again to commit what waits, once its back-off has passed; for
    // the caller's idle moments.
    void RetryDue();
    // Tries for up to timeoutMs to commit what waits. False, after saying
    // how many rows were not archived, when some could not be.
    bool Drain(int timeoutMs);

    // What every run begun here records, unless its start says otherwise:
    // the station's name and the central archive it goes to.
    void setStation(const QString &station) { station_ = station; }
    void setForwardTo(const QString &destination) { forwardTo_ = destination; }
    // Runs after each committed row (the forwarder's wake-up).
    void setOnRow(std::function<void()> onRow) { onRow_ = std::move(onRow); }
    void setOnState(State onState) { onState_ = std::move(onState); }

    bool recording() const { return enabled() && (open_ || !pending_.empty()); }
    qint64 waiting() const { return waitingRows_; }
    qint64 lost() const { return lost_; }
    // Why the archive last refused a row.
    const QString &reason() const { return reason_; }

    // How many rows may wait in memory before the newest are lost.
    static constexpr qint64 kMaxWaitingRows = 200000;

private:
    struct Pending {
        enum class Kind { Begin, Row, End, Event, Place } kind;
        RunStart start;  // a place: in its place
        ArchivedRow row;  // an event: its time in utc, its kind in timeLabel
        QString ending;   // an event: its text
    };

    bool enabled() const { return store_ || source_; }
    void add(Pending pending);
    // The store, opened now if it was not; null with reason_ set.
    ArchiveStore *store();
    void failed(const QString &reason, bool retrying);
    bool due() const;
    // Commits what waits, in order, up to the first failure.
    bool flush();
    void tell();

    ArchiveStore *store_ = nullptr;
    StoreSource source_;
    Warn warn_;
    State onState_;
    QString station_;
    QString forwardTo_;
    std::function<void()> onRow_;
    std::deque<Pending> pending_;
    qint64 waitingRows_ = 0;
    bool open_ = false;  // a run begun and not yet ended
    qint64 run_ = -1;    // the run's id in the archive once its beginning is committed
    int seq_ = 0;        // the last row committed
    qint64 lost_ = 0;
    bool overflowTold_ = false;
    int backoffMs_ = 0;
    QElapsedTimer sinceFailure_;
    QString reason_;
    qint64 toldWaiting_ = 0;
};

// The text of a failing archive: "Архив недоступен: reason".
QString ArchiveUnavailableText(const QString &reason);
// "… (N записей ждут записи)", in the Russian plural form for N.
QString RowsWaitingText(const QString &reason, qint64 rows);
// "Архив: N записей не записаны".
QString RowsLostText(qint64 rows);


// As a person reads them: "наблюдение", "загрузка логгера"; "остановлено",
// "не завершено" for a run without its ending, …
QString RunKindText(const QString &kind);
QString RunEndingText(const QString &ending);

}  // namespace velt
