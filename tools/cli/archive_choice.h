#pragma once

#include "archive/archive_forwarder.h"
#include "archive/archive_store.h"
#include "archive/run_recorder.h"
#include "archive/server_address.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velt::cli {

// Where velt-cli keeps its runs: always a local SQLite file; with a server
// address, the central archive the local one forwards to.
struct ArchiveChoice {
    QString localPath;
    std::optional<ServerAddress> server;
    QString station;  // empty: the host's name
};

// The archive a measuring command records into, opened for the length of
// the command. A failing archive is told once on standard error and the
// measurement goes on, its rows waiting in memory for the archive.
class CommandArchive {
public:
    // enabled false: nothing is recorded.
    CommandArchive(const ArchiveChoice &choice, bool enabled);
    ~CommandArchive();

    RunRecorder &recorder() { return recorder_; }
    // Told, from the forwarder's thread, how many rows the server still
    // waits for, as that changes.
    void setOnBacklog(std::function<void(qint64 rows)> onBacklog) { *onBacklog_ = std::move(onBacklog); }

    // At the end of the command: gives rows that wait for the local archive
    // and then the forwarder up to timeoutMs each, then says how many rows
    // still wait. False when a row never reached the local archive; rows
    // the server has not got yet are safe in it.
    bool Finish(int timeoutMs);

private:
    std::unique_ptr<ArchiveStore> store_;
    std::unique_ptr<ArchiveForwarder> forwarder_;
    RunRecorder recorder_;
    std::shared_ptr<std::function<void(qint64)>> onBacklog_ = std::make_shared<std::function<void(qint64)>>();
};

// The time the measuring commands give the forwarder at their end.
inline constexpr int kFinalSendMs = 10000;

}  // namespace velt::cli
