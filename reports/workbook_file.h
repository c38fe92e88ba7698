#pragma once

#include "reports/output_target.h"

#include <QByteArray>
#include <QString>

#include <xlsxwriter.h>

namespace velt {

// A workbook is written under a name of its own, beside the file it
// replaces, and then put in its place in one step: an earlier file stays
// whole until the new one is complete. A device or a pipe gets the finished
// bytes.
class WorkbookFile {
public:
    explicit WorkbookFile(const QString &path);
    ~WorkbookFile();
    WorkbookFile(const WorkbookFile &) = delete;
    WorkbookFile &operator=(const WorkbookFile &) = delete;

    // With constantMemory each row goes out as it is finished (cells must
    // then come in row order). Null, with the reason, when no file can be made.
    lxw_workbook *open(bool constantMemory, QString *error);
    // Closes the workbook and delivers it where it was named.
    bool finish(QString *error);

private:
    OutputTarget target_;
    QString partial_;
    QByteArray partialName_;
    QByteArray workFolder_;
    lxw_workbook *book_ = nullptr;
};

}  // namespace velt
