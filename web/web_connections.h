#pragma once

#include "archive/server_address.h"

#include <QString>
#include <QThreadStorage>

namespace velt {

class ArchiveStore;
class WebSessions;

// velt-web's connections to the central archive, a pair for each thread
// that answers: one that reads the archive (a standby's, where the
// address names one), one to the sessions (on the primary, which takes
// writes). Each is made when its thread first needs it, made again after
// a failure, and closed when its thread ends. A reader that had to take
// the primary looks for a standby again after half a minute.
class WebConnections {
public:
    WebConnections(ServerAddress reading, ServerAddress sessions);
    ~WebConnections();
    WebConnections(const WebConnections &) = delete;
    WebConnections &operator=(const WebConnections &) = delete;

    // This thread's, or nothing with the reason.
    ArchiveStore *Reader(QString *reason);
    WebSessions *Sessions(QString *reason);
    // Dropped after a failure: the next call connects again.
    void ReaderFailed();
    void SessionsFailed();

    const ServerAddress &reading() const { return reading_; }
    const ServerAddress &sessions() const { return sessions_; }

private:
    struct PerThread;
    PerThread &local();

    const ServerAddress reading_;
    const ServerAddress sessions_;
    QThreadStorage<PerThread *> threads_;
};

// Why velt-web cannot keep its sessions at this address (the role may not
// write them, the server takes no writes), with the mend; empty when it
// can. Removes the expired ones on the way.
QString SessionsProblem(const ServerAddress &sessions);

}  // namespace velt
