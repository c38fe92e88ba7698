/*
 * Answers survey requests over a fresh read-only archive connection. One shared step opens the
 * store, checks that the survey exists and builds its report, or fills in a ready refusal
 * response. The page handler renders that report as HTML. The download handler saves the protocol
 * into a temporary folder, reads it back into memory and sends it as an attachment.
 */
#include "web/survey_download.h"

#include "archive/archive_store.h"
#include "reports/survey_protocol.h"
#include "web/http_responses.h"
#include "web/web_pages.h"

#include <QFile>
#include <QTemporaryDir>

namespace velt {

namespace {

// The survey's report, or the response that says why there is none.
std::optional<SurveyReport> judged(const ServerAddress &address, const Norms &norms, const QString &survey,
                                   std::optional<QHttpServerResponse> *refusal)
{
    QString reason;
    const std::unique_ptr<ArchiveStore> store = ArchiveStore::OpenServerForReading(address, &reason);
    // Asked before the error check below, so a query that fails leaves lastError set and is
    // reported as an unavailable archive (503), not as an unknown survey (404).
    const bool known = store && !store->SurveyRuns(survey).isEmpty();
    if (!store || !store->lastError().isEmpty()) {
        // With no store, the reason from opening is shown; with a store, its own last error.
        refusal->emplace(PlainTextResponse(ArchiveUnavailableText(address.display(), store ? store->lastError() : reason),
                                           HttpStatus::ServiceUnavailable));
        return std::nullopt;
    }
    if (!known) {
        refusal->emplace(PlainTextResponse(QStringLiteral("Нет такого обследования"), HttpStatus::NotFound));
        return std::nullopt;
    }
    SurveyProtocolRequest request;
    request.survey = survey;
    request.norms = norms;
    request.lab = LabInForce().lab;
    request.instruments = InstrumentsInForce().records;
    std::optional<SurveyReport> report = ReportSurvey(*store, request, &reason);
    // A report that cannot be built is a 503 carrying the reason ReportSurvey gave.
    if (!report)
        refusal->emplace(PlainTextResponse(QStringLiteral("Обследование не оценено: %1").arg(reason),
                                           HttpStatus::ServiceUnavailable));
    return report;
}

}  // namespace

QHttpServerResponse SurveyPageResponse(const ServerAddress &address, const Norms &norms, const QString &user,
                                       const QString &survey)
{
    std::optional<QHttpServerResponse> refusal;
    const std::optional<SurveyReport> report = judged(address, norms, survey, &refusal);
    if (!report)
        return std::move(*refusal);
    return HtmlResponse(SurveyPage(user, *report, SurveyProtocolDocument(*report)));
}

QHttpServerResponse SurveyProtocolDownload(const ServerAddress &address, const Norms &norms, const QString &survey,
                                           bool pdf)
{
    std::optional<QHttpServerResponse> refusal;
    const std::optional<SurveyReport> report = judged(address, norms, survey, &refusal);
    if (!report)
        return std::move(*refusal);
    // The folder and the file in it are removed when this scope ends, which is why the file is
    // read whole into the response before returning.
    QTemporaryDir folder;
    const QString suffix = pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx");
    const QString path = folder.filePath(QStringLiteral("survey.") + suffix);
    // An invalid folder sets the reason, which skips both saving and opening below.
    QString reason = folder.isValid() ? QString() : folder.errorString();
    QFile file(path);
    if (reason.isEmpty()
        && SaveSurveyProtocol(pdf ? ProtocolFile::Pdf : ProtocolFile::Workbook, path, SurveyProtocolDocument(*report),
                              &reason)
        && file.open(QIODevice::ReadOnly)) {
        QHttpServerResponse response(
            pdf ? QByteArrayLiteral("application/pdf")
                : QByteArrayLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
            file.readAll());
        // Named by the moment it was issued: ASCII, whatever the survey's name.
        const QString issued = report->request.issued.toString(QStringLiteral("yyyyMMdd-HHmmss"));
        response.setHeader(QByteArrayLiteral("Content-Disposition"),
                           QStringLiteral("attachment; filename=\"survey-%1.%2\"").arg(issued, suffix).toLatin1());
        return response;
    }
    // The save's reason if it gave one, otherwise the error from opening the saved file.
    return PlainTextResponse(QStringLiteral("Протокол не составлен: %1").arg(reason.isEmpty() ? file.errorString() : reason),
                             HttpStatus::InternalServerError);
}

}  // namespace velt
