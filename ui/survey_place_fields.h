#pragma once

#include "measure/survey_place.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace velt {

// Where in a workplace survey a run is measured, as the user enters it:
// the survey (its name, organisation, date and period of the year), the
// workplace and its room's area, the point, the height and the posture.
// What cannot be a place is said under the fields.
class SurveyPlaceFields : public QWidget {
    Q_OBJECT
public:
    explicit SurveyPlaceFields(QWidget *parent = nullptr);

    QLineEdit *EditSurvey = nullptr, *EditOrganisation = nullptr, *EditSurveyDate = nullptr;
    QComboBox *ComboPeriod = nullptr;
    QLineEdit *EditWorkplace = nullptr, *EditArea = nullptr;
    QSpinBox *SpinPoint = nullptr;  // 0: no point
    QComboBox *ComboHeight = nullptr, *ComboPosture = nullptr;
    QLabel *LabelPlaceProblem = nullptr;

    void SetPlace(const SurveyPlace &place);
    // The place entered; none while something cannot be read (the label
    // says what).
    std::optional<SurveyPlace> Place() const;

signals:
    // The entry became readable or stopped being so.
    void validityChanged(bool valid);

private:
    // The place and what is wrong with it, read from the fields.
    SurveyPlace read(QString *problem) const;
    void check();
    bool valid_ = true;
};

}  // namespace velt
