#pragma once

#include "measure/shift_assessment.h"
#include "measure/wbgt_reference.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace velt {

struct ArchivedRow;

// What an assessment is asked for: the category (None: no ТНС class), the
// WBGT conditions when ISO 7243 is asked for too, and the air speed the
// protocol states.
struct AssessmentRequest {
    WorkCategory category = WorkCategory::None;
    std::optional<WbgtConditions> wbgt;
    std::optional<double> airSpeed;
};

// The rows of a run as the assessment weighs them: the values shown in the
// table, the logger's own clock for a logger record, the workstation's for
// a live reading.
QList<AssessedSample> SamplesOfRun(const QList<ArchivedRow> &rows);
// The same from a table as shown (header row first): times are the first
// column's "H:M D.M.YY" or "HH:MM:SS" labels; a time of day alone is taken
// on day, and a time earlier than the one before it on the next day.
QList<AssessedSample> SamplesOfTable(const QList<QStringList> &table, const QDate &day);

// The assessment as "name, value" lines, in the order velt-cli prints them
// and the summary sheet and PDF show them.
QList<QPair<QString, QString>> AssessmentLines(const ShiftAssessment &shift, const AssessmentRequest &request,
                                               const Norms &norms);

}  // namespace velt
