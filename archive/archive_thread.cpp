#include "archive/archive_thread.h"

#include "archive/run_recorder.h"

#include <QPointer>
#include <QThread>

#include <map>
#include <memory>

namespace velt {

// Lives on the archive's thread.
class ArchiveWorker : public QObject {
public:
    ArchiveWorker(ArchiveThread &owner, QString path) : owner_(&owner), path_(std::move(path)) {}

    void open()
    {
        QString reason, notice;
        store_ = ArchiveStore::Open(path_, &reason, &notice);
        if (!notice.isEmpty())
            emit owner_->notice(notice);
        if (!store_)
            warn(ArchiveUnavailableText(reason));
    }

    RunRecorder &recorder(ArchiveThread::Run run)
    {
        auto it = runs_.find(run);
        if (it == runs_.end())
            it = runs_.emplace(run, std::make_unique<RunRecorder>(failed_ ? nullptr : store_.get(), [this](const QString &text) {
                     warn(text);
                 })).first;
        return *it->second;
    }

    void end(ArchiveThread::Run run, const QString &ending)
    {
        recorder(run).End(ending);
        runs_.erase(run);
    }

    // Later runs record nothing once the archive has failed: one warning.
    void warn(const QString &text)
    {
        if (failed_)
            return;
        failed_ = true;
        emit owner_->unavailable(text);
    }

    bool failed() const { return failed_; }

private:
    QPointer<ArchiveThread> owner_;
    QString path_;
    std::unique_ptr<ArchiveStore> store_;
    std::map<ArchiveThread::Run, std::unique_ptr<RunRecorder>> runs_;
    bool failed_ = false;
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
    // Whatever was asked for is committed before the thread ends.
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

void ArchiveThread::Then(std::function<void()> after)
{
    onArchive(worker_, this, [](ArchiveWorker &) {}, std::move(after));
}

}  // namespace velt
