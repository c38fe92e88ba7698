#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFileDevice;

namespace velt::cli {

// Where a command's rows go: standard output, a file appended to, or a file
// replaced only at the end. Every write is checked; the first failure is
// kept, and no later write is tried.
class OutputFile {
public:
    OutputFile();
    ~OutputFile();

    bool openStandardOutput();
    // Rows are added at the end of the file, as they arrive.
    bool openAppend(const QString &path);
    // Rows go to a temporary file beside path; Commit puts it in place of
    // path in one step, Discard leaves path exactly as it was.
    bool openReplacing(const QString &path);

    bool Write(const QByteArray &bytes);
    bool Commit();
    void Discard();

    qint64 size() const;
    bool failed() const { return !failure_.isEmpty(); }
    // "Не удалось записать FILE: reason", naming standard output as such.
    const QString &failure() const { return failure_; }
    // The failure was the reader of a pipe having closed it.
    bool readerGone() const { return readerGone_; }

private:
    bool fail(const QString &reason);

    std::unique_ptr<QFileDevice> device_;
    QString name_;
    bool replacing_ = false;
    QString failure_;
    bool readerGone_ = false;
};

// Whether path can be created or replaced, found out before a long transfer
// rather than after it; reason says why not.
bool CanReplace(const QString &path, QString *reason);

// The text of a failed write of name (a file's path, or standard output).
QString WriteFailureText(const QString &name, const QString &reason);

}  // namespace velt::cli
