#pragma once

#include <QString>

namespace velt {

// The lab's own fields of a protocol it signs: its name and address, its
// accreditation, and who approves its protocols. Kept in the user's
// configuration folder (~/.config/velt-monitor/lab.txt), a [lab] section of
// "name = value" lines, which the window's settings write and velt-cli
// reads.
struct LabDetails {
    QString name;
    QString address;
    QString accreditation;
    QString approver;
    bool operator==(const LabDetails &) const = default;
};

struct LabLoad {
    LabDetails lab;
    QString error;  // "FILE:LINE: reason"
};

LabLoad ParseLab(const QString &text, const QString &name);
LabLoad LoadLab(const QString &path);
QString LabText(const LabDetails &lab);
QString UserLabFile();
// The user's, empty where there is no file.
LabLoad LabInForce();

}  // namespace velt
