#pragma once

struct sqlite3;

namespace velt {

// Gives the write-ahead log of an archive about to be recorded into the
// length it reaches before SQLite starts it over (a checkpoint's worth of
// pages), as blocks of zeros, and syncs them. A reading is committed with
// a sync of the log; while the log grows, each sync also records the
// file's new length and block, half as much again as a sync over blocks
// already in place. SQLite reads a log only up to its first frame that is
// not its own, so the zeros are never taken for rows, and the log is
// removed as before when the archive is closed. False when nothing was
// reserved (another program writing, not SQLite, a full disk): recording
// goes on as before.
bool ReserveLogSpace(sqlite3 *connection);

}  // namespace velt
