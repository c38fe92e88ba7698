#pragma once

#include "archive/archive_types.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace velt {

class ArchiveConnection;

// The central archive's side of store and forward: the rows stations send,
// what it holds of a run, and what a station says of itself.
class ServerReceiver {
public:
    explicit ServerReceiver(ArchiveConnection &connection) : connection_(connection) {}

    // The run (found by its UUID, added when new) and rows it has not seen
    // yet, in one transaction. A row that is already there is left as it
    // is, so a batch sent twice changes nothing.
    bool Receive(const RunSummary &run, const QList<ArchivedRow> &rows);
    // How many rows of the run with this UUID it holds, and the last one's
    // number; false when the run is not there.
    bool RowExtent(const QString &uuid, int *count, int *lastSeq);
    // What a station says of itself: the rows it still owes, at utc.
    bool ReportStation(const QString &station, qint64 backlog, const QDateTime &utc);

private:
    bool receive(const RunSummary &run, const QList<ArchivedRow> &rows, bool staged, bool monthsRemade = false);
    // The month tables of these months made, in a transaction of their own.
    bool monthsReady(const QSet<QString> &months);

    ArchiveConnection &connection_;
    // This connection's table for the rows a COPY brings, made by a
    // committed transaction.
    bool incomingTableMade_ = false;
    // What this connection has committed of each run it received (by
    // UUID): the server's id for it and the last row sent. A batch after
    // that row holds nothing the server has, unless another sender of the
    // same run came between; its COPY then fails on the unique key and the
    // batch goes again the careful way. Forgotten on any failure.
    struct ReceivedRun {
        qint64 id = -1;
        int heldUpTo = 0;
    };
    QHash<QString, ReceivedRun> received_;
    // The months whose tables this connection made or found; forgotten on
    // any failure.
    QSet<QString> monthsMade_;
};

}  // namespace velt
