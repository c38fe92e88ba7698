#pragma once

#include "measure/shift_assessment.h"
#include "measure/wbgt_reference.h"
#include "reports/protocol_rows.h"
#include "reports/protocol_summary.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace velt {


// What an assessment is asked for: the category (None: no ТНС class), the
// WBGT conditions when ISO 7243 is asked for too, and the air speed the
// protocol states.
struct AssessmentRequest {
    WorkCategory category = WorkCategory::None;
    std::optional<WbgtConditions> wbgt;
    std::optional<double> airSpeed;
    // The rule the class is decided by and the meter's accuracy.
    Decision decision;
};

// The rows as the assessment weighs them: each at its time, with the
// values its table shows; a gap with none.
QList<AssessedSample> SamplesOf(const QList<ProtocolRow> &rows);
AssessedSample SampleOf(const ProtocolRow &row);

// Whether request asks for an assessment: a category, or WBGT conditions.
bool AssessmentAsked(const AssessmentRequest &request);

// The samples' assessment by norms when the request asks for it: what the
// archive window shows beside an opened run's table. Values only, so that
// it can be made on another thread.
std::optional<ShiftAssessment> AssessSamples(const QList<AssessedSample> &samples, const AssessmentRequest &request,
                                             const Norms &norms);

// The assessment as "name, value" lines, in the order velt-cli prints them
// and the summary sheet and PDF show them.
QList<QPair<QString, QString>> AssessmentLines(const ShiftAssessment &shift, const AssessmentRequest &request,
                                               const Norms &norms);

// The shift's assessment of a protocol's rows into summary, by the
// details' norms.
void AddAssessment(ProtocolSummary &summary, const QList<ProtocolRow> &rows, const ProtocolDetails &details);

// A protocol's summary with the shift's assessment beside it, made a row at
// a time: what a workbook's summary sheet and the PDF's first page show.
class ProtocolFigures {
public:
    explicit ProtocolFigures(const ProtocolDetails &details);
    void Add(const ProtocolRow &row);
    ProtocolSummary Finish();

private:
    AssessmentRequest request_;
    Norms norms_;
    ProtocolSummaryMaker summary_;
    std::optional<ShiftAccumulator> shift_;  // with a category or WBGT conditions
};
ProtocolSummary SummarizeProtocol(const QList<ProtocolRow> &rows, const ProtocolDetails &details);

}  // namespace velt
