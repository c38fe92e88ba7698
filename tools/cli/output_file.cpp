#include "tools/cli/output_file.h"

#include "reports/output_target.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

namespace velt::cli {

namespace {
const QString kStandardOutput = QStringLiteral("стандартный вывод");
}

QString WriteFailureText(const QString &name, const QString &reason)
{
    return QStringLiteral("Не удалось записать %1: %2").arg(name, reason);
}

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::openStandardOutput()
{
    std::fflush(stdout);
    auto file = std::make_unique<QFile>();
    name_ = kStandardOutput;
    if (!file->open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(FileErrorReason(*file));
    device_ = std::move(file);
    return true;
}

bool OutputFile::openAppend(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    name_ = path;
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return fail(FileErrorReason(*file));
    device_ = std::move(file);
    return true;
}

bool OutputFile::openReplacing(const QString &path)
{
    if (path == QLatin1String("-"))
        return openStandardOutput();
    name_ = path;
    const OutputTarget target = ResolveOutputTarget(path);
    if (target.direct) {
        // A device, a FIFO or a descriptor: rows go into it as they come.
        auto file = std::make_unique<QFile>(target.path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return fail(FileErrorReason(*file));
        device_ = std::move(file);
        return true;
    }
    auto file = std::make_unique<QSaveFile>(target.path);
    // Never write into the target itself, not even where the folder forbids a
    // temporary file beside it: an earlier file must survive a failed run.
    file->setDirectWriteFallback(false);
    // Unbuffered: a failed write is seen at the write, with its cause.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(FileErrorReason(*file));
    device_ = std::move(file);
    replacing_ = true;
    return true;
}

bool OutputFile::Write(const QByteArray &bytes)
{
    if (failed() || !device_)
        return false;
    // Rows reach the file as they arrive, so a flush belongs to each write.
    errno = 0;
    if (device_->write(bytes) != bytes.size() || !device_->flush()) {
        readerGone_ = errno == EPIPE;
        return fail(FileErrorReason(*device_));
    }
    return true;
}

bool OutputFile::Commit()
{
    if (!device_)
        return !failed();
    if (failed()) {
        Discard();
        return false;
    }
    bool ok = true;
    QString reason;
    if (replacing_) {
        auto *save = static_cast<QSaveFile *>(device_.get());
        errno = 0;
        ok = save->commit();
        reason = FileErrorReason(*save);
    } else {
        ok = device_->flush();
        reason = FileErrorReason(*device_);
        device_->close();
    }
    device_.reset();
    return ok || fail(reason);
}

void OutputFile::Discard()
{
    if (!device_)
        return;
    // A QSaveFile must not be closed: dropped uncommitted, it removes its
    // temporary file and leaves the target alone.
    if (replacing_)
        static_cast<QSaveFile *>(device_.get())->cancelWriting();
    else
        device_->close();
    device_.reset();
}

qint64 OutputFile::size() const { return device_ ? device_->size() : 0; }

bool OutputFile::fail(const QString &reason)
{
    if (failure_.isEmpty())
        failure_ = WriteFailureText(name_, reason);
    return false;
}

bool CanReplace(const QString &path, QString *reason)
{
    const OutputTarget target = ResolveOutputTarget(path);
    // A device or a pipe is opened once the bytes are there: opening a FIFO
    // waits for its reader.
    if (target.direct || path == QLatin1String("-"))
        return true;
    QSaveFile probe(target.path);
    probe.setDirectWriteFallback(false);
    if (!probe.open(QIODevice::WriteOnly)) {
        if (reason)
            *reason = FileErrorReason(probe);
        return false;
    }
    probe.cancelWriting();
    return true;
}

}  // namespace velt::cli
