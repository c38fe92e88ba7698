/*
 * Groups a survey's judged runs into workplaces and judges each one. For each workplace it finds
 * the run that decides its class, counts the points measured against those the norms advise, and
 * lists the heights each point lacks. Runs are first sorted by start time, so workplaces appear in
 * the order first measured; within a workplace they are then sorted by point and height.
 */
#include "measure/survey_judgement.h"

#include <QSet>

#include <algorithm>

namespace velt {

// The class comes straight from the mean's classing, which AssessShift already decided by the
// rule.
ConditionsClass ClassOfShift(const ShiftAssessment &shift) { return shift.meanClass.cls; }

QList<WorkplaceVerdict> JudgeSurvey(QList<SurveyMeasurement> measurements, const Norms &norms)
{
    // The stable sort keeps the given order of runs that started at the same time.
    std::stable_sort(measurements.begin(), measurements.end(),
                     [](const SurveyMeasurement &a, const SurveyMeasurement &b) { return a.started < b.started; });
    QList<WorkplaceVerdict> verdicts;
    for (const SurveyMeasurement &measurement : measurements) {
        // Names are matched exactly, so two spellings of a workplace make two workplaces.
        auto found = std::find_if(verdicts.begin(), verdicts.end(), [&](const WorkplaceVerdict &verdict) {
            return verdict.workplace == measurement.place.workplace;
        });
        if (found == verdicts.end()) {
            verdicts.append(WorkplaceVerdict{});
            found = verdicts.end() - 1;
            found->workplace = measurement.place.workplace;
        }
        found->measurements.append(measurement);
    }
    for (WorkplaceVerdict &verdict : verdicts) {
        QList<SurveyMeasurement> &runs = verdict.measurements;
        std::stable_sort(runs.begin(), runs.end(), [](const SurveyMeasurement &a, const SurveyMeasurement &b) {
            // A missing point or height sorts as 0, ahead of point 1.
            return std::pair(a.place.point.value_or(0), a.place.height.value_or(0))
                   < std::pair(b.place.point.value_or(0), b.place.height.value_or(0));
        });
        // What was entered for the workplace: the area and the posture its
        // runs give (the largest area, should they differ), the category
        // they were measured for.
        QSet<QString> postures;
        for (const SurveyMeasurement &run : runs) {
            if (run.place.area)
                verdict.area = std::max(verdict.area.value_or(0), *run.place.area);
            if (!run.place.posture.isEmpty())
                postures.insert(run.place.posture);
            // Taken from the first run, in point and height order, that names a category.
            if (verdict.category == WorkCategory::None)
                verdict.category = run.category;
        }
        // Runs without a posture are ignored; two different postures leave it empty.
        if (postures.size() == 1)
            verdict.posture = *postures.cbegin();

        // The worst point decides; between two of one class, the warmer mean.
        for (qsizetype i = 0; i < runs.size(); ++i) {
            const ConditionsClass cls = ClassOfShift(runs[i].shift);
            // Unclassed runs are skipped until the first classed one. Among equals, a warmer mean
            // wins and a tie keeps the earlier run. A missing mean counts as −1e9, below any real
            // mean.
            if (!verdict.deciding) {
                if (cls != ConditionsClass::None)
                    verdict.deciding = i;
                continue;
            }
            const SurveyMeasurement &held = runs[*verdict.deciding];
            const ConditionsClass heldClass = ClassOfShift(held.shift);
            if (cls > heldClass
                || (cls == heldClass && runs[i].shift.meanThc.value_or(-1e9) > held.shift.meanThc.value_or(-1e9)))
                verdict.deciding = i;
        }
        if (verdict.deciding)
            verdict.worst = ClassOfShift(runs[*verdict.deciding].shift);

        QMap<int, QList<double>> heightsOfPoint;
        QMap<int, QString> postureOfPoint;
        for (const SurveyMeasurement &run : runs) {
            // Runs without a point are gathered under 0, which still counts as one point.
            const int point = run.place.point.value_or(0);
            QList<double> &heights = heightsOfPoint[point];
            if (run.place.height)
                heights << *run.place.height;
            if (!run.place.posture.isEmpty())
                postureOfPoint[point] = run.place.posture;
        }
        verdict.pointsMeasured = static_cast<int>(heightsOfPoint.size());
        if (verdict.area)
            verdict.pointsAdvised = AdvisedPoints(*verdict.area, norms);
        for (auto it = heightsOfPoint.cbegin(); it != heightsOfPoint.cend(); ++it) {
            // A point's posture is the last one its runs name, else the workplace's own.
            const QString posture = postureOfPoint.value(it.key(), verdict.posture);
            MissingHeights missing{it.key(), {}};
            // An empty or unknown posture gets no heights from the norms, so nothing is missing. A
            // measured height matches within 5 mm.
            for (double required : RequiredHeights(posture, norms))
                if (std::none_of(it->cbegin(), it->cend(), [required](double h) { return SameHeight(h, required); }))
                    missing.heights << required;
            if (!missing.heights.isEmpty())
                verdict.missingHeights << missing;
        }
    }
    return verdicts;
}

}  // namespace velt
