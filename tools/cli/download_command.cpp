#include "tools/cli/download_command.h"

#include "archive/run_recorder.h"
#include "link/exchange.h"
#include "link/identification.h"
#include "link/serial_link.h"
#include "logger/download_progress_text.h"
#include "logger/logger_download.h"
#include "measure/measurement_record.h"
#include "reports/csv_text.h"
#include "reports/protocol_book.h"
#include "tools/cli/cli.h"
#include "tools/cli/messages.h"
#include "tools/cli/meter_commands.h"
#include "tools/cli/output_file.h"
#include "tools/cli/stop_signals.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace velt::cli {

namespace {

struct DownloadRun {
    RunStart start;  // the meter as it answered
    ExchangeResult result;
    DownloadOutcome end;
    int records = 0;
};

// The logger download with progress on a terminal. onStart runs once the
// meter has answered; onRecord returns false to stop (a failed write).
// SIGINT and SIGTERM end it between two records.
// given: what the run records of itself beside the meter (its settings
// and its place in a survey).
DownloadRun runDownload(SerialLink &link, RunRecorder &recorder, const RunStart &given,
                        const std::function<bool()> &onStart, const std::function<bool(const LoggerRecord &)> &onRecord)
{
    DownloadRun run;
    run.start = RunStartFor(link, kRunDownload, given.settings);
    run.start.place = given.place;
    recorder.Begin(run.start);
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    QElapsedTimer elapsed;
    elapsed.start();
    std::atomic<bool> cancel{false};
    bool started = false;
    CatchEndSignals();
    run.result = RunExchange(link, [&](SerialLink &l) {
        started = true;
        if (!onStart()) {
            run.end.end = DownloadEnd::Cancelled;
            return;
        }
        run.end = DownloadLogger(l, cancel, [&](const LoggerRecord &record) {
            recorder.Record(record);
            if (!onRecord(record) || EndSignal())
                cancel = true;
            ++run.records;
            if (showProgress)
                std::fprintf(stderr, "\r%s   ", DownloadProgressText(run.records, elapsed.elapsed()).toUtf8().constData());
        });
    });
    if (showProgress && started)
        std::fputc('\n', stderr);
    if (!run.result.ok())
        recorder.End(EndingOf(run.result));
    else if (EndSignal())
        recorder.End(RunEnding::Interrupted);
    else if (run.end.end == DownloadEnd::Cancelled)
        recorder.End(RunEnding::OutputFailed);
    else if (run.end.end == DownloadEnd::NotData)
        recorder.End(RunEnding::NotData);
    else
        recorder.End(RunEnding::Complete);
    return run;
}

// How a download that has kept what it could ends: the reason on standard
// error and the status.
int downloadStatus(const DownloadRun &run)
{
    if (!run.result.ok())
        return run.records > 0 ? FailedKeeping(run.result, QStringLiteral("прочитано записей"), run.records)
                               : Failed(run.result);
    // Every download says why it ended: the last address, the hour sequence,
    // erased memory, or an end asked for.
    err(DownloadEndText(EndSignal() ? DownloadOutcome{DownloadEnd::Cancelled, {}} : run.end, run.records));
    if (EndSignal())
        return SignalStatus();
    return run.end.end == DownloadEnd::NotData ? kLoggerNotData : kOk;
}

// The downloaded records as the measurement protocol workbook, written
// whole after the download, also when it was interrupted or the meter fell
// silent on the way.
int downloadWorkbook(SerialLink &link, const QString &path, ProtocolFile kind, RunRecorder &recorder,
                     const RunStart &given, ProtocolDetails details, const InstrumentLookup &instrumentOf)
{
    QString reason;
    if (!CanReplace(path, &reason)) {
        err(WriteFailureText(path, reason));
        return kCannotWrite;
    }
    QList<ProtocolRow> rows;
    const DownloadRun run = runDownload(
        link, recorder, given, [] { return true; },
        [&rows](const LoggerRecord &record) {
            rows << LoggerProtocolRow(record);
            return true;
        });
    if (run.records > 0) {
        details.meterModel = run.start.meterModel;
        details.meterType = TypeCodeText(static_cast<std::int8_t>(run.start.meterType));
        details.port = run.start.port;
        details.instrument = instrumentOf(run.start.meterModel, FirstDay(rows));
        if (!SaveProtocol(kind, path, rows, details, &reason)) {
            err(WriteFailureText(path, reason));
            return kCannotWrite;
        }
    }
    return downloadStatus(run);
}

}  // namespace

int Download(SerialLink &link, const QString &outputPath, OutputFormat format, RunRecorder &recorder,
             const ProtocolDetails &details, const SurveyPlace &place, const InstrumentLookup &instrumentOf)
{
    // The category goes with the run, as monitor's does, so that its
    // survey's protocol judges it by the same.
    RunStart given;
    if (details.category != WorkCategory::None)
        given.settings = QStringLiteral("category=%1").arg(WorkCategoryText(details.category));
    given.place = place;
    if (IsBinary(format))
        return downloadWorkbook(link, WholeFileName(outputPath),
                                format == OutputFormat::Pdf ? ProtocolFile::Pdf : ProtocolFile::Workbook, recorder,
                                given, details, instrumentOf);
    const TableFormat table = TableFormatOf(format);
    const auto line = [table](const QStringList &cells) { return TableLine(table, cells).toUtf8(); };
    OutputFile output;
    if (!(outputPath.isEmpty() ? output.openStandardOutput() : output.openReplacing(outputPath))) {
        err(output.failure());
        return kCannotWrite;
    }
    const DownloadRun run = runDownload(
        link, recorder, given, [&output, &line, table] { return output.Write(TableTextStart(table) + line(kRecordHeaders)); },
        [&output, &line](const LoggerRecord &record) { return output.Write(line(LoggerRow(record).cells())); });
    // The meter's verification, said once its model is known.
    instrumentOf(run.start.meterModel, QDate::currentDate());
    // A run that brought nothing leaves an earlier file as it was.
    if (run.records > 0)
        output.Commit();
    else
        output.Discard();
    if (output.failed()) {
        err(output.failure());
        return kCannotWrite;
    }
    return downloadStatus(run);
}

}  // namespace velt::cli
