#include "tools/cli/archive_choice.h"

#include "tools/cli/messages.h"

#include <QElapsedTimer>

#include <memory>

namespace velt::cli {

namespace {

constexpr int kBacklogRepeatMs = 30000;

}  // namespace

CommandArchive::CommandArchive(const ArchiveChoice &choice, bool enabled)
    : recorder_(nullptr, [](const QString &text) { err(text); })
{
    if (!enabled)
        return;
    // Opened when the first run begins, and again at each try while it
    // cannot be: the rows wait for it in memory.
    const auto open = [this, path = choice.localPath](QString *reason) -> ArchiveStore * {
        QString notice;
        store_ = ArchiveStore::Open(path, reason, &notice);
        if (!notice.isEmpty())
            err(notice);
        return store_.get();
    };
    recorder_ = RunRecorder(RunRecorder::StoreSource(open), [](const QString &text) { err(text); });
    // Once when rows begin to wait for the archive, once when they are in.
    recorder_.setOnState([told = false](qint64 waiting, const QString &text) mutable {
        if (waiting > 0 && !told)
            err(text);
        else if (waiting == 0 && told)
            err(QStringLiteral("Архив снова доступен: ждавшие записи записаны"));
        told = waiting > 0;
    });
    recorder_.setStation(choice.station);
    if (!choice.server)
        return;
    forwarder_ = std::make_unique<ArchiveForwarder>(choice.localPath, *choice.server);
    recorder_.setForwardTo(forwarder_->destination());
    ArchiveForwarder *forwarder = forwarder_.get();
    recorder_.setOnRow([forwarder] { forwarder->Wake(); });
    // Told from the forwarder's thread straight to standard error; the
    // command's own thread is busy with the meter.
    QObject::connect(forwarder, &ArchiveForwarder::serverUnavailable, forwarder, [](const QString &text) { err(text); },
                     Qt::DirectConnection);
    QObject::connect(forwarder, &ArchiveForwarder::serverAvailable, forwarder, [](const QString &text) { err(text); },
                     Qt::DirectConnection);
    // Once when rows begin to wait, then at most twice a minute: the lines
    // go to a terminal or the journal.
    auto lastTold = std::make_shared<QElapsedTimer>();
    QObject::connect(forwarder, &ArchiveForwarder::waiting, forwarder,
                     [lastTold, onBacklog = onBacklog_](qint64 rows) {
                         if (*onBacklog)
                             (*onBacklog)(rows);
                         if (rows > 0 && (!lastTold->isValid() || lastTold->elapsed() >= kBacklogRepeatMs)) {
                             err(BacklogText(rows));
                             lastTold->start();
                         }
                     },
                     Qt::DirectConnection);
    forwarder_->start();
}

CommandArchive::~CommandArchive()
{
    if (forwarder_)
        forwarder_->Stop();
}

bool CommandArchive::Finish(int timeoutMs)
{
    // Rows still waiting for the local archive come first: what is not in
    // it cannot be sent on.
    const bool archived = recorder_.Drain(timeoutMs);
    if (!forwarder_ || !store_)
        return archived;
    forwarder_->Drain(timeoutMs);
    forwarder_->Stop();
    const qint64 waiting = store_->Backlog(forwarder_->destination());
    if (waiting > 0)
        err(BacklogText(waiting));
    return archived;
}

}  // namespace velt::cli
