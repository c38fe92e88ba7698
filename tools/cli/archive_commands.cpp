/*
 * Carries out each archive verb: it checks the verb and its arguments, then lists runs, prints or
 * exports one run, assesses one run, sends the backlog to a server, or passes pruning on to
 * RunPrune. Reading verbs open the archive through OpenArchiveToRead: the local file read-only, or
 * the server. The run is then found by its number or as the last one before the verb's work
 * begins. sync opens the local archive with Open and the server, can first check what the server
 * holds, and then forwards batches until nothing waits or the server fails. Every failure is told
 * on standard error and ends in one of the Exit statuses.
 */
#include "tools/cli/archive_commands.h"

#include "archive/archive_store.h"
#include "measure/measurement_record.h"
#include "reports/csv_text.h"
#include "reports/measurement_protocol.h"
#include "reports/protocol_book.h"
#include "reports/run_protocol.h"
#include "reports/xlsx_book.h"
#include "tools/cli/cli.h"
#include "tools/cli/messages.h"
#include "tools/cli/output_file.h"
#include "tools/cli/output_format.h"
#include "tools/cli/prune_command.h"
#include "tools/cli/request.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace velt::cli {

namespace {

// The day a run began, as the workstation's clock read it.
QDate startDay(const RunSummary &run) { return QDate::fromString(run.startedLocal.left(10), Qt::ISODate); }

QString tsvLine(const QStringList &cells) { return cells.join(QLatin1Char('\t')) + QLatin1Char('\n'); }

QString listLine(const RunSummary &run)
{
    // A run with no meter model falls back to its numeric meter type, so the meter column always
    // has text.
    const QString meter = run.meterModel.isEmpty() ? QString::number(run.meterType) : run.meterModel;
    // Ten tab-separated columns in this order: id, kind, start, end, host, port, meter, rows,
    // ending, station.
    return tsvLine({QString::number(run.id), run.kind, run.startedLocal, run.endedLocal, run.host, run.port, meter,
                    QString::number(run.rows), run.ending, run.station});
}

// The run's table into output as it is read; a file being replaced is left
// as it was unless the whole table got into it.
int writeTable(ArchiveStore &store, const RunSummary &run, TableFormat format, OutputFile &output)
{
    // WriteRunTable streams the table through output.Write as it reads it and puts what went wrong
    // into problem.
    QString problem;
    const RunTableResult result =
        WriteRunTable(store, run, format, [&output](const QByteArray &bytes) { return output.Write(bytes); }, &problem);
    // The file is kept only when the whole table was written and the commit succeeds; any other
    // outcome falls through to Discard.
    if (result == RunTableResult::Written && output.Commit())
        return kOk;
    output.Discard();
    // A run that could not be read gives the store's problem and kArchiveUnreadable. Every other
    // failure, whether in a write or in the commit, is told by the output's failure text and gives
    // kCannotWrite.
    if (result == RunTableResult::RunUnreadable) {
        err(problem);
        return kArchiveUnreadable;
    }
    err(output.failure());
    return kCannotWrite;
}

int exportRun(ArchiveStore &store, const RunSummary &run, const QString &named, OutputFormat format,
              const ProtocolDetails &details)
{
    // Pdf and workbook protocols are saved whole by SaveRunProtocol under WholeFileName(named).
    // Text formats instead stream through an OutputFile.
    if (IsBinary(format)) {
        const QString path = WholeFileName(named);
        QString reason;
        // Pdf picks the PDF protocol; any other binary format picks the workbook.
        switch (SaveRunProtocol(store, run, format == OutputFormat::Pdf ? ProtocolFile::Pdf : ProtocolFile::Workbook,
                                path, details, &reason)) {
        case RunProtocolResult::Saved:
            break;
        case RunProtocolResult::RunUnreadable:
            err(reason);
            return kArchiveUnreadable;
        case RunProtocolResult::NotWritten:
            err(WriteFailureText(path, reason));
            return kCannotWrite;
        }
        return kOk;
    }
    OutputFile output;
    // The named file is opened for replacing and stays as it was until writeTable commits.
    if (!output.openReplacing(named)) {
        err(output.failure());
        return kCannotWrite;
    }
    return writeTable(store, run, TableFormatOf(format), output);
}

// A server that lost rows (a database restored from an older backup): each
// run sent to it is compared with what it holds, and a run it holds less of
// than it was sent is sent again from its first row. Returns how many.
int verifySent(ArchiveStore &local, ArchiveStore &server, const QString &destination)
{
    int repaired = 0;
    for (const RunToForward &entry : local.RunsSentTo(destination)) {
        int count = 0, lastSeq = 0;
        // RowExtent asks the server how many rows it holds for the run's uuid and the highest
        // sequence among them; found is false when it holds none.
        const bool found = server.RowExtent(entry.run.uuid, &count, &lastSeq);
        // An error talking to the server stops the check; runs already marked to go again stay
        // marked.
        if (!server.lastError().isEmpty())
            break;
        // A run counts as whole only if both the count and the last sequence reach sentSeq. For
        // example, with sentSeq 500, a count of 500 and a last sequence of 500 pass, while a count
        // of 480 or a last sequence of 499 sends the run again.
        if (found && count >= entry.sentSeq && lastSeq >= entry.sentSeq)
            continue;
        // ForgetSent clears the local mark of what was sent, so the next batches start this run
        // from its first row. If it fails, the loop ends.
        if (!local.ForgetSent(entry.run.id))
            break;
        ++repaired;
        err(QStringLiteral("Проверка: прогон %1 (%2, начат %3): на сервере %4 из %5 — отправляется снова")
                .arg(entry.run.id)
                .arg(entry.run.station, entry.run.startedLocal)
                .arg(found ? count : 0)
                .arg(entry.sentSeq));
    }
    return repaired;
}

// A backlog sent in the foreground goes in batches of this many rows: a
// logger's run of a few thousand in one server transaction, not three.
constexpr int kSyncBatchRows = 10000;
// While a long backlog goes, the dashboard hears at most every two seconds.
constexpr qint64 kSyncReportEveryMs = 2000;

// Sends the backlog in the foreground until nothing waits.
int sync(const ArchiveChoice &choice, bool verify)
{
    QString reason;
    // Open rather than OpenForReading, because sending writes the local file's marks of what was
    // sent, as ForgetSent and ForgetAllSent do.
    const std::unique_ptr<ArchiveStore> local = ArchiveStore::Open(choice.localPath, &reason);
    if (!local) {
        err(QStringLiteral("Архив %1 не читается: %2").arg(choice.localPath, reason));
        return kArchiveUnreadable;
    }
    // The server's key is how the local archive names this destination in its marks of what was
    // sent.
    const QString destination = choice.server->key();
    bool created = false;
    // created comes back true when OpenServer had to create the archive tables.
    const std::unique_ptr<ArchiveStore> server = ArchiveStore::OpenServer(*choice.server, &reason, &created);
    // A fresh server matters only if this station had already sent runs to it. With none sent, the
    // ordinary backlog already covers everything.
    if (server && created && !local->RunsSentTo(destination).isEmpty()) {
        // The server holds none of what it was sent: all of it goes again.
        err(QStringLiteral("На сервере архива %1 не было таблиц архива: они созданы заново, записи станции "
                           "отправляются снова")
                .arg(choice.server->display()));
        local->ForgetAllSent(destination);
    }
    // The check runs only with a server open. If OpenServer failed, the loop below never starts
    // and reason holds its failure.
    if (server && verify) {
        const int repaired = verifySent(*local, *server, destination);
        err(QStringLiteral("Проверка: прогонов отправлено снова: %1").arg(repaired));
    }
    qint64 sent = 0;
    QElapsedTimer sinceReport;
    while (server) {
        // Each step sends at most kSyncBatchRows rows. step.done means nothing was left to send.
        const ForwardStep step = ForwardBatch(*local, *server, destination, kSyncBatchRows);
        sent += step.rows;
        // What is left, for the fleet's dashboard: at the end, and every few
        // seconds of a long backlog (each report is a commit on the server).
        const bool reportDue = step.done || !sinceReport.isValid() || sinceReport.hasExpired(kSyncReportEveryMs);
        // Only a batch without an error that moved rows or finished reports. When done, the
        // backlog sent is 0; otherwise it is the local count, clamped to at least 0.
        if (step.error.isEmpty() && (step.rows > 0 || step.done) && reportDue) {
            ReportBacklog(*local, *server, step.done ? 0 : std::max<qint64>(local->Backlog(destination), 0));
            sinceReport.start();
        }
        if (step.done) {
            err(QStringLiteral("Архив: отправлено записей: %1, ждут отправки: 0").arg(sent));
            return kOk;
        }
        // An error not marked as the server's comes from the local archive. It gets
        // kArchiveUnreadable, not the server status.
        if (!step.error.isEmpty() && !step.serverFailed) {
            err(LocalArchiveUnavailableText(choice.localPath, step.error));
            err(BacklogText(std::max<qint64>(local->Backlog(destination), 0)));
            return kArchiveUnreadable;
        }
        // The server failed: the loop is left so the failure and the backlog still waiting are
        // told below.
        if (!step.error.isEmpty()) {
            reason = step.error;
            break;
        }
    }
    // Reached when the server could not be opened, with OpenServer's reason, or when a batch
    // failed on it, with the step's error.
    err(ServerUnavailableText(destination, reason));
    err(BacklogText(std::max<qint64>(local->Backlog(destination), 0)));
    return kServerUnreachable;
}

}  // namespace

std::unique_ptr<ArchiveStore> OpenArchiveToRead(const ArchiveChoice &choice)
{
    // In messages, a server is named by its display form and a local archive by its path.
    const QString archivePath = choice.server ? choice.server->display() : choice.localPath;
    // Only a local file is checked for existence first, so a missing one is told as not found
    // before any open is tried.
    if (!choice.server && !QFileInfo::exists(archivePath)) {
        err(QStringLiteral("Архив %1 не найден").arg(archivePath));
        return nullptr;
    }
    QString reason;
    // Readers only read: a file that is no archive is named, never set aside
    // or replaced by a new one.
    std::unique_ptr<ArchiveStore> store = choice.server ? ArchiveStore::OpenServer(*choice.server, &reason)
                                                        : ArchiveStore::OpenForReading(archivePath, &reason);
    if (!store)
        err(QStringLiteral("Архив %1 не читается: %2").arg(archivePath, reason));
    return store;
}

int RunArchiveCommand(const Request &request)
{
    const QStringList &arguments = request.archiveArguments;
    const ArchiveChoice &choice = request.archive;
    const QString &outputPath = request.output;
    const ProtocolDetails &details = request.details;
    const AssessmentOptions &assessment = request.assessment;
    // value(0) gives an empty string when there are no arguments, which leads to the message
    // asking which verb.
    const QString verb = arguments.value(0);
    const bool list = verb == QLatin1String("list");
    const bool show = verb == QLatin1String("show");
    const bool exporting = verb == QLatin1String("export");
    const bool assessing = verb == QLatin1String("assess");
    const bool syncing = verb == QLatin1String("sync");
    const bool pruning = verb == QLatin1String("prune");
    if (!list && !show && !exporting && !assessing && !syncing && !pruning)
        return usageError(verb.isEmpty() ? Tr("archive: list, show, export, assess, sync или prune?")
                                         : Tr("archive: неизвестная команда «%1»").arg(verb));
    // Which options go with which verb the request has checked already.
    if (assessing && details.category == WorkCategory::None && !assessment.request.wbgt)
        return usageError(Tr("archive assess требует --category, --metabolic-class или оба"));
    // list, sync and prune take only the verb; show, export and assess take exactly one run. "show
    // 12" is accepted, while "show" and "show 12 13" are usage errors.
    const bool noRun = list || syncing || pruning;
    if (arguments.size() != (noRun ? 1 : 2))
        return usageError(noRun ? Tr("archive %1 не принимает номер прогона").arg(verb)
                                : Tr("archive %1: один прогон, по номеру или «last»").arg(verb));
    // Pruning is left wholly to RunPrune, before any archive is opened here.
    if (pruning)
        return RunPrune(request);
    if (syncing) {
        if (!choice.server)
            return usageError(Tr("archive sync требует --archive postgresql://..."));
        return sync(choice, request.verify);
    }
    if (exporting && outputPath.isEmpty())
        return usageError(Tr("archive export требует -o ФАЙЛ.xlsx, .pdf, .csv или .tsv"));
    OutputFormat format = OutputFormat::Table;
    if (exporting) {
        QString usage;
        const std::optional<OutputFormat> chosen =
            ChooseOutputFormat(outputPath, request.formatOption, std::nullopt, &usage);
        if (!chosen)
            return usageError(QStringLiteral("archive export: %1").arg(usage));
        format = *chosen;
    }
    qint64 id = 0;
    const QString which = arguments.value(1);
    // "last" leaves id at 0. Any other word must be a positive integer, so "0", "-3" and "12a" are
    // rejected.
    if (!list && which != QLatin1String("last")) {
        bool ok = false;
        id = which.toLongLong(&ok);
        if (!ok || id <= 0)
            return usageError(Tr("archive %1: «%2» - не номер прогона").arg(verb, which));
    }

    const QString archivePath = choice.server ? choice.server->display() : choice.localPath;
    const std::unique_ptr<ArchiveStore> store = OpenArchiveToRead(choice);
    if (!store)
        return kArchiveUnreadable;
    if (list) {
        QString text;
        // ListRuns is given no filter but the station. An empty list is also a valid answer, so
        // errors are found through lastError.
        const QList<RunSummary> runs = store->ListRuns({}, choice.station);
        if (!store->lastError().isEmpty()) {
            err(QStringLiteral("Архив %1 не читается: %2").arg(archivePath, store->lastError()));
            return kArchiveUnreadable;
        }
        for (const RunSummary &run : runs)
            text += listLine(run);
        return print(text);
    }
    // An empty result, whether from an empty archive or a missing number, is a usage error.
    const std::optional<RunSummary> run = which == QLatin1String("last") ? store->LastRun() : store->FindRun(id);
    if (!run)
        return usageError(which == QLatin1String("last") ? Tr("в архиве %1 нет ни одного прогона").arg(archivePath)
                                                         : Tr("в архиве нет прогона %1").arg(id));
    if (assessing) {
        // The request's copy takes its category from the details. Its decision rule comes with the
        // accuracy of the instrument record found for the meter model on the run's start day, or a
        // default accuracy when no record is found.
        AssessmentRequest assessed = assessment.request;
        assessed.category = details.category;
        const std::optional<InstrumentRecord> record = InstrumentOf(request, run->meterModel, startDay(*run));
        assessed.decision = {details.rule, record ? record->accuracy : InstrumentAccuracy{}};
        // Sums alone, read a page at a time: a run of any length.
        ShiftAccumulator assessing(assessed.category, assessment.norms, assessed.airSpeed, assessed.decision);
        QString problem;
        // Each page's rows go into the accumulator. When the read stops short, whole is false and
        // problem says why.
        const bool whole = ReadRunProtocolPages(*store, *run, [&assessing](const QList<ProtocolRow> &page) {
            for (const ProtocolRow &row : page)
                assessing.Add(SampleOf(row));
        }, &problem);
        if (!whole) {
            err(problem);
            return kArchiveUnreadable;
        }
        const ShiftAssessment shift = assessing.Finish();
        QString text;
        // Each assessment line is printed as its name and value, separated by a tab.
        for (const auto &[name, value] : AssessmentLines(shift, assessed, assessment.norms))
            text += tsvLine({name, value});
        return print(text);
    }
    if (show) {
        OutputFile output;
        // show writes the run as a tab-separated table to standard output.
        if (!output.openStandardOutput()) {
            err(output.failure());
            return kCannotWrite;
        }
        return writeTable(*store, *run, TableFormat::TabSeparated, output);
    }
    ProtocolDetails withInstrument = details;
    // Only PDF and workbook protocols get the instrument record in their header.
    if (IsBinary(format))
        withInstrument.instrument = InstrumentOf(request, run->meterModel, startDay(*run));
    return exportRun(*store, *run, outputPath, format, withInstrument);
}

}  // namespace velt::cli
