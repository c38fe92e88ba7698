#pragma once

#include "measure/decision_rule.h"
#include "measure/instrument_record.h"
#include "measure/norms.h"
#include "measure/survey_judgement.h"
#include "reports/lab_details.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace velt {

class ArchiveStore;

// What a survey's protocol is made with beside its runs: the lab and who
// signs, the rule, the lab's instrument records and the norms.
struct SurveyProtocolRequest {
    QString survey;
    QString number;  // empty: made from the moment it is issued
    LabDetails lab;
    QString customer;  // empty: the organisation surveyed
    QString measuredBy;
    QString approvedBy;  // empty: the lab's approver
    DecisionRule rule = DecisionRule::Simple;
    QList<InstrumentRecord> instruments;
    Norms norms = BuiltInNorms();
    // The category of a run that recorded none.
    WorkCategory category = WorkCategory::None;
    QDateTime issued = QDateTime::currentDateTime();
};

// A survey judged, with everything its protocol states.
struct SurveyReport {
    SurveyProtocolRequest request;
    QString number;
    // The survey's own fields, as its runs carry them.
    QString organisation;
    QDate surveyDate;
    QString period;
    QDate firstDay, lastDay;  // of its runs
    QList<WorkplaceVerdict> workplaces;
    // The records of the meters that measured, and what is wrong with
    // their verification on the days they measured.
    QList<InstrumentRecord> instruments;
    QStringList verificationProblems;
    // The models that measured without a record of the lab's.
    QStringList unrecordedModels;
};

// "ПР-20260714-093012": a protocol number from the moment it is issued,
// to the second; no two protocols of one lab share it.
QString ProtocolNumberAt(const QDateTime &issued);

// The survey's runs from the archive, each read whole and judged, then the
// workplaces by their worst points. Nothing, with problem set, when the
// archive holds no such survey or a run cannot be read whole: a protocol a
// lab signs is never made of part of its runs.
std::optional<SurveyReport> ReportSurvey(ArchiveStore &store, const SurveyProtocolRequest &request, QString *problem);

}  // namespace velt
