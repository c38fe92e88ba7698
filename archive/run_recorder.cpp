/*
 * Queues a run's begin, rows, events, place and end in memory and writes them to an archive store
 * in that order, so a store that is briefly unavailable delays rows instead of losing them. Each
 * add flushes from the front of pending_ when no backoff is running. An item leaves the queue only
 * after the store took it, so a failed item stays first for the next try. Failures lengthen a
 * retry delay and shorten the store's lock wait until a flush gets through. RetryDue and Drain
 * take up the retries between adds, and onState_ hears the count of waiting rows.
 */
#include "archive/run_recorder.h"

#include "text/russian_plural.h"

#include <QHash>
#include <QThread>

#include <algorithm>

namespace velt {

namespace {

// The retry delay after a failure: 100 ms first, then doubled each time, 100, 200, 400, 800, 1600,
// and held at 2000.
constexpr int kRecordFirstRetryMs = 100;
constexpr int kRecordLongestRetryMs = 2000;
// A try after a failure waits this long for another program's lock: the
// rows that wait are in memory, and nothing behind them is held up.
constexpr int kRetryLockWaitMs = 50;

}  // namespace

QString ArchiveUnavailableText(const QString &reason) { return QStringLiteral("Архив недоступен: %1").arg(reason); }

QString RowsWaitingText(const QString &reason, qint64 rows)
{
    return QStringLiteral("%1 (%2 %3)")
        .arg(ArchiveUnavailableText(reason))
        .arg(rows)
        .arg(RussianPlural(rows, QStringLiteral("запись ждёт записи"), QStringLiteral("записи ждут записи"),
                           QStringLiteral("записей ждут записи")));
}

QString RowsLostText(qint64 rows)
{
    return QStringLiteral("Архив: %1 %2")
        .arg(rows)
        .arg(RussianPlural(rows, QStringLiteral("запись не записана"), QStringLiteral("записи не записаны"),
                           QStringLiteral("записей не записаны")));
}

// A store given outright; the other constructor asks source_ for one only when a flush needs it.
RunRecorder::RunRecorder(ArchiveStore *store, Warn warn) : store_(store), warn_(std::move(warn)) {}

RunRecorder::RunRecorder(StoreSource source, Warn warn) : source_(std::move(source)), warn_(std::move(warn)) {}

ArchiveStore *RunRecorder::store()
{
    // The source is asked until it yields a store, and a store once got is kept. On failure the
    // reason goes to reason_, so the waiting text can name it.
    if (!store_ && source_) {
        QString reason;
        store_ = source_(&reason);
        if (!store_)
            reason_ = reason;
    }
    return store_;
}

void RunRecorder::Begin(const RunStart &start)
{
    if (!enabled())
        return;
    // A run start that names no station or forwarding target takes the recorder's own.
    Pending begin{Pending::Kind::Begin, start, {}, {}};
    if (begin.start.station.isEmpty())
        begin.start.station = station_;
    if (begin.start.forwardTo.isEmpty())
        begin.start.forwardTo = forwardTo_;
    // Set before add, because add drops everything but End while no run is open.
    open_ = true;
    add(std::move(begin));
}

void RunRecorder::Reading(const QString &timeLabel, const QDateTime &utc, std::uint16_t rh, std::uint16_t ta,
                          std::uint16_t tg)
{
    add({Pending::Kind::Row, {}, ArchivedRow::Reading(timeLabel, utc, rh, ta, tg), {}});
}

void RunRecorder::Gap(const QString &timeLabel, const QDateTime &utc)
{
    add({Pending::Kind::Row, {}, ArchivedRow::Gap(timeLabel, utc), {}});
}

void RunRecorder::Record(const LoggerRecord &record) { add({Pending::Kind::Row, {}, ArchivedRow::Logger(record), {}}); }

void RunRecorder::End(const QString &ending)
{
    if (!enabled() || !open_)
        return;
    // Cleared first, so a second End and any later rows are dropped while this End still passes
    // add by its kind.
    open_ = false;
    add({Pending::Kind::End, {}, {}, ending});
}

void RunRecorder::Event(const QDateTime &utc, const QString &kind, const QString &text)
{
    // An event rides in Pending's fields: its time in row.utc, its kind in row.timeLabel and its
    // text in ending, and flush reads them back from the same places.
    ArchivedRow when;
    when.utc = utc;
    when.timeLabel = kind;
    add({Pending::Kind::Event, {}, std::move(when), text});
}

void RunRecorder::Place(const SurveyPlace &place)
{
    RunStart start;
    start.place = place;
    add({Pending::Kind::Place, std::move(start), {}, {}});
}

void RunRecorder::add(Pending pending)
{
    if (!enabled() || (!open_ && pending.kind != Pending::Kind::End))
        return;
    if (pending.kind == Pending::Kind::Row) {
        // Memory is the last resort: past this the newest rows are lost,
        // and counted, rather than the program.
        if (waitingRows_ >= kMaxWaitingRows) {
            ++lost_;
            if (!overflowTold_ && warn_)
                warn_(QStringLiteral("Архив: очередь записей переполнена, новые записи теряются"));
            overflowTold_ = true;
            return;
        }
        ++waitingRows_;
    }
    pending_.push_back(std::move(pending));
    // During a backoff the item only waits, and the changed count is told.
    if (due())
        flush();
    else
        tell();
}

bool RunRecorder::due() const { return backoffMs_ == 0 || sinceFailure_.elapsed() >= backoffMs_; }

void RunRecorder::RetryDue()
{
    if (!pending_.empty() && due())
        flush();
}

void RunRecorder::failed(const QString &reason, bool retrying)
{
    reason_ = reason;
    // Worked: backoff 0 gives clamp(0, 100, 2000) = 100; 1600 doubles to 3200 and is held at 2000.
    backoffMs_ = std::clamp(backoffMs_ * 2, kRecordFirstRetryMs, kRecordLongestRetryMs);
    sinceFailure_.start();
    // Only the first failure lowers the lock wait here; flushes during a backoff set it
    // themselves.
    if (!retrying && store_)
        store_->SetLockWait(kRetryLockWaitMs);
    tell();
}

bool RunRecorder::flush()
{
    // Taken before anything is tried: a flush started with no backoff counts as a first try even
    // if it fails.
    const bool retrying = backoffMs_ > 0;
    if (!store()) {
        failed(reason_, retrying);
        return false;
    }
    if (retrying)
        store_->SetLockWait(kRetryLockWaitMs);
    while (!pending_.empty()) {
        Pending &next = pending_.front();
        bool ok = false;
        if (next.kind == Pending::Kind::Begin) {
            run_ = store_->BeginRun(next.start);
            seq_ = 0;
            ok = run_ >= 0;
        } else if (next.kind == Pending::Kind::Row) {
            // Numbered at write time from seq_, which Begin resets to 0, so the first row of a run
            // is 1. A failed append leaves seq_ alone, and the retry writes the same number.
            next.row.seq = seq_ + 1;
            ok = store_->Append(run_, next.row);
            if (ok) {
                ++seq_;
                --waitingRows_;
            }
        } else if (next.kind == Pending::Kind::Event) {
            ok = store_->AppendEvent(run_, next.row.utc, next.row.timeLabel, next.ending);
        } else if (next.kind == Pending::Kind::Place) {
            ok = store_->SetPlace(run_, next.start.place);
        } else {
            ok = store_->EndRun(run_, next.ending);
            if (ok)
                run_ = -1;
        }
        if (!ok) {
            failed(store_->lastError(), retrying);
            return false;
        }
        if (next.kind == Pending::Kind::Row && onRow_)
            onRow_();
        // Popped only after success, so each item is written before anything queued behind it.
        pending_.pop_front();
    }
    // After a run of failures, the store's normal lock wait comes back once everything queued is
    // written.
    if (backoffMs_ > 0)
        store_->SetLockWait(ArchiveStore::kLockWaitMs);
    backoffMs_ = 0;
    tell();
    return true;
}

void RunRecorder::tell()
{
    // While rows wait the count is told as it changes; once they are all in
    // the archive, that is told once.
    if (waitingRows_ == toldWaiting_ || !onState_)
        return;
    toldWaiting_ = waitingRows_;
    // An empty text once no row waits.
    onState_(waitingRows_, waitingRows_ > 0 ? RowsWaitingText(reason_, waitingRows_) : QString());
}

bool RunRecorder::Drain(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    // Tries until the queue is empty or timeoutMs runs out, flushing only when the backoff allows
    // and sleeping 20 ms between tries.
    while (!pending_.empty() && waited.elapsed() < timeoutMs) {
        if (due())
            flush();
        if (!pending_.empty())
            QThread::msleep(20);
    }
    // Counts rows still queued and rows dropped on overflow alike. True is returned only when
    // neither kind is left.
    const qint64 notArchived = waitingRows_ + lost_;
    if (notArchived > 0 && warn_)
        warn_(RowsLostText(notArchived));
    return pending_.empty() && lost_ == 0;
}

QString RunKindText(const QString &kind)
{
    return kind == kRunDownload ? QStringLiteral("загрузка логгера") : QStringLiteral("наблюдение");
}

QString RunEndingText(const QString &ending)
{
    static const QHash<QString, QString> texts = {{RunEnding::Stopped, QStringLiteral("остановлено")},
                                                  {RunEnding::Interrupted, QStringLiteral("прервано")},
                                                  {RunEnding::Silent, QStringLiteral("нет отклика")},
                                                  {RunEnding::PortLost, QStringLiteral("порт пропал")},
                                                  {RunEnding::OutputFailed, QStringLiteral("ошибка записи")},
                                                  {RunEnding::Complete, QStringLiteral("завершено")},
                                                  {RunEnding::Cancelled, QStringLiteral("отменено")},
                                                  {RunEnding::NotData, QStringLiteral("запись не может быть данными")}};
    // An ending with no text here is shown as it stands; an empty ending is a run that never
    // ended.
    return ending.isEmpty() ? QStringLiteral("не завершено") : texts.value(ending, ending);
}

}  // namespace velt
