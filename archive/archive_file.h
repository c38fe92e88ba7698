#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

namespace velt {

// The station's archive file: whose it is, whether it is damaged, and how
// it is opened. Both openings give the Qt SQL connection they made, by its
// name, for an ArchiveConnection to take over.

// How long a write waits for another program that is writing the same
// archive (the window and velt-cli both recording).
inline constexpr int kArchiveLockWaitMs = 2000;

// Opens or creates the archive, in write-ahead-log mode with full syncs and
// the current schema. A file that is no archive is set aside
// (archive.sqlite.damaged-…) and a new one started; notice then says where
// the old file went. Another program's database is left as it is. Empty,
// with the reason, when the archive cannot be used.
QString OpenArchiveFile(const QString &path, QString *error, QString *notice = nullptr);

// Opens the file only to read it: nothing in or beside it is moved,
// created or changed. A file that is not one of the program's archives
// (another program's database, a damaged or empty file) is refused with
// the reason; an archive of an earlier version is read through an updated
// copy kept in copy. Empty, with the reason, when it cannot be read.
QString OpenArchiveFileForReading(const QString &path, std::unique_ptr<QTemporaryDir> *copy, QString *error);

}  // namespace velt
