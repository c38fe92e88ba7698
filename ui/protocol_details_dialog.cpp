#include "ui/protocol_details_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QRegularExpressionValidator>
#include <QFormLayout>
#include <QPushButton>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>

namespace velt {

bool AskProtocolDetails(QWidget *parent, ProtocolDetails &details)
{
    QSettings remembered(QStringLiteral("velt-monitor"), QStringLiteral("velt-monitor"));
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Протокол"));
    auto *form = new QFormLayout(&dialog);
    const struct {
        const char *key;
        QString label;
        QString *value;
    } fields[] = {{"protocol/organisation", QStringLiteral("Организация"), &details.organisation},
                  {"protocol/workplace", QStringLiteral("Рабочее место"), &details.workplace},
                  {"protocol/operator", QStringLiteral("Исполнитель"), &details.operatorName}};
    QList<QLineEdit *> edits;
    for (const auto &field : fields) {
        auto *edit = new QLineEdit(remembered.value(QLatin1String(field.key)).toString(), &dialog);
        edit->setMinimumWidth(320);
        form->addRow(field.label, edit);
        edits << edit;
    }
    // The meter does not measure the air's speed: it is stated when known.
    auto *airSpeed = new QLineEdit(remembered.value(QStringLiteral("protocol/air-speed")).toString(), &dialog);
    airSpeed->setObjectName(QStringLiteral("EditAirSpeed"));
    airSpeed->setPlaceholderText(QStringLiteral("не измерялась"));
    // A point or a comma, as the user types it.
    airSpeed->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,2}([.,]\\d{0,2})?")), airSpeed));
    form->addRow(QStringLiteral("Скорость движения воздуха, м/с"), airSpeed);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (int i = 0; i < edits.size(); ++i) {
        *fields[i].value = edits[i]->text().trimmed();
        remembered.setValue(QLatin1String(fields[i].key), *fields[i].value);
    }
    bool ok = false;
    const double speed = QLocale::c().toDouble(airSpeed->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    details.airSpeed = ok ? std::optional<double>(speed) : std::nullopt;
    remembered.setValue(QStringLiteral("protocol/air-speed"), ok ? airSpeed->text().trimmed() : QString());
    return true;
}

}  // namespace velt
