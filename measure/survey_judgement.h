#pragma once

#include "measure/shift_assessment.h"
#include "measure/survey_place.h"
#include "measure/work_category.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace velt {

// One run of a survey, judged: where it was measured, by which category,
// and its time-weighted assessment.
struct SurveyMeasurement {
    qint64 run = 0;
    QDateTime started;
    SurveyPlace place;
    WorkCategory category = WorkCategory::None;
    ShiftAssessment shift;
    double coverage = 2;  // the k its U was worked out with
};

// A point of a workplace is missing a height its posture requires.
struct MissingHeights {
    int point = 0;
    QList<double> heights;
};

// A workplace of a survey judged by its worst point: the class of a point
// is the worst of its heights, the workplace's the worst of its points.
// Beside it, the points measured against those the norms advise for its
// room, and the heights each point lacks for its posture.
struct WorkplaceVerdict {
    QString workplace;
    std::optional<double> area;  // m², the room's, as entered
    QString posture;             // as entered, when all its runs agree
    WorkCategory category = WorkCategory::None;
    // Its runs, by point and height.
    QList<SurveyMeasurement> measurements;
    // The workplace's class, and the run of its worst point that decided
    // it (an index into measurements; none when nothing was classed).
    ConditionsClass worst = ConditionsClass::None;
    std::optional<qsizetype> deciding;
    int pointsMeasured = 0;
    std::optional<int> pointsAdvised;  // none without an area
    QList<MissingHeights> missingHeights;
    // Fewer points measured than advised.
    bool shortOfPoints() const { return pointsAdvised && pointsMeasured < *pointsAdvised; }
};

// The class a shift's mean is given: by its rule, ТНС неприменим and below
// the range both "—".
ConditionsClass ClassOfShift(const ShiftAssessment &shift);

// The survey's workplaces in the order first measured, each judged.
QList<WorkplaceVerdict> JudgeSurvey(QList<SurveyMeasurement> measurements, const Norms &norms);

}  // namespace velt
