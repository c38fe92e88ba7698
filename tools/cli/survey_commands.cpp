/*
 * Runs the survey verbs. Every argument and output-format check comes before the archive is
 * opened, so a usage error never touches the archive. "list" prints one tab-separated line per
 * survey. "protocol" builds a report from the archive and saves it as a workbook or a PDF. Each
 * kind of failure returns its own status.
 */
#include "tools/cli/survey_commands.h"

#include "archive/archive_store.h"
#include "reports/survey_protocol.h"
#include "tools/cli/archive_commands.h"
#include "tools/cli/cli.h"
#include "tools/cli/messages.h"
#include "tools/cli/output_file.h"
#include "tools/cli/output_format.h"
#include "tools/cli/request.h"

namespace velt::cli {

namespace {

// Columns: name, workplace count, run count, and the first and last day in local time; an archive
// with no surveys prints empty text.
int list(ArchiveStore &store)
{
    const QList<SurveySummary> surveys = store.Surveys();
    // Failure is read from lastError after the call, and the list is then dropped.
    if (!store.lastError().isEmpty()) {
        err(QStringLiteral("Архив %1 не читается: %2").arg(store.path(), store.lastError()));
        return kArchiveUnreadable;
    }
    QString text;
    for (const SurveySummary &survey : surveys)
        text += QStringList{survey.name, QString::number(survey.workplaces), QString::number(survey.runs),
                            survey.firstUtc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")),
                            survey.lastUtc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))}
                    .join(QLatin1Char('\t'))
                + QLatin1Char('\n');
    return print(text);
}

}  // namespace

int RunSurveyCommand(const Request &request)
{
    const QStringList &arguments = request.archiveArguments;
    // value(0) yields an empty string when no verb follows, which picks the "list or protocol?"
    // message.
    const QString verb = arguments.value(0);
    const bool listing = verb == QLatin1String("list");
    const bool protocol = verb == QLatin1String("protocol");
    if (!listing && !protocol)
        return usageError(verb.isEmpty() ? Tr("survey: list или protocol?")
                                         : Tr("survey: неизвестная команда «%1»").arg(verb));
    if (listing && arguments.size() != 1)
        return usageError(Tr("survey list не принимает название"));
    // The verb plus exactly one name, so a name with spaces must arrive as a single argument.
    if (protocol && arguments.size() != 2)
        return usageError(Tr("survey protocol: одно обследование, по названию"));
    ProtocolFile kind = ProtocolFile::Workbook;
    if (protocol) {
        if (request.output.isEmpty())
            return usageError(Tr("survey protocol требует -o ФАЙЛ.xlsx или ФАЙЛ.pdf"));
        QString usage;
        const std::optional<OutputFormat> chosen =
            ChooseOutputFormat(request.output, request.formatOption, std::nullopt, &usage);
        if (!chosen)
            return usageError(QStringLiteral("survey protocol: %1").arg(usage));
        // A text format, whether chosen from the -o suffix or from the format option, is refused
        // here.
        if (!IsBinary(*chosen))
            return usageError(Tr("survey protocol записывает .xlsx или .pdf"));
        // Any binary format other than Pdf is written as a workbook.
        kind = *chosen == OutputFormat::Pdf ? ProtocolFile::Pdf : ProtocolFile::Workbook;
    }
    // Opened only once the checks have passed; a null store ends the command as unreadable, with
    // no message printed here.
    const std::unique_ptr<ArchiveStore> store = OpenArchiveToRead(request.archive);
    if (!store)
        return kArchiveUnreadable;
    if (listing)
        return list(*store);

    // A copy, so the name from the arguments can be set without changing the request.
    SurveyProtocolRequest survey = request.survey;
    survey.survey = arguments.value(1);
    const QString path = WholeFileName(request.output);
    QString reason;
    const std::optional<SurveyReport> report = ReportSurvey(*store, survey, &reason);
    // A missing report counts as an unreadable archive, and reason holds its words.
    if (!report) {
        err(reason);
        return kArchiveUnreadable;
    }
    // The lab reads it on standard error as well as on the first page.
    for (const QString &problem : report->verificationProblems)
        err(problem);
    // The problems are printed before saving, so they show even when the save fails.
    if (!SaveSurveyProtocol(kind, path, SurveyProtocolDocument(*report), &reason)) {
        err(WriteFailureText(path, reason));
        return kCannotWrite;
    }
    return kOk;
}

}  // namespace velt::cli
