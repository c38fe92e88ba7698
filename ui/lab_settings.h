#pragma once

#include "reports/lab_details.h"

#include <QGroupBox>

class QLabel;
class QLineEdit;

namespace velt {

// The settings window's "Лаборатория": the name, address and accreditation
// of the lab that signs the survey protocols, and who approves them. They
// live in the lab's file, which velt-cli reads too; an edit goes into it
// when a field is left. A file the program cannot read is said and never
// written over.
class LabSettings : public QGroupBox {
    Q_OBJECT
public:
    // path: the lab's file; empty: the user's.
    explicit LabSettings(QWidget *parent = nullptr, const QString &path = QString());

    QLineEdit *EditLabName, *EditLabAddress, *EditAccreditation, *EditApprover;
    QLabel *LabelLabProblem = nullptr;

    const LabDetails &lab() const { return lab_; }

private:
    void takeFields();
    void showProblem(const QString &text);

    QString path_;
    LabDetails lab_;
    QString fileProblem_;
};

}  // namespace velt
