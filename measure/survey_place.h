#pragma once

#include "measure/norms.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace velt {

// Where in a workplace survey (обследование) a run was measured: the
// survey it belongs to, with the organisation surveyed, its date and the
// period of the year; the workplace and its room's area; the point and the
// height above the floor; the posture the work is done in. A run need not
// belong to any survey.
struct SurveyPlace {
    QString survey;  // its name, which gathers its runs; empty: none
    QString organisation;
    QDate date;
    QString period;  // kPeriodWarm, kPeriodCold, or empty
    QString workplace;
    std::optional<double> area;  // m², of the workplace's room
    std::optional<int> point;    // from 1
    std::optional<double> height;  // m above the floor
    QString posture;             // kPostureSitting, kPostureStanding, or empty

    bool empty() const { return *this == SurveyPlace{}; }
    bool operator==(const SurveyPlace &) const = default;
};

inline const QString kPeriodWarm = QStringLiteral("тёплый");
inline const QString kPeriodCold = QStringLiteral("холодный");
inline const QString kPostureSitting = QStringLiteral("сидя");
inline const QString kPostureStanding = QStringLiteral("стоя");

// The heights a height is usually chosen from, m.
inline constexpr double kStandardHeights[] = {0.1, 1.0, 1.5, 1.7};
// Above this a height is taken for a slip of the keyboard, m.
inline constexpr double kHighestHeight = 5;

// What is wrong with a place as entered, in words; empty when nothing is.
// A place that names a point, a height or a posture belongs to a survey
// and a workplace.
QString SurveyPlaceProblem(const SurveyPlace &place);

// A height as typed: "1.5", "1,5", "1.5 м"; none for anything else or
// outside 0–5 m.
std::optional<double> HeightFromText(const QString &text);
// A room's area as typed: "36", "36,5", "36 м²"; none for anything else,
// nothing at or below zero nor past a million square metres.
std::optional<double> AreaFromText(const QString &text);
// "1.5 м", "0.1 м": in the tenths or hundredths it was given in.
QString HeightText(double metres);
// "тёплый"/"холодный" as typed, "warm"/"cold" too; none otherwise.
std::optional<QString> PeriodFromText(const QString &text);
// "сидя"/"стоя", "sitting"/"standing" too; none otherwise.
std::optional<QString> PostureFromText(const QString &text);

// The points the norms advise for a room of area m²; none where the norms
// give no table.
std::optional<int> AdvisedPoints(double area, const Norms &norms);
// The heights the norms require for a posture, m; empty for one they do
// not name.
QList<double> RequiredHeights(const QString &posture, const Norms &norms);
// Two heights are the same where they agree to the centimetre.
bool SameHeight(double a, double b);

// "Цех № 2, т. 3, 1.5 м, стоя": where a run was measured, in a line.
QString SurveyPlaceText(const SurveyPlace &place);

}  // namespace velt
