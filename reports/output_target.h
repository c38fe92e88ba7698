#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

namespace velt {

// Where a file the user named is written. A regular file, or a name not yet
// taken, is replaced in one step at the end, symbolic links followed so that
// the link stays and its target gets the new contents. Anything else (a
// device, a FIFO, a socket, /dev/stdout, /dev/fd/N) is written into as it
// is, as `cat > FILE` would.
struct OutputTarget {
    bool direct = false;
    // The regular file to replace, links resolved; or the name to open.
    QString path;
};

OutputTarget ResolveOutputTarget(const QString &named);

// The whole of bytes into the file named, checked to the last byte: a
// regular file is replaced only once everything is on disk, and stays as
// it was on any failure. error: the reason, as FileErrorReason gives it.
bool WriteWholeFile(const QString &named, const QByteArray &bytes, QString *error);

// The same for contents too long to hold at once, handed over in pieces:
// produce gets the sink, which writes a piece and says whether it could,
// and returns false to give the file up (a failed piece included). A
// regular file is then left exactly as it was. error: the writer's reason,
// empty when produce gave up for a reason of its own.
using ByteSink = std::function<bool(const QByteArray &bytes)>;
bool WriteFileInPieces(const QString &named, const std::function<bool(const ByteSink &write)> &produce,
                       QString *error);

// A finished temporary file (made in TemporaryFolderFor(target)) put where
// target says: renamed over the regular file, or copied into the device and
// removed. On failure the temporary file is removed and the target left
// alone where it is a regular file.
// A regular file replaced this way keeps its mode: the new one is given it
// before it takes the name.
bool DeliverTemporaryFile(const QString &temporary, const OutputTarget &target, QString *error);
QString TemporaryFolderFor(const OutputTarget &target);
// A new, empty temporary file for target, named with suffix, where
// DeliverTemporaryFile wants it. It is made the way any new file of the
// user's is made, so that it has the mode the user's file-creation mask
// gives one. Empty, with the reason in error, when none can be made.
QString NewTemporaryFile(const OutputTarget &target, const QString &suffix, QString *error);

// A failed file operation's reason as the user reads it: the common causes
// in Russian ("Нет места на диске"), anything else in the system's words.
QString FileErrorReason(const QFileDevice &device);
QString FileErrorReasonFromErrno(int error);

}  // namespace velt
