#include "archive/sqlite_log_space.h"

#include "archive/sqlite_rows.h"

#include <sqlite3.h>

namespace velt {

namespace {

// SQLite's log: a 32-byte header, then a frame a page, each a 24-byte
// header before the page.
constexpr sqlite3_int64 kLogHeader = 32, kFrameHeader = 24;

// The first column of a pragma's answer, empty when there is none.
QString pragma(sqlite3 *connection, const char *statement)
{
    QString value;
    StepRows(connection, statement, {}, [&value](const SqliteRow &row) { value = row.latin1(0); }, nullptr);
    return value;
}

}  // namespace

bool ReserveLogSpace(sqlite3 *connection)
{
    // An archive SQLite could not switch to the write-ahead log (a file
    // system without shared memory for the log's index) keeps a rollback
    // journal, which is not sized ahead.
    if (!connection || pragma(connection, "PRAGMA journal_mode") != QLatin1String("wal"))
        return false;
    const int pageSize = pragma(connection, "PRAGMA page_size").toInt();
    const int checkpointPages = pragma(connection, "PRAGMA wal_autocheckpoint").toInt();
    if (pageSize <= 0 || checkpointPages <= 0)
        return false;
    // The log changes length only under its write lock: no other program
    // appends a frame between the look at its length and the zeros after it.
    if (sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_file *log = nullptr;
    bool reserved = false;
    if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log
        && log->pMethods) {
        // The commit that passes the checkpoint's mark is still written
        // before the log starts over.
        sqlite3_int64 length = kLogHeader + (checkpointPages + 1) * (kFrameHeader + pageSize);
        // SQLite sizes a file only in chunks; one chunk of the whole length,
        // unset again after, so that nothing else of the log changes.
        int chunk = static_cast<int>(length);
        int noChunks = 0;
        reserved = log->pMethods->xFileControl(log, SQLITE_FCNTL_CHUNK_SIZE, &chunk) == SQLITE_OK
                   && log->pMethods->xFileControl(log, SQLITE_FCNTL_SIZE_HINT, &length) == SQLITE_OK
                   && log->pMethods->xSync(log, SQLITE_SYNC_NORMAL | SQLITE_SYNC_DATAONLY) == SQLITE_OK;
        log->pMethods->xFileControl(log, SQLITE_FCNTL_CHUNK_SIZE, &noChunks);
    }
    sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
    return reserved;
}

}  // namespace velt
