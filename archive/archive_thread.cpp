#include "archive/archive_thread.h"

#include "archive/run_recorder.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <map>
#include <memory>

namespace velt {

namespace {

constexpr int kLastTriesMs = 5000;

}  // namespace

// Lives on the archive's thread.
class ArchiveWorker : public QObject {
public:
    ArchiveWorker(ArchiveThread &owner, QString path) : owner_(&owner), path_(std::move(path)) {}

    void open()
    {
        QString reason;
        if (!store(&reason))
            emit owner_->unavailable(ArchiveUnavailableText(reason));
        // Rows that wait for the archive are tried again while nothing else
        // comes: the back-off in each run decides when.
        retry_ = new QTimer(this);
        retry_->setInterval(100);
        connect(retry_, &QTimer::timeout, this, [this] {
            for (auto &[run, recorder] : runs_)
                recorder->RetryDue();
            settle();
        });
    }

    RunRecorder &recorder(ArchiveThread::Run run)
    {
        auto it = runs_.find(run);
        if (it == runs_.end()) {
            // An archive that could not be opened is tried again with each
            // run's next try: its rows wait for it in memory.
            auto recorder = std::make_unique<RunRecorder>(
                RunRecorder::StoreSource([this](QString *reason) { return store(reason); }),
                [this](const QString &text) { emit owner_->unavailable(text); });
            it = runs_.emplace(run, std::move(recorder)).first;
        }
        return *it->second;
    }

    void end(ArchiveThread::Run run, const QString &ending)
    {
        recorder(run).End(ending);
        settle();
    }

    // At the end: what still waits gets its last tries.
    void drain(int timeoutMs)
    {
        for (auto &[run, recorder] : runs_)
            recorder->Drain(timeoutMs);
        runs_.clear();
    }

    // After every call: runs whose every row is in the archive are let go,
    // and what waits, in all runs together, is told when it changes.
    void settle()
    {
        qint64 waiting = 0;
        QString reason;
        for (auto it = runs_.begin(); it != runs_.end();) {
            if (!it->second->recording()) {
                it = runs_.erase(it);
                continue;
            }
            waiting += it->second->waiting();
            if (it->second->waiting() > 0)
                reason = it->second->reason();
            ++it;
        }
        if (retry_ && waiting > 0 && !retry_->isActive())
            retry_->start();
        else if (retry_ && waiting == 0)
            retry_->stop();
        if (waiting == told_)
            return;
        told_ = waiting;
        if (waiting > 0) {
            emit owner_->unavailable(RowsWaitingText(reason, waiting));
        } else {
            emit owner_->available();
        }
    }

private:
    ArchiveStore *store(QString *reason)
    {
        if (!store_) {
            QString notice;
            store_ = ArchiveStore::Open(path_, reason, &notice);
            if (!notice.isEmpty())
                emit owner_->notice(notice);
        }
        return store_.get();
    }

    QPointer<ArchiveThread> owner_;
    QString path_;
    std::unique_ptr<ArchiveStore> store_;
    std::map<ArchiveThread::Run, std::unique_ptr<RunRecorder>> runs_;
    QTimer *retry_ = nullptr;
    qint64 told_ = 0;
};

namespace {

// f on the worker's thread, then after on the owner's.
template <typename F>
void onArchive(ArchiveWorker *worker, ArchiveThread *owner, F f, std::function<void()> after)
{
    QMetaObject::invokeMethod(
        worker,
        [worker, owner, f = std::move(f), after = std::move(after)] {
            f(*worker);
            worker->settle();
            if (after)
                QMetaObject::invokeMethod(owner, after, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

}  // namespace

ArchiveThread::ArchiveThread(const QString &path, QObject *parent) : QObject(parent), path_(path)
{
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("velt-archive"));
    worker_ = new ArchiveWorker(*this, path);
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
}

void ArchiveThread::Open()
{
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->open(); }, Qt::QueuedConnection);
}

ArchiveThread::~ArchiveThread()
{
    // Whatever was asked for is committed before the thread ends; rows that
    // wait for a refusing archive get a last few seconds.
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->drain(kLastTriesMs); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

void ArchiveThread::BeginRun(Run run, const RunStart &start)
{
    onArchive(worker_, this, [run, start](ArchiveWorker &w) { w.recorder(run).Begin(start); }, {});
}

void ArchiveThread::Reading(Run run, const QString &timeLabel, const QDateTime &utc, std::uint16_t rh,
                            std::uint16_t ta, std::uint16_t tg, std::function<void()> after)
{
    onArchive(
        worker_, this, [=](ArchiveWorker &w) { w.recorder(run).Reading(timeLabel, utc, rh, ta, tg); },
        std::move(after));
}

void ArchiveThread::Record(Run run, const LoggerRecord &record, std::function<void()> after)
{
    onArchive(worker_, this, [run, record](ArchiveWorker &w) { w.recorder(run).Record(record); }, std::move(after));
}

void ArchiveThread::EndRun(Run run, const QString &ending, std::function<void()> after)
{
    onArchive(worker_, this, [run, ending](ArchiveWorker &w) { w.end(run, ending); }, std::move(after));
}

void ArchiveThread::Event(Run run, const QDateTime &utc, const QString &kind, const QString &text)
{
    onArchive(worker_, this, [run, utc, kind, text](ArchiveWorker &w) {
        w.recorder(run).Event(utc, kind, text);
        w.settle();
    }, {});
}

void ArchiveThread::SetPlace(Run run, const SurveyPlace &place)
{
    onArchive(worker_, this, [run, place](ArchiveWorker &w) { w.recorder(run).Place(place); }, {});
}

void ArchiveThread::Then(std::function<void()> after)
{
    onArchive(worker_, this, [](ArchiveWorker &) {}, std::move(after));
}

}  // namespace velt
