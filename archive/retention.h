#pragma once

#include "archive/archive_types.h"

#include <QDate>
#include <QList>
#include <QString>

namespace velt {

class ArchiveConnection;
class ArchiveStore;

// Retention: what an archive no longer needs to keep, removed whole.
//
// The central archive removes months: a month's table goes when all of the
// month lies before the date, by detaching and dropping it, never row by
// row. A run goes with its months, and is kept whole as long as any of
// its rows is not yet in a month that goes: a run across the date holds
// its older months back. A run still recording, or one with rows of no
// time, is never old. Months are UTC months, the date its midnight UTC.
//
// A station's own archive removes ended runs older than the date whose
// rows the central archive holds, all of them, as the station sent them.

struct ServerPrune {
    QDate before;
    QList<QString> months;  // the month tables that go, oldest first
    // The oldest month before the date that stays, and how many runs hold
    // it (they have rows on both sides of its start); empty when none.
    QString heldMonth;
    int holdingRuns = 0;
    qint64 runs = 0;  // the runs that go with the months
    qint64 rows = 0;  // their rows
};

class ServerRetention {
public:
    explicit ServerRetention(ArchiveConnection &connection) : connection_(connection) {}

    // What removing before the date would take; false with lastError.
    bool Plan(const QDate &before, ServerPrune *plan);
    // Removes what the plan names, or less: planned again while no rows
    // come in, so that a run that grew meanwhile is still kept whole. done
    // says what went.
    bool Prune(const ServerPrune &confirmed, ServerPrune *done);

private:
    bool plan(const QDate &before, ServerPrune *plan);

    ArchiveConnection &connection_;
};

// A run of a station's archive that was sent to a central archive.
struct SentRun {
    RunSummary run;
    QString destination;  // the server's key (ServerAddress::key)
};

class StationRetention {
public:
    explicit StationRetention(ArchiveConnection &connection) : connection_(connection) {}

    // The ended runs older than the date (ended before it) that were sent
    // whole to a central archive, by the marks the station keeps: their
    // server is still to be asked whether it holds them (ServerHoldsWhole)
    // before they go (ArchiveStore::DeleteRun). unsent: how many ended runs
    // older than the date were not, and stay.
    QList<SentRun> Candidates(const QDate &before, int *unsent);

private:
    ArchiveConnection &connection_;
};

// Whether the central archive holds the run whole: all its rows, up to
// the last.
bool ServerHoldsWhole(ArchiveStore &server, const RunSummary &run);

// "2026-04-01T00:00:00.000Z": a date's start as the archives' stamps write
// it.
QString DayStartStamp(const QDate &day);

}  // namespace velt
