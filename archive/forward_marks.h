#pragma once

#include "archive/archive_types.h"

#include <QList>
#include <QString>

namespace velt {

class ArchiveConnection;
class RunReader;

// The station's side of store and forward: for each run, how far the
// central archive at its destination has confirmed it, and what it still
// owes there. The marks live beside the runs in the station's archive.
class ForwardMarks {
public:
    ForwardMarks(ArchiveConnection &connection, RunReader &reader) : connection_(connection), reader_(reader) {}

    // The runs that owe destination something: rows, or their ending.
    QList<RunToForward> RunsToForward(const QString &destination);
    // How many rows they owe; -1 on failure.
    qint64 Backlog(const QString &destination);
    // placeEdits: the run's place as it was sent, by its count of edits.
    bool MarkSent(qint64 run, int seq, const QString &ending, int placeEdits = 0);
    // The runs already sent, wholly or in part, to destination.
    QList<RunToForward> RunsSentTo(const QString &destination);
    // Sends a run again from its first row; every run for destination, when
    // the server lost its tables.
    bool ForgetSent(qint64 run);
    bool ForgetAllSent(const QString &destination);
    // Runs recorded before destinations had one form name their server as
    // it was written then: each is brought to the key a forwarder looks
    // for today, so that nothing they owe is left behind.
    void CanonicaliseDestinations();

private:
    // The runs for destination whose marks meet condition (SQL over runs).
    QList<RunToForward> forwardMarks(const QString &condition, const QString &destination);

    ArchiveConnection &connection_;
    RunReader &reader_;
};

}  // namespace velt
