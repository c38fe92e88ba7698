/*
 * Edits the lab's details in a form and saves them to the lab file at path_ each time a field is
 * left. The constructor loads the file if it exists and fills the four fields. takeFields gathers
 * the trimmed fields and skips the write when they equal lab_. Otherwise it writes the whole file
 * and keeps the parsed result as lab_. A load error is stored in fileProblem_, set only in the
 * constructor, and blocks every later write.
 */
#include "ui/lab_settings.h"

#include "reports/output_target.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace velt {

LabSettings::LabSettings(QWidget *parent, const QString &path)
    : QGroupBox(QStringLiteral("Лаборатория"), parent), path_(path.isEmpty() ? UserLabFile() : path)
{
    setObjectName(QStringLiteral("GroupLab"));
    // Each field's editingFinished runs takeFields, so every field left is a save attempt.
    const auto edit = [this](const char *name) {
        auto *field = new QLineEdit(this);
        field->setObjectName(QLatin1String(name));
        connect(field, &QLineEdit::editingFinished, this, &LabSettings::takeFields);
        return field;
    };
    EditLabName = edit("EditLabName");
    EditLabAddress = edit("EditLabAddress");
    EditAccreditation = edit("EditAccreditation");
    EditAccreditation->setPlaceholderText(QStringLiteral("номер аттестата"));
    EditApprover = edit("EditApprover");
    EditApprover->setPlaceholderText(QStringLiteral("должность, Ф. И. О."));
    LabelLabProblem = new QLabel(this);
    LabelLabProblem->setObjectName(QStringLiteral("LabelLabProblem"));
    LabelLabProblem->setWordWrap(true);
    LabelLabProblem->setStyleSheet(QStringLiteral("color: #b00000"));
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Наименование"), EditLabName);
    form->addRow(QStringLiteral("Адрес"), EditLabAddress);
    form->addRow(QStringLiteral("Аккредитация"), EditAccreditation);
    form->addRow(QStringLiteral("Утверждает"), EditApprover);
    form->addRow(LabelLabProblem);

    // A missing file leaves lab_ default and the fields empty; a load error still shows whatever
    // lab LoadLab returned.
    if (QFileInfo::exists(path_)) {
        const LabLoad load = LoadLab(path_);
        fileProblem_ = load.error.isEmpty() ? QString() : QStringLiteral("Файл лаборатории не принят: %1").arg(load.error);
        lab_ = load.lab;
    }
    EditLabName->setText(lab_.name);
    EditLabAddress->setText(lab_.address);
    EditAccreditation->setText(lab_.accreditation);
    EditApprover->setText(lab_.approver);
    showProblem(fileProblem_);
}

void LabSettings::takeFields()
{
    if (!fileProblem_.isEmpty()) {
        showProblem(fileProblem_);
        return;
    }
    LabDetails lab;
    lab.name = EditLabName->text().trimmed();
    lab.address = EditLabAddress->text().trimmed();
    lab.accreditation = EditAccreditation->text().trimmed();
    lab.approver = EditApprover->text().trimmed();
    // Unchanged details, such as a field left untouched, cost no write.
    if (lab == lab_)
        return;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QString reason;
    if (!WriteWholeFile(path_, LabText(lab).toUtf8(), &reason)) {
        // A failed write keeps lab_ as it was, so the next field left tries again.
        showProblem(QStringLiteral("Файл лаборатории не записан: %1").arg(reason));
        return;
    }
    // What the file gives back, "#" made "№" as the protocol will print it.
    lab_ = ParseLab(LabText(lab), path_).lab;
    // Success clears any earlier write failure from the label.
    showProblem({});
}

void LabSettings::showProblem(const QString &text)
{
    LabelLabProblem->setText(text);
    // Empty text hides the label.
    LabelLabProblem->setVisible(!text.isEmpty());
}

}  // namespace velt
