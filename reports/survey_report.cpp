/*
 * Builds a survey's report from its archived runs: lists them, reads each run's rows, gathers
 * days, survey fields and instruments, assesses each run's shift, then judges the workplaces over
 * all measurements together. Any read failure yields nothing, with problem set.
 */
#include "reports/survey_report.h"

#include "archive/archive_store.h"
#include "archive/run_settings.h"
#include "reports/run_assessment.h"
#include "reports/run_protocol.h"

namespace velt {

// Formatted from issued's own time, to the second.
QString ProtocolNumberAt(const QDateTime &issued)
{
    return QStringLiteral("ПР-%1").arg(issued.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

std::optional<SurveyReport> ReportSurvey(ArchiveStore &store, const SurveyProtocolRequest &request, QString *problem)
{
    const QList<RunSummary> runs = store.SurveyRuns(request.survey);
    // A read failure shows as a non-empty lastError, told apart from a survey with no runs.
    if (!store.lastError().isEmpty()) {
        *problem = QStringLiteral("Архив %1 не читается: %2").arg(store.path(), store.lastError());
        return std::nullopt;
    }
    if (runs.isEmpty()) {
        *problem = QStringLiteral("В архиве нет обследования «%1»").arg(request.survey);
        return std::nullopt;
    }
    SurveyReport report;
    report.request = request;
    report.number = request.number.isEmpty() ? ProtocolNumberAt(request.issued) : request.number;
    QList<SurveyMeasurement> measurements;
    for (const RunSummary &run : runs) {
        // The run's own message is wrapped with its id; the first unreadable run ends the whole
        // report.
        const std::optional<QList<ProtocolRow>> rows = ReadRunProtocol(store, run, problem);
        if (!rows) {
            *problem = QStringLiteral("Запись %1 обследования не прочитана: %2").arg(run.id).arg(*problem);
            return std::nullopt;
        }
        // Runs are dated by the local calendar day they started; first and last keep the minimum
        // and maximum.
        const QDate day = run.startedUtc.toLocalTime().date();
        if (!report.firstDay.isValid() || day < report.firstDay)
            report.firstDay = day;
        if (!report.lastDay.isValid() || day > report.lastDay)
            report.lastDay = day;
        // Organisation, date and period come from the first run that carries each.
        if (report.organisation.isEmpty())
            report.organisation = run.place.organisation;
        if (!report.surveyDate.isValid())
            report.surveyDate = run.place.date;
        if (report.period.isEmpty())
            report.period = run.place.period;

        const std::optional<InstrumentRecord> record = InstrumentForModel(request.instruments, run.meterModel);
        if (record) {
            // Records and verification problems are listed once however many runs share them.
            if (!report.instruments.contains(*record))
                report.instruments << *record;
            const QString trouble = VerificationProblem(record, day);
            if (!trouble.isEmpty() && !report.verificationProblems.contains(trouble))
                report.verificationProblems << trouble;
        } else {
            // A run with no record lists its model, or a placeholder when it named none.
            const QString model = run.meterModel.isEmpty() ? QStringLiteral("прибор без модели") : run.meterModel;
            if (!report.unrecordedModels.contains(model))
                report.unrecordedModels << model;
        }
        // Without a record, the run is decided with a default accuracy.
        const Decision decision{request.rule, record ? record->accuracy : InstrumentAccuracy{}};
        // The run's own category wins; the request's fills in only for None.
        WorkCategory category = CategoryOfSettings(run.settings);
        if (category == WorkCategory::None)
            category = request.category;
        SurveyMeasurement measurement;
        measurement.run = run.id;
        measurement.started = run.startedUtc.toLocalTime();
        measurement.place = run.place;
        measurement.category = category;
        measurement.coverage = decision.accuracy.coverage;
        measurement.shift = AssessShift(SamplesOf(*rows), category, request.norms, std::nullopt, decision);
        measurements << measurement;
    }
    report.workplaces = JudgeSurvey(measurements, request.norms);
    return report;
}

}  // namespace velt
