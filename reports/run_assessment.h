#pragma once

#include "measure/measurement_record.h"
#include "measure/shift_assessment.h"
#include "measure/wbgt_reference.h"

#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace velt {

struct ArchivedRow;
struct ProtocolDetails;
struct ProtocolSummary;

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
// The same with each row's shown record (ArchivedRow::shownRecord) made
// already, as the window that shows them has.
QList<AssessedSample> SamplesOfRun(const QList<ArchivedRow> &rows, const QList<MeasurementRecord> &shown);
// The same from a table's rows as shown (no header): times are the first
// column's "H:M D.M.YY", "HH:MM:SS D.M.YY" or "HH:MM:SS" labels; a time of
// day alone is taken on day, and a time earlier than the one before it on
// the next day.
QList<AssessedSample> SamplesOfTable(const QList<QStringList> &table, const QDate &day,
                                    const QLocale &locale = QLocale::system());

// The assessment as "name, value" lines, in the order velt-cli prints them
// and the summary sheet and PDF show them.
QList<QPair<QString, QString>> AssessmentLines(const ShiftAssessment &shift, const AssessmentRequest &request,
                                               const Norms &norms);

// The shift's assessment of a protocol's rows (as SummarizeRows takes them)
// into summary, by the installed norms with the lab's own file over them.
void AddAssessment(ProtocolSummary &summary, const QList<QStringList> &rows, const ProtocolDetails &details,
                   const QLocale &locale = QLocale::system());

}  // namespace velt
