#include "reports/output_target.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <filesystem>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velt {

namespace {

// Names that stand for an open descriptor of this process: whatever is
// behind them (a pipe, a terminal, a file the shell opened) is written into,
// never replaced.
bool namesADescriptor(const QString &named)
{
    return named == QLatin1String("/dev/stdout") || named == QLatin1String("/dev/stderr")
           || named.startsWith(QLatin1String("/dev/fd/")) || named.startsWith(QLatin1String("/proc/self/fd/"));
}

// Qt words its failures with the system's English text, or its own
// translation of it; the causes a user can do something about are said in
// the program's words.
QString reasonFromSystemText(const QString &text)
{
    struct Known {
        const char *system;
        const char *shown;
    };
    static const Known known[] = {
        {"No space left on device", "Нет места на диске"},
        {"File too large", "Файл слишком велик"},
        {"Disk quota exceeded", "Превышена дисковая квота"},
        {"Read-only file system", "Файловая система открыта только для чтения"},
        {"Permission denied", "Нет доступа"},
        {"Broken pipe", "Читатель вывода закрыл его"},
    };
    // Qt words some of them itself, in its own translation where one is
    // installed ("Нет свободного места на устройстве").
    for (const Known &k : known)
        if (text.contains(QLatin1String(k.system), Qt::CaseInsensitive)
            || text.contains(QCoreApplication::translate("QIODevice", k.system), Qt::CaseInsensitive))
            return QString::fromUtf8(k.shown);
    return text;
}

}  // namespace

QString FileErrorReasonFromErrno(int error)
{
    return reasonFromSystemText(QString::fromLocal8Bit(std::strerror(error)));
}

QString FileErrorReason(const QFileDevice &device)
{
    const QString text = device.errorString();
    // A failure whose cause Qt lost (a write error remembered by QSaveFile
    // and reported by commit) still has the system's cause in errno.
    if (text.isEmpty() || text == QLatin1String("Unknown error"))
        return errno != 0 ? FileErrorReasonFromErrno(errno) : QStringLiteral("ошибка записи");
    return reasonFromSystemText(text);
}

OutputTarget ResolveOutputTarget(const QString &named)
{
    OutputTarget target;
    target.path = named;
    if (namesADescriptor(named)) {
        target.direct = true;
        return target;
    }
#ifdef Q_OS_UNIX
    struct stat status {};
    const QByteArray encoded = QFile::encodeName(named);
    if (::stat(encoded.constData(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            target.direct = true;
            return target;
        }
    }
#endif
    // Follow the links, also a dangling last one, so that the file they
    // point at is replaced and the links themselves stay.
    QFileInfo info(named);
    for (int hops = 0; info.isSymLink() && hops < 40; ++hops)
        info.setFile(info.symLinkTarget());
    target.path = info.isSymLink() ? named : info.absoluteFilePath();
    return target;
}

QString TemporaryFolderFor(const OutputTarget &target)
{
    return target.direct ? QDir::tempPath() : QFileInfo(target.path).absolutePath();
}

QString NewTemporaryFile(const OutputTarget &target, const QString &suffix, QString *error)
{
    const QDir folder(TemporaryFolderFor(target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".velt-%1%2").arg(QRandomGenerator::global()->generate64(), 0, 36).arg(suffix);
        QFile file(folder.filePath(name));
        // Created only if new, with read and write for all as the user's
        // mask allows, as an editor's new file is.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
        if (!file.exists()) {
            if (error)
                *error = FileErrorReason(file);
            return {};
        }
    }
    if (error)
        *error = QStringLiteral("не удаётся создать временный файл в %1").arg(folder.path());
    return {};
}

namespace {

// bytes into an open device, every byte checked.
bool writeAll(QFileDevice &file, const QByteArray &bytes, QString *error)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            if (error)
                *error = FileErrorReason(file);
            return false;
        }
        done += written;
    }
    if (!file.flush()) {
        if (error)
            *error = FileErrorReason(file);
        return false;
    }
    return true;
}

bool writeInto(const QString &path, const std::function<bool(const ByteSink &)> &produce, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = FileErrorReason(file);
        return false;
    }
    const bool ok = produce([&](const QByteArray &bytes) { return writeAll(file, bytes, error); });
    file.close();
    return ok;
}

}  // namespace

bool WriteWholeFile(const QString &named, const QByteArray &bytes, QString *error)
{
    return WriteFileInPieces(named, [&bytes](const ByteSink &write) { return write(bytes); }, error);
}

bool WriteFileInPieces(const QString &named, const std::function<bool(const ByteSink &write)> &produce,
                       QString *error)
{
    const OutputTarget target = ResolveOutputTarget(named);
    if (target.direct)
        return writeInto(target.path, produce, error);
    QSaveFile file(target.path);
    // Never write into the target itself: an earlier file must survive a
    // failed write.
    file.setDirectWriteFallback(false);
    // Unbuffered, each write reaches the system at once and its failure is
    // seen there, rather than lost in the last flush before the commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = FileErrorReason(file);
        return false;
    }
    if (!produce([&](const QByteArray &bytes) { return writeAll(file, bytes, error); })) {
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        if (error)
            *error = FileErrorReason(file);
        return false;
    }
    return true;
}

bool DeliverTemporaryFile(const QString &temporary, const OutputTarget &target, QString *error)
{
    if (target.direct) {
        QFile source(temporary);
        // A piece at a time: a protocol of any length in a megabyte.
        const bool ok = source.open(QIODevice::ReadOnly)
                        && writeInto(target.path, [&](const ByteSink &write) {
                               for (;;) {
                                   const QByteArray piece = source.read(1 << 20);
                                   if (piece.isEmpty())
                                       return source.error() == QFileDevice::NoError;
                                   if (!write(piece))
                                       return false;
                               }
                           }, error);
        if (!ok && source.error() != QFileDevice::NoError && error)
            *error = FileErrorReason(source);
        source.close();
        QFile::remove(temporary);
        return ok;
    }
    QFile finished(temporary);
    // On disk before it takes the target's name: a power cut leaves the old
    // file or the whole new one.
    if (!finished.open(QIODevice::ReadWrite) || !finished.flush()) {
        if (error)
            *error = FileErrorReason(finished);
        QFile::remove(temporary);
        return false;
    }
#ifdef Q_OS_UNIX
    // The file it replaces keeps its mode; a new one keeps the mode it was
    // made with.
    struct stat replaced {};
    if (::stat(QFile::encodeName(target.path).constData(), &replaced) == 0
        && ::fchmod(finished.handle(), replaced.st_mode & 07777) != 0) {
        if (error)
            *error = FileErrorReasonFromErrno(errno);
        finished.close();
        QFile::remove(temporary);
        return false;
    }
    const bool synced = ::fsync(finished.handle()) == 0;
    const int syncError = errno;
    finished.close();
    if (!synced) {
        if (error)
            *error = FileErrorReasonFromErrno(syncError);
        QFile::remove(temporary);
        return false;
    }
#else
    finished.close();
#endif
    std::error_code renameError;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(temporary).toStdString()),
                            std::filesystem::path(QFile::encodeName(target.path).toStdString()), renameError);
    if (renameError) {
        if (error)
            *error = FileErrorReasonFromErrno(renameError.value());
        QFile::remove(temporary);
        return false;
    }
    return true;
}

}  // namespace velt
