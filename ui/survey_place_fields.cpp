/*
 * Builds a form of editors for the parts of a SurveyPlace and checks the entry on each change.
 * Each editor's change signal runs check, which parses the entry through read, shows the first
 * problem in a red label and sends validityChanged only when validity flips. SetPlace fills the
 * editors from a place, and Place returns the parsed place, or nothing while any problem is found.
 */
#include "ui/survey_place_fields.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>

namespace velt {

namespace {

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

// Area text uses the C locale with up to eight significant digits, so it does not follow the
// user's locale.
QString areaText(double area) { return QLocale::c().toString(area, 'g', 8); }

}  // namespace

SurveyPlaceFields::SurveyPlaceFields(QWidget *parent) : QWidget(parent)
{
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    // Each line edit and combo box made here is connected to check, so any edit revalidates the
    // whole entry.
    const auto edit = [this](const char *name, const QString &placeholder = {}) {
        auto *line = new QLineEdit(this);
        line->setObjectName(QLatin1String(name));
        line->setPlaceholderText(placeholder);
        connect(line, &QLineEdit::textChanged, this, &SurveyPlaceFields::check);
        return line;
    };
    const auto choice = [this](const char *name, const QStringList &items, bool editable = false) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(name));
        combo->addItems(items);
        combo->setEditable(editable);
        connect(combo, &QComboBox::currentTextChanged, this, &SurveyPlaceFields::check);
        return combo;
    };
    EditSurvey = edit("EditSurvey", QStringLiteral("вне обследования"));
    EditOrganisation = edit("EditOrganisation");
    EditSurveyDate = edit("EditSurveyDate", QStringLiteral("ДД.ММ.ГГГГ"));
    // The empty first item stands for no period; the height and posture choices start the same
    // way.
    ComboPeriod = choice("ComboPeriod", {QString(), kPeriodWarm, kPeriodCold});
    EditWorkplace = edit("EditWorkplace");
    EditArea = edit("EditArea", QStringLiteral("не задана"));
    SpinPoint = new QSpinBox(this);
    SpinPoint->setObjectName(QStringLiteral("SpinPoint"));
    // Point 0 shows as the dash and is read as no point.
    SpinPoint->setRange(0, 9999);
    SpinPoint->setSpecialValueText(QStringLiteral("—"));
    connect(SpinPoint, &QSpinBox::valueChanged, this, &SurveyPlaceFields::check);
    QStringList heights{QString()};
    for (double height : kStandardHeights)
        heights << HeightText(height);
    // The height choice is editable, so heights beyond the standard list can be typed.
    ComboHeight = choice("ComboHeight", heights, true);
    ComboPosture = choice("ComboPosture", {QString(), kPostureSitting, kPostureStanding});
    LabelPlaceProblem = new QLabel(this);
    LabelPlaceProblem->setObjectName(QStringLiteral("LabelPlaceProblem"));
    LabelPlaceProblem->setWordWrap(true);
    LabelPlaceProblem->setStyleSheet(QStringLiteral("color: #b00000"));

    form->addRow(QStringLiteral("Обследование"), EditSurvey);
    form->addRow(QStringLiteral("Организация"), EditOrganisation);
    form->addRow(QStringLiteral("Дата обследования"), EditSurveyDate);
    form->addRow(QStringLiteral("Период года"), ComboPeriod);
    form->addRow(QStringLiteral("Рабочее место"), EditWorkplace);
    form->addRow(QStringLiteral("Площадь помещения, м²"), EditArea);
    form->addRow(QStringLiteral("Точка"), SpinPoint);
    form->addRow(QStringLiteral("Высота, м"), ComboHeight);
    form->addRow(QStringLiteral("Рабочая поза"), ComboPosture);
    form->addRow(LabelPlaceProblem);
    // Runs once so the label and the validity match the starting entry before any edit.
    check();
}

void SurveyPlaceFields::SetPlace(const SurveyPlace &place)
{
    EditSurvey->setText(place.survey);
    EditOrganisation->setText(place.organisation);
    EditSurveyDate->setText(place.date.isValid() ? place.date.toString(kDateFormat) : QString());
    // findText gives -1 for a period not in the list, which max turns into the empty first item.
    ComboPeriod->setCurrentIndex(std::max(0, ComboPeriod->findText(place.period)));
    EditWorkplace->setText(place.workplace);
    EditArea->setText(place.area ? areaText(*place.area) : QString());
    SpinPoint->setValue(place.point.value_or(0));
    ComboHeight->setCurrentText(place.height ? HeightText(*place.height) : QString());
    ComboPosture->setCurrentIndex(std::max(0, ComboPosture->findText(place.posture)));
    // An explicit check leaves the label and the validity matching the place even when no setter
    // sent a change signal.
    check();
}

SurveyPlace SurveyPlaceFields::read(QString *problem) const
{
    SurveyPlace place;
    place.survey = EditSurvey->text().trimmed();
    place.organisation = EditOrganisation->text().trimmed();
    place.workplace = EditWorkplace->text().trimmed();
    place.period = ComboPeriod->currentText();
    place.posture = ComboPosture->currentText();
    if (SpinPoint->value() > 0)
        place.point = SpinPoint->value();
    const QString date = EditSurveyDate->text().trimmed();
    if (!date.isEmpty()) {
        place.date = QDate::fromString(date, kDateFormat);
        // An unparsable date leaves place.date invalid and becomes the problem; problem must point
        // to a string, as each branch writes through it.
        if (!place.date.isValid())
            *problem = QStringLiteral("Дата обследования «%1»: нужна ДД.ММ.ГГГГ").arg(date);
    }
    const QString area = EditArea->text().trimmed();
    if (!area.isEmpty()) {
        place.area = AreaFromText(area);
        // Only the first problem is kept: area and height report only when nothing before them
        // failed, and SurveyPlaceProblem runs only when every text parsed.
        if (!place.area && problem->isEmpty())
            *problem = QStringLiteral("Площадь «%1»: нужно число квадратных метров больше нуля").arg(area);
    }
    const QString height = ComboHeight->currentText().trimmed();
    if (!height.isEmpty()) {
        place.height = HeightFromText(height);
        if (!place.height && problem->isEmpty())
            *problem = QStringLiteral("Высота «%1»: нужно число метров от 0 до %2").arg(height).arg(kHighestHeight);
    }
    if (problem->isEmpty())
        *problem = SurveyPlaceProblem(place);
    return place;
}

std::optional<SurveyPlace> SurveyPlaceFields::Place() const
{
    QString problem;
    const SurveyPlace place = read(&problem);
    // Any problem, whether a text that does not parse or one SurveyPlaceProblem finds, gives no
    // place.
    return problem.isEmpty() ? std::optional<SurveyPlace>(place) : std::nullopt;
}

void SurveyPlaceFields::check()
{
    QString problem;
    read(&problem);
    LabelPlaceProblem->setText(problem);
    LabelPlaceProblem->setVisible(!problem.isEmpty());
    // validityChanged goes out only when validity flips, not on every edit.
    if (valid_ != problem.isEmpty()) {
        valid_ = problem.isEmpty();
        emit validityChanged(valid_);
    }
}

}  // namespace velt
