#include "reports/workbook_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace velt {

WorkbookFile::WorkbookFile(const QString &path) : target_(ResolveOutputTarget(path)) {}

WorkbookFile::~WorkbookFile()
{
    if (book_) {
        workbook_close(book_);
        QFile::remove(partial_);
    }
}

lxw_workbook *WorkbookFile::open(bool constantMemory, QString *error)
{
    partial_ = NewTemporaryFile(target_, QStringLiteral(".xlsx.part"), error);
    if (partial_.isEmpty())
        return nullptr;
    partialName_ = QFile::encodeName(partial_);
    // The library's working files go beside the workbook rather than into
    // a /tmp that may be small.
    workFolder_ = QFile::encodeName(QFileInfo(partial_).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = workFolder_.data();
    book_ = workbook_new_opt(partialName_.constData(), &options);
    if (!book_) {
        QFile::remove(partial_);
        if (error)
            *error = QStringLiteral("не удаётся создать файл");
    }
    return book_;
}

bool WorkbookFile::finish(QString *error)
{
    // The library also reports a failure itself, in English, on standard
    // error; ours names the reason.
    errno = 0;
    const lxw_error result = workbook_close(book_);
    book_ = nullptr;
    if (result != LXW_NO_ERROR) {
        const int cause = errno;
        QFile::remove(partial_);
        if (error)
            *error = cause != 0 ? FileErrorReasonFromErrno(cause) : QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    return DeliverTemporaryFile(partial_, target_, error);
}

}  // namespace velt
