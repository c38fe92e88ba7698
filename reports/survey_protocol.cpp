/*
 * Joins the survey's reading and judging to writing its file: MakeSurveyProtocol reports NotFound
 * when ReportSurvey gives nothing, otherwise Saved or NotWritten by how the file went, with error
 * set by whichever step failed.
 */
#include "reports/survey_protocol.h"

#include "reports/output_target.h"

namespace velt {

bool SaveSurveyProtocol(ProtocolFile kind, const QString &path, const SurveyDocument &document, QString *error)
{
    // Any kind other than Pdf is written as a workbook.
    return kind == ProtocolFile::Pdf ? WriteSurveyPdf(path, document, error) : WriteSurveyBook(path, document, error);
}

SurveyProtocolResult MakeSurveyProtocol(ArchiveStore &store, const SurveyProtocolRequest &request, ProtocolFile kind,
                                        const QString &path, QString *error)
{
    const std::optional<SurveyReport> report = ReportSurvey(store, request, error);
    if (!report)
        return SurveyProtocolResult::NotFound;
    return SaveSurveyProtocol(kind, path, SurveyProtocolDocument(*report), error) ? SurveyProtocolResult::Saved
                                                                                 : SurveyProtocolResult::NotWritten;
}

}  // namespace velt
