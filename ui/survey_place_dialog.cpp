/*
 * Edits a survey place in a modal dialog built around SurveyPlaceFields, and keeps the remembered
 * place in the application's QSettings between sessions. RememberPlace writes each part as text or
 * a number, organisation and workplace under protocol keys and the rest under place keys;
 * RememberedPlace reads them back and turns a result that SurveyPlaceProblem rejects into an empty
 * place.
 */
#include "ui/survey_place_dialog.h"

#include "ui/survey_place_fields.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace velt {

bool AskSurveyPlace(QWidget *parent, SurveyPlace &place)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Место измерения"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *fields = new SurveyPlaceFields(&dialog);
    fields->SetPlace(place);
    fields->EditSurvey->setMinimumWidth(320);
    layout->addWidget(fields);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    // OK starts from the filled-in place's validity and then follows each validityChanged the
    // fields send.
    ok->setEnabled(fields->Place().has_value());
    QObject::connect(fields, &SurveyPlaceFields::validityChanged, ok, &QPushButton::setEnabled);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The entry is read again after OK; place is written only when the entry still makes a place,
    // and stays as it was on cancel or failure.
    const std::optional<SurveyPlace> entered = fields->Place();
    if (!entered)
        return false;
    place = *entered;
    return true;
}

SurveyPlace RememberedPlace()
{
    const QSettings settings(QStringLiteral("velt-monitor"), QStringLiteral("velt-monitor"));
    SurveyPlace place;
    place.survey = settings.value(QStringLiteral("place/survey")).toString();
    place.organisation = settings.value(QStringLiteral("protocol/organisation")).toString();
    place.date = QDate::fromString(settings.value(QStringLiteral("place/date")).toString(), Qt::ISODate);
    // A period or posture the parser does not accept reads as empty, and a stored point of 0 or
    // less reads as none.
    place.period = PeriodFromText(settings.value(QStringLiteral("place/period")).toString()).value_or(QString());
    place.workplace = settings.value(QStringLiteral("protocol/workplace")).toString();
    place.area = AreaFromText(settings.value(QStringLiteral("place/area")).toString());
    const int point = settings.value(QStringLiteral("place/point")).toInt();
    if (point > 0)
        place.point = point;
    place.height = HeightFromText(settings.value(QStringLiteral("place/height")).toString());
    place.posture = PostureFromText(settings.value(QStringLiteral("place/posture")).toString()).value_or(QString());
    // A place the settings file no longer makes sense of marks nothing.
    return SurveyPlaceProblem(place).isEmpty() ? place : SurveyPlace{};
}

void RememberPlace(const SurveyPlace &place)
{
    QSettings settings(QStringLiteral("velt-monitor"), QStringLiteral("velt-monitor"));
    const auto number = [](const std::optional<double> &value) {
        // Numbers are written in the C locale with up to eight significant digits, so the stored
        // text does not follow the user's locale; a missing value is written as empty text.
        return value ? QLocale::c().toString(*value, 'g', 8) : QString();
    };
    settings.setValue(QStringLiteral("place/survey"), place.survey);
    settings.setValue(QStringLiteral("protocol/organisation"), place.organisation);
    settings.setValue(QStringLiteral("place/date"), place.date.isValid() ? place.date.toString(Qt::ISODate) : QString());
    settings.setValue(QStringLiteral("place/period"), place.period);
    settings.setValue(QStringLiteral("protocol/workplace"), place.workplace);
    settings.setValue(QStringLiteral("place/area"), number(place.area));
    // A missing point is stored as 0, which RememberedPlace reads back as none.
    settings.setValue(QStringLiteral("place/point"), place.point.value_or(0));
    settings.setValue(QStringLiteral("place/height"), number(place.height));
    settings.setValue(QStringLiteral("place/posture"), place.posture);
}

}  // namespace velt
