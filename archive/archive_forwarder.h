#pragma once

#include "archive/archive_store.h"
#include "archive/server_address.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

namespace velt {

// What one pass of forwarding did.
struct ForwardStep {
    int rows = 0;             // rows the server confirmed
    bool done = false;        // nothing was owed when the pass began
    bool serverFailed = false;
    QString error;
};

// Sends the next batch of what the local archive owes the server at
// destination, one run at a time, each batch in one server transaction,
// and marks it sent locally only after the server's commit. A batch that
// was committed but not marked (a station killed in between) is sent again
// and the server ignores the rows it has.
ForwardStep ForwardBatch(ArchiveStore &local, ArchiveStore &server, const QString &destination, int batchRows);

// The station tells the central archive the rows it still owes it, under
// the name of its newest run. Not a reading: false when it could not (no
// run yet, or the server refused), and the next report will do.
bool ReportBacklog(ArchiveStore &local, ArchiveStore &server, qint64 owed);

// "Архив: N записей ждут отправки"
QString BacklogText(qint64 rows);
QString ServerUnavailableText(const QString &server, const QString &reason);
QString ServerBackText(const QString &server);
// The station's own archive, not the server, stands in the way (locked by
// another program, say).
QString LocalArchiveUnavailableText(const QString &path, const QString &reason);

// The station's side of store and forward: a thread of its own that sends
// the local archive's rows to the central archive in order, retrying with a
// back-off while the server cannot be reached. Recording never waits for it.
class ArchiveForwarder : public QThread {
    Q_OBJECT
public:
    ArchiveForwarder(QString localPath, ServerAddress server, QObject *parent = nullptr);
    ~ArchiveForwarder() override;

    // What runs record as their destination: the server's one key.
    QString destination() const { return server_.key(); }

    // A row was committed locally; send it soon.
    void Wake();
    // Tries at once and keeps trying until nothing is owed or timeoutMs has
    // passed; the rows still owed then (-1 when unknown).
    qint64 Drain(int timeoutMs);
    void Stop();

signals:
    // While the server cannot be reached: the rows waiting, each time the
    // number changes; 0 once they have all gone out.
    void waiting(qint64 rows);
    // Once per outage, with the reason; and once when it ends.
    void serverUnavailable(const QString &text);
    void serverAvailable(const QString &text);

protected:
    void run() override;

private:
    // Sleeps up to ms, or less when woken or stopped.
    void pause(int ms);

    const QString localPath_;
    const ServerAddress server_;
    QMutex mutex_;
    QWaitCondition wake_;
    QWaitCondition counted_;
    bool stop_ = false;
    bool woken_ = false;
    bool urgent_ = false;
    quint64 drainAsked_ = 0;   // Drain's requests, numbered
    quint64 drainSeen_ = 0;    // the last request a finished count began after
    bool idle_ = false;        // nothing owed at that count
    qint64 backlog_ = -1;
};

}  // namespace velt
