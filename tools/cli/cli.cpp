#include "tools/cli/cli.h"

#include "link/exchange.h"
#include "link/identification.h"
#include "link/meter_search.h"
#include "link/qt_serial_port.h"
#include "link/serial_link.h"
#include "logger/device_clock.h"
#include "logger/download_progress_text.h"
#include "logger/logger_download.h"
#include "logger/memory_cells.h"
#include "measure/measurement_record.h"
#include "link/live_reading.h"
#include "measure/thc_class.h"
#include "measure/thc_judgement.h"
#include "measure/work_category.h"
#include "reports/measurement_protocol.h"
#include "reports/protocol_book.h"
#include "reports/xlsx_book.h"
#include "archive/archive_location.h"
#include "archive/archive_store.h"
#include "archive/run_recorder.h"
#include "archive/station_name.h"
#include "tools/cli/archive_choice.h"
#include "tools/cli/publishing_options.h"
#include "tools/cli/archive_commands.h"
#include "tools/cli/messages.h"
#include "tools/cli/output_file.h"
#include "tools/cli/output_format.h"
#include "reports/csv_text.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace velt::cli {

namespace {

// A whole pass is at most eight probes of 440 ms; two passes also catch a
// meter that was busy with its own display when first asked.
constexpr int kSearchPasses = 2;

const char *const kUsageText =
    "Usage: velt-cli [--port DEV]... COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  identify              print the meter's port, type code, sub-type and model\n"
    "  read                  take one reading; print the live table's header and row\n"
    "  memory                read the nine memory cells; print the table as the\n"
    "                        program's \"В буфер\" puts it on the clipboard\n"
    "  set-clock [--at \"YYYY-MM-DD HH:MM\"]\n"
    "                        set the meter's clock to the workstation's time or the given one\n"
    "  monitor [--interval SECONDS] [--count N] [-o FILE] [--keep-going]\n"
    "                        read every SECONDS (3 to 600, default 3), the first reading one\n"
    "                        interval after the start, each due at start + k x SECONDS; print\n"
    "                        the live table's header and one row per reading as it arrives, or\n"
    "                        append them to FILE; end after N readings, on Ctrl+C, or with\n"
    "                        status 3 when the meter falls silent.\n"
    "                        --keep-going: a reading the meter misses is a gap (its time, no\n"
    "                        values) and monitoring goes on; a port that vanishes is searched\n"
    "                        for until the meter is back, in the same run\n"
    "  download [-o FILE]    read the logger: the logger table's header and one row per record\n"
    "                        as it arrives, to standard output or FILE; progress on standard\n"
    "                        error when it is a terminal. A FILE ending in .xlsx receives the\n"
    "                        measurement protocol workbook instead, written at the end: the\n"
    "                        table, and a summary sheet \"Сводка\" with figures and charts;\n"
    "                        a FILE ending in .pdf the protocol as A4 pages.\n"
    "                        FILE is replaced only once at least one record came, also\n"
    "                        after Ctrl+C or a silent meter; otherwise it stays as it was\n"
    "  archive list [--station NAME]\n"
    "                        the runs the archive holds, newest first, one tab-separated line\n"
    "                        each: id, kind, start, end, host, port, meter, rows, how it ended,\n"
    "                        station; with --station only that station's runs\n"
    "  archive show ID|last  a run's table as the command that recorded it printed it\n"
    "  archive export ID|last -o FILE.xlsx|.pdf|.csv|.tsv\n"
    "                        a run as the protocol workbook, the PDF protocol, CSV or the\n"
    "                        plain table\n"
    "  archive assess ID|last --category C [--metabolic-class N [--not-acclimatised]\n"
    "                        [--clothing CODE]] [--norms FILE] [--air-speed M/S]\n"
    "                        the run's assessment by the norms, one \"name<TAB>value\" line each:\n"
    "                        the period, readings, the time-weighted mean ТНС and its class of\n"
    "                        working conditions, the maximum, the share of time in each class,\n"
    "                        the longest stretch above class 2; with --metabolic-class the\n"
    "                        ISO 7243 WBGT lines\n"
    "  archive sync          send what the local archive still owes the server archive;\n"
    "                        status 0 once nothing waits, 6 when the server cannot be reached\n"
    "\n"
    "Options:\n"
    "  --port DEV            serial device to search for the meter; repeat to give several.\n"
    "                        Without it the system's serial ports are searched, USB adapters first.\n"
    "  --archive FILE|URL    the archive monitor and download record into and archive reads\n"
    "                        (default, or when empty: ~/.local/share/velt-monitor/archive.sqlite).\n"
    "                        A URL postgresql://[USER[:PASSWORD]@][HOST][:PORT]/DB[?host=/socket/dir]\n"
    "                        names a central archive on a PostgreSQL server: each row is kept in\n"
    "                        the local archive first and sent on in the background; rows wait\n"
    "                        there while the server cannot be reached. At the end, monitor and\n"
    "                        download wait up to 10 s for the rows to go out, then say how many\n"
    "                        still wait (\"Архив: N записей ждут отправки\")\n"
    "  --local-archive FILE  the local archive beside a server archive (default as above)\n"
    "  --station NAME        the station's name in the runs it records (default: the host name)\n"
    "  --category CATEGORY   category of work: Iа, Iб, IIа, IIб or III (Latin a, b also do).\n"
    "                        monitor adds the ТНС verdict and the class of working conditions\n"
    "                        (2, 3.1 … 4, or \"—\") to each row (\"допустимо\", \"выше\n"
    "                        допустимого\", \"ниже диапазона\"); the workbook of download and\n"
    "                        archive export assesses the ТНС index against the category's range\n"
    "  --organisation TEXT, --workplace TEXT, --operator TEXT\n"
    "                        the protocol's header, for download and archive export\n"
    "  --metabolic-class N   ISO 7243 metabolic rate class: 0 rest, 1 low, 2 moderate, 3 high,\n"
    "                        4 very high; --acclimatised (the default) or --not-acclimatised.\n"
    "                        monitor adds the columns \"WBGT эфф.\" and \"Оценка WBGT\"; download,\n"
    "                        archive export and archive assess add the WBGT assessment\n"
    "  --clothing CODE       clothing adjustment: work (default), coveralls, sms, polyolefin,\n"
    "                        double, vapour-barrier\n"
    "  --norms FILE          the lab's norms file over the installed one (default:\n"
    "                        ~/.config/velt-monitor/norms.txt when it exists)\n"
    "  --air-speed M/S       the air speed measured at the workplace, which the meter does not\n"
    "                        measure, for download, archive export and archive assess: the\n"
    "                        protocol's header states it, and from 0.6 m/s the ТНС index no\n"
    "                        longer applies alone: the class is at least 3.1\n"
    "  --no-archive          monitor and download record nothing\n"
    "\n"
    "Publishing, with monitor:\n"
    "  --mqtt URL            publish to an MQTT broker: mqtt://[USER@]HOST[:PORT][/PREFIX] or\n"
    "                        mqtts://… for TLS (prefix default velt). Each reading goes to\n"
    "                        PREFIX/STATION/reading as JSON (QoS 1, retained); PREFIX/STATION/status\n"
    "                        is \"online\", or \"offline\" by the last will and at a clean end.\n"
    "                        The password comes from VELT_MQTT_PASSWORD, never the command line.\n"
    "                        A broker that is away never holds up measuring: it is tried again\n"
    "                        at most 30 s apart, and said once when lost and once when back\n"
    "  --mqtt-ca FILE        the certificate authority for mqtts:// (default: the system's)\n"
    "  --ha-prefix PREFIX    Home Assistant's discovery prefix (default homeassistant; empty:\n"
    "                        no discovery)\n"
    "  --metrics HOST:PORT   serve Prometheus metrics at http://HOST:PORT/metrics (an empty\n"
    "                        HOST:PORT: 127.0.0.1:9464)\n"
    "  --limit Q=MIN:MAX     an alarm limit; Q is ta, rh, tg or thc, either bound may be left\n"
    "                        out (\"rh=:80\"); repeat for several. With --category the ТНС index\n"
    "                        is watched against the category's class 2 upper bound\n"
    "  --alarm-delay SECONDS an alarm is raised once a value has stayed beyond its limit this\n"
    "                        long (default 0)\n"
    "  --alarm-margin VALUE  and cleared once it is back inside by this much (default 0.2)\n"
    "  --on-alarm PROGRAM    started, never through a shell, for every alarm raised or cleared,\n"
    "                        with VELT_STATION, VELT_QUANTITY, VELT_VALUE, VELT_LIMIT, VELT_STATE\n"
    "                        (raised, cleared) and VELT_TIME in its environment; one at a time,\n"
    "                        ended after 30 s. Alarms also go to PREFIX/STATION/alarm, to standard\n"
    "                        error and into the run in the archive\n"
    "\n"
    "Other options:\n"
    "  -h, --help            show this text\n"
    "  -v, --version         show the version\n"
    "\n"
    "Exit status: 0 on success, 2 on a usage error, 3 when the meter does not answer\n"
    "(\"Нет отклика от прибора\" on standard error) or its port is missing or busy,\n"
    "4 when the output cannot be written, 5 when the archive cannot be read,\n"
    "6 when archive sync cannot reach the server, 128+N when ended by signal N during download.\n";

int failed(const ExchangeResult &result)
{
    err(result.statusText);
    return kNoReply;
}

// What a command kept when the meter fell silent half-way.
int failedKeeping(const ExchangeResult &result, const QString &what, int kept)
{
    if (result.kind != ExchangeResult::Kind::Silent && result.kind != ExchangeResult::Kind::PortLost)
        return failed(result);
    err(QStringLiteral("%1; %2: %3").arg(result.statusText, what).arg(kept));
    return kNoReply;
}

QString rowText(const QStringList &cells) { return cells.join('\t') + '\n'; }

int identify(SerialLink &link)
{
    Identification id;
    const ExchangeResult result =
        RunExchange(link, [&id](SerialLink &l) { id = IdentifyMeter(l); }, false);
    if (!result.ok())
        return failed(result);
    const IdentificationView view = ViewOf(id);
    QString text = QStringLiteral("port\t%1\ntype\t%2\n").arg(link.PortName, TypeCodeText(id.DeviceType));
    if (id.DeviceSubType)
        text += QStringLiteral("subtype\t%1\n").arg(view.typeText);
    text += QStringLiteral("model\t%1\n").arg(view.modelText.value_or(QString()));
    return print(text);
}

int read(SerialLink &link)
{
    ReadingWords words;
    const ExchangeResult result = RunExchange(link, [&words](SerialLink &l) { words = ReadMeasurement(l); });
    if (!result.ok())
        return failed(result);
    const MeasurementRecord record = MakeRecord(TimeText(), words.RH, words.ta, words.tg, TgShown::Measured);
    return print(rowText(kRecordHeaders) + rowText(record.cells()));
}

int memory(SerialLink &link)
{
    // The meter's type decides which columns it leaves blank, as in the
    // program, which always knows the type before it reads the cells.
    Identification id;
    ExchangeResult result = RunExchange(link, [&id](SerialLink &l) { id = IdentifyMeter(l); }, false);
    if (!result.ok())
        return failed(result);
    QList<QStringList> table = EmptyMemoryTable();
    int cellsRead = 0;
    result = RunExchange(link, [&table, &id, &cellsRead](SerialLink &l) {
        ReadMemoryCells(l, id.DeviceType, [&table, &cellsRead](int row, int col, const QString &text) {
            table[row][col] = text;
            // The time is a cell's last field.
            if (col == kColumnTime)
                cellsRead = row;
        });
    });
    if (!result.ok() && cellsRead == 0)
        return failed(result);
    const int printed = print(ClipboardText(table));
    if (!result.ok())
        return failedKeeping(result, QStringLiteral("прочитано ячеек"), cellsRead);
    return printed;
}

int setClock(SerialLink &link, const QDateTime &moment)
{
    const ClockFields fields = ClockFieldsOf(moment);
    const ExchangeResult result = RunExchange(link, [&fields](SerialLink &l) { SetMeterClock(l, fields); });
    if (!result.ok())
        return failed(result);
    return print(kTextClockDone + '\n');
}

// The signal that asked the command to end, 0 while none has.
std::atomic<int> g_signal{0};

void onSignal(int signal) { g_signal = signal; }

void catchEndSignals()
{
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

// The shell's status for a command ended by a signal.
int signalStatus() { return 128 + g_signal.load(); }

using SteadyClock = std::chrono::steady_clock;

// Waits until due, or less when interrupted; rows waiting for the archive
// are tried again meanwhile.
void waitUntil(SteadyClock::time_point due, RunRecorder *recorder = nullptr)
{
    while (!g_signal) {
        if (recorder)
            recorder->RetryDue();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - SteadyClock::now()).count();
        if (left <= 0)
            return;
        QThread::msleep(static_cast<unsigned long>(std::min<long long>(left, 50)));
    }
}

// After the meter's port went away: searches until the meter is back, or a
// signal asks the command to end.
void searchUntilFound(SerialLink &link, const PortCandidates &candidates, RunRecorder &recorder)
{
    QString ignored;
    // The meter found at the start is forgotten, as the program does when
    // its port vanishes.
    link.DeviceFound.store(0);
    link.PortIndex = 0;
    while (!g_signal && !SearchForMeter(link, candidates, 1, &ignored))
        waitUntil(SteadyClock::now() + std::chrono::seconds(1), &recorder);
}

// What the archive records of the meter at the start of a run.
RunStart runStartFor(SerialLink &link, const QString &kind, const QString &settings)
{
    RunStart start;
    start.kind = kind;
    start.port = link.PortName;
    start.settings = settings;
    Identification id;
    if (RunExchange(link, [&id](SerialLink &l) { id = IdentifyMeter(l); }, false).ok()) {
        const IdentificationView view = ViewOf(id);
        start.meterType = id.DeviceType;
        if (id.DeviceSubType)
            start.meterSubType = *id.DeviceSubType;
        start.meterModel = view.modelText.value_or(QString());
    }
    return start;
}

QString endingOf(const ExchangeResult &result)
{
    return result.kind == ExchangeResult::Kind::PortLost || result.portGone() ? RunEnding::PortLost : RunEnding::Silent;
}

struct MonitorPlan {
    int interval = 3;
    int count = 0;  // 0: until interrupted
    QString outputPath;
    bool keepGoing = false;
    PortCandidates candidates;
    WorkCategory category = WorkCategory::None;  // set: each row ends with the ТНС verdict
    std::optional<WbgtConditions> wbgt;          // set: and with the ISO 7243 columns
    Norms norms;
    StationPublisher *publisher = nullptr;  // set: readings and alarms go out to the plant's systems
};

int monitor(SerialLink &link, const MonitorPlan &plan, RunRecorder &recorder)
{
    OutputFile output;
    const bool toStandardOutput = plan.outputPath.isEmpty() || plan.outputPath == QLatin1String("-");
    if (!(toStandardOutput ? output.openStandardOutput() : output.openAppend(plan.outputPath))) {
        err(output.failure());
        return kCannotWrite;
    }
    // The same start as the program's Start button: a probe first.
    ExchangeResult result = RunExchange(link, [](SerialLink &) {});
    if (!result.ok())
        return failed(result);

    catchEndSignals();
    // The category goes with the run, so that the fleet's dashboard judges
    // its readings as this command does.
    QString settings = QStringLiteral("interval=%1").arg(plan.interval);
    if (plan.category != WorkCategory::None)
        settings += QStringLiteral("; category=%1").arg(WorkCategoryText(plan.category));
    const RunStart runStart = runStartFor(link, kRunSession, settings);
    recorder.Begin(runStart);
    if (plan.publisher)
        plan.publisher->SetMeterModel(runStart.meterModel);
    const auto writeFailed = [&output, &recorder] {
        recorder.End(RunEnding::OutputFailed);
        err(output.failure());
        return kCannotWrite;
    };
    const WorkCategory category = plan.category;
    const Norms &norms = plan.norms;
    const bool judged = PermissibleThc(category, norms).has_value();
    const auto withVerdict = [judged, &plan, &norms, category](QStringList cells, const MeasurementRecord *record) {
        if (judged) {
            if (!record) {
                cells << QString() << QString();
            } else {
                const std::optional<ThcJudgement> judgement = JudgeThc(*record, category, norms);
                cells << VerdictText(*judgement) << ClassText(*judgement);
            }
        }
        if (plan.wbgt) {
            if (!record) {
                cells << QString() << QString();
            } else {
                const WbgtAssessment wbgt = AssessWbgt(RoundToTenth(record->derived.WBGT), *plan.wbgt, norms);
                cells << FormatValue(RoundToTenth(float(wbgt.effective))) << WbgtVerdictText(wbgt);
            }
        }
        return cells;
    };
    QStringList headers = kRecordHeaders;
    if (judged)
        headers << QStringLiteral("Оценка ТНС") << QStringLiteral("Класс условий труда");
    if (plan.wbgt)
        headers << QStringLiteral("WBGT эфф.") << QStringLiteral("Оценка WBGT");
    if ((output.size() == 0 || toStandardOutput) && !output.Write(rowText(headers).toUtf8()))
        return writeFailed();
    // Each reading is due at start + k x interval on the steady clock, so the
    // exchanges' time never makes them drift, and a change of the wall
    // clock never bunches or spreads them.
    const SteadyClock::time_point start = SteadyClock::now();
    const QDateTime wallStart = QDateTime::currentDateTime();
    const std::chrono::seconds interval(plan.interval);
    // Out to the plant's systems once it is on disk; the alarms a reading
    // raises and clears are kept in the run and said on standard error.
    const auto publish = [&](const MeasurementRecord &record) {
        if (!plan.publisher)
            return;
        for (const AlarmEvent &event :
             plan.publisher->Reading(QDateTime::currentDateTime(), record, JudgeThc(record, category, norms))) {
            recorder.Event(event.time.toUTC(), QStringLiteral("alarm"), AlarmEventText(event));
            err(AlarmEventText(event));
        }
    };
    const auto gap = [&](const QString &time, const QDateTime &utc) {
        recorder.Gap(time, utc);
        if (plan.publisher)
            plan.publisher->Missed(utc.toLocalTime());
        QStringList cells(kRecordColumns);
        cells[0] = time;
        return output.Write(rowText(withVerdict(cells, nullptr)).toUtf8());
    };
    bool missing = false;
    for (qint64 slot = 1; plan.count <= 0 || slot <= plan.count; ++slot) {
        waitUntil(start + slot * interval, &recorder);
        if (g_signal)
            break;
        ReadingWords words;
        result = RunExchange(link, [&words](SerialLink &l) { words = ReadMeasurement(l); });
        const QString time = TimeText();
        if (result.ok()) {
            if (missing)
                err(QStringLiteral("Прибор снова отвечает"));
            missing = false;
            // Kept before it is shown: a row on the screen is a row on disk.
            recorder.Reading(time, QDateTime::currentDateTimeUtc(), words.RH, words.ta, words.tg);
            const MeasurementRecord record = MakeRecord(time, words.RH, words.ta, words.tg, TgShown::Measured);
            if (!output.Write(rowText(withVerdict(record.cells(), &record)).toUtf8()))
                return writeFailed();
            publish(record);
            continue;
        }
        if (!plan.keepGoing) {
            recorder.End(endingOf(result));
            return failed(result);
        }
        if (!missing)
            err(result.statusText);
        missing = true;
        if (!gap(time, QDateTime::currentDateTimeUtc()))
            return writeFailed();
        if (!result.portGone())
            continue;
        if (plan.publisher)
            plan.publisher->MeterLost();
        searchUntilFound(link, plan.candidates, recorder);
        // The readings that fell due while the meter was away are gaps too.
        while (!g_signal && (plan.count <= 0 || slot < plan.count) && start + (slot + 1) * interval <= SteadyClock::now()) {
            ++slot;
            const QDateTime due = wallStart.addSecs(slot * plan.interval);
            if (!gap(TimeText(due.time()), due.toUTC()))
                return writeFailed();
        }
    }
    recorder.End(g_signal ? RunEnding::Interrupted : RunEnding::Stopped);
    return output.Commit() ? kOk : writeFailed();
}

struct DownloadRun {
    RunStart start;  // the meter as it answered
    ExchangeResult result;
    DownloadEnd end = DownloadEnd::LastAddress;
    int records = 0;
};

// The logger download with progress on a terminal. onStart runs once the
// meter has answered; onRecord returns false to stop (a failed write).
// SIGINT and SIGTERM end it between two records.
DownloadRun runDownload(SerialLink &link, RunRecorder &recorder, const std::function<bool()> &onStart,
                        const std::function<bool(const LoggerRecord &)> &onRecord)
{
    DownloadRun run;
    run.start = runStartFor(link, kRunDownload, {});
    recorder.Begin(run.start);
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    QElapsedTimer elapsed;
    elapsed.start();
    std::atomic<bool> cancel{false};
    bool started = false;
    catchEndSignals();
    run.result = RunExchange(link, [&](SerialLink &l) {
        started = true;
        if (!onStart()) {
            run.end = DownloadEnd::Cancelled;
            return;
        }
        run.end = DownloadLogger(l, cancel, [&](const LoggerRecord &record) {
            recorder.Record(record);
            if (!onRecord(record) || g_signal)
                cancel = true;
            ++run.records;
            if (showProgress)
                std::fprintf(stderr, "\r%s   ", DownloadProgressText(run.records, elapsed.elapsed()).toUtf8().constData());
        });
    });
    if (showProgress && started)
        std::fputc('\n', stderr);
    if (!run.result.ok())
        recorder.End(endingOf(run.result));
    else if (g_signal)
        recorder.End(RunEnding::Interrupted);
    else if (run.end == DownloadEnd::Cancelled)
        recorder.End(RunEnding::OutputFailed);
    else
        recorder.End(RunEnding::Complete);
    return run;
}

// How a download that has kept what it could ends: the reason on standard
// error and the status.
int downloadStatus(const DownloadRun &run)
{
    if (!run.result.ok())
        return run.records > 0 ? failedKeeping(run.result, QStringLiteral("прочитано записей"), run.records)
                               : failed(run.result);
    // Every download says why it ended: the last address, the hour sequence,
    // erased memory, or an end asked for.
    err(DownloadEndText(g_signal ? DownloadEnd::Cancelled : run.end, run.records));
    return g_signal ? signalStatus() : kOk;
}

// The downloaded records as the measurement protocol workbook, written
// whole after the download, also when it was interrupted or the meter fell
// silent on the way.
int downloadWorkbook(SerialLink &link, const QString &path, ProtocolFile kind, RunRecorder &recorder,
                     ProtocolDetails details)
{
    QString reason;
    if (!CanReplace(path, &reason)) {
        err(WriteFailureText(path, reason));
        return kCannotWrite;
    }
    QList<ProtocolRow> rows;
    const DownloadRun run = runDownload(
        link, recorder, [] { return true; },
        [&rows](const LoggerRecord &record) {
            rows << LoggerProtocolRow(record);
            return true;
        });
    if (run.records > 0) {
        details.meterModel = run.start.meterModel;
        details.meterType = TypeCodeText(static_cast<std::int8_t>(run.start.meterType));
        details.port = run.start.port;
        if (!SaveProtocol(kind, path, rows, details, &reason)) {
            err(WriteFailureText(path, reason));
            return kCannotWrite;
        }
    }
    return downloadStatus(run);
}

int download(SerialLink &link, const QString &outputPath, OutputFormat format, RunRecorder &recorder,
             const ProtocolDetails &details)
{
    if (IsBinary(format))
        return downloadWorkbook(link, WholeFileName(outputPath),
                                format == OutputFormat::Pdf ? ProtocolFile::Pdf : ProtocolFile::Workbook, recorder,
                                details);
    const auto line = [format](const QStringList &cells) {
        return (format == OutputFormat::Csv ? CsvLine(cells) : rowText(cells)).toUtf8();
    };
    OutputFile output;
    if (!(outputPath.isEmpty() ? output.openStandardOutput() : output.openReplacing(outputPath))) {
        err(output.failure());
        return kCannotWrite;
    }
    const DownloadRun run = runDownload(
        link, recorder, [&output, &line] { return output.Write(line(kRecordHeaders)); },
        [&output, &line](const LoggerRecord &record) { return output.Write(line(LoggerRow(record).cells())); });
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

bool readCount(const QCommandLineParser &parser, const QCommandLineOption &option, int low, int high, int &out)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    out = parser.value(option).toInt(&ok);
    return ok && out >= low && out <= high;
}

}  // namespace

int Run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption help({"h", "help"}, "Show help.");
    const QCommandLineOption version({"v", "version"}, "Show the version.");
    const QCommandLineOption port("port", "Serial device.", "DEV");
    const QCommandLineOption at("at", "Time to set.", "YYYY-MM-DD HH:MM");
    const QCommandLineOption interval("interval", "Seconds between readings.", "SECONDS");
    const QCommandLineOption count("count", "Number of readings.", "N");
    const QCommandLineOption output("o", "Output file.", "FILE");
    const QCommandLineOption format("format", "Output format.", "FORMAT");
    const QCommandLineOption verify("verify", "Compare what the server holds with what was sent.");
    const QCommandLineOption archive("archive", "Archive file or server.", "FILE|URL");
    const QCommandLineOption localArchive("local-archive", "Local archive beside a server.", "FILE");
    const QCommandLineOption noArchive("no-archive", "Record nothing.");
    const QCommandLineOption station("station", "Station name.", "NAME");
    const QCommandLineOption keepGoing("keep-going", "Go on across a silent meter or a vanished port.");
    const QCommandLineOption category("category", "Category of work.", "CATEGORY");
    const QCommandLineOption organisation("organisation", "Organisation in the protocol.", "TEXT");
    const QCommandLineOption workplace("workplace", "Workplace in the protocol.", "TEXT");
    const QCommandLineOption operatorName("operator", "Who measured, in the protocol.", "TEXT");
    const QCommandLineOption metabolicClass("metabolic-class", "Metabolic rate class, ISO 7243.", "0..4");
    const QCommandLineOption acclimatised("acclimatised", "The workers are acclimatised.");
    const QCommandLineOption notAcclimatised("not-acclimatised", "The workers are not acclimatised.");
    const QCommandLineOption clothing("clothing", "Clothing, by its code in the norms.", "CODE");
    const QCommandLineOption normsFile("norms", "The lab's own norms file.", "FILE");
    const QCommandLineOption airSpeed("air-speed", "Air speed at the workplace, m/s.", "M/S");
    parser.addOptions({help, version, port, at, interval, count, output, archive, localArchive, noArchive, station, keepGoing,
                       category, organisation, workplace, operatorName, format, verify, metabolicClass, acclimatised,
                       notAcclimatised, clothing, normsFile, airSpeed});
    const PublishingCommandLine publishing;
    parser.addOptions(publishing.options());
#ifdef SIGPIPE
    // A reader that went away is a failed write, told as such, not a
    // silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help))
        return print(QString::fromUtf8(kUsageText));
    if (parser.isSet(version))
        return print(QStringLiteral("velt-cli %1\n").arg(QStringLiteral(VELT_VERSION)));
    const QStringList positional = parser.positionalArguments();
    if ((parser.isSet(archive) || parser.isSet(localArchive)) && parser.isSet(noArchive))
        return usageError(QStringLiteral("--archive and --no-archive exclude each other"));
    ArchiveChoice choice;
    const QString archiveText = parser.value(archive);
    if (IsServerAddress(archiveText)) {
        QString reason;
        choice.server = ParseServerAddress(archiveText, &reason);
        if (!choice.server)
            return usageError(QStringLiteral("--archive: %1").arg(reason));
        choice.localPath = parser.value(localArchive);
    } else {
        // An empty --archive is the default: the station's unit passes its
        // setting on as it is, also when it is empty.
        if (!archiveText.isEmpty() && parser.isSet(localArchive))
            return usageError(QStringLiteral("--local-archive goes with a server archive (--archive postgresql://...)"));
        choice.localPath = archiveText.isEmpty() ? parser.value(localArchive) : archiveText;
    }
    if (choice.localPath.isEmpty())
        choice.localPath = DefaultArchivePath();
    choice.station = parser.value(station);
    ProtocolDetails details;
    details.organisation = parser.value(organisation);
    details.workplace = parser.value(workplace);
    details.operatorName = parser.value(operatorName);
    if (parser.isSet(category)) {
        const std::optional<WorkCategory> named = WorkCategoryFromText(parser.value(category));
        if (!named)
            return usageError(QStringLiteral("--category: expected one of Iа, Iб, IIа, IIб, III, got \"%1\"")
                                  .arg(parser.value(category)));
        details.category = *named;
    }
    if (parser.isSet(station)) {
        if (const QString problem = StationNameProblem(choice.station); !problem.isEmpty())
            return usageError(QStringLiteral("--station: %1").arg(problem));
    }
    AssessmentOptions assessment;
    assessment.asked = parser.isSet(metabolicClass) || parser.isSet(acclimatised) || parser.isSet(notAcclimatised)
                       || parser.isSet(clothing) || parser.isSet(normsFile);
    if (parser.isSet(acclimatised) && parser.isSet(notAcclimatised))
        return usageError(QStringLiteral("--acclimatised and --not-acclimatised exclude each other"));
    if ((parser.isSet(acclimatised) || parser.isSet(notAcclimatised) || parser.isSet(clothing))
        && !parser.isSet(metabolicClass))
        return usageError(QStringLiteral("--acclimatised, --not-acclimatised and --clothing go with --metabolic-class"));
    // The installed norms, with the lab's own file over them; a malformed
    // file is named and the norms before it stay in force.
    assessment.norms = BuiltInNorms();
    const QString normsPath = parser.isSet(normsFile) ? parser.value(normsFile) : UserNormsFile();
    if (parser.isSet(normsFile) || (!normsPath.isEmpty() && QFileInfo::exists(normsPath))) {
        NormsLoad load = LoadNorms(normsPath);
        if (!load.error.isEmpty())
            err(QStringLiteral("Нормы не прочитаны, действуют встроенные: %1").arg(load.error));
        assessment.norms = load.norms;
    }
    if (parser.isSet(metabolicClass)) {
        WbgtConditions conditions;
        bool ok = false;
        conditions.metabolicClass = parser.value(metabolicClass).toInt(&ok);
        if (!ok)
            return usageError(QStringLiteral("--metabolic-class: expected 0 to 4, got \"%1\"").arg(parser.value(metabolicClass)));
        conditions.acclimatised = !parser.isSet(notAcclimatised);
        if (parser.isSet(clothing))
            conditions.clothing = parser.value(clothing);
        if (const QString problem = WbgtConditionsProblem(conditions, assessment.norms); !problem.isEmpty())
            return usageError(problem);
        assessment.request.wbgt = conditions;
    }
    if (parser.isSet(airSpeed)) {
        // The meter does not measure it: the protocol states what was
        // measured beside it, and from 0.6 m/s on the class says so.
        bool ok = false;
        const double speed = QLocale::c().toDouble(parser.value(airSpeed).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
        if (!ok || !std::isfinite(speed) || speed < 0 || speed > 50)
            return usageError(QStringLiteral("--air-speed: expected metres per second from 0 to 50, got \"%1\"")
                                  .arg(parser.value(airSpeed)));
        details.airSpeed = speed;
        assessment.request.airSpeed = speed;
        const QString command = positional.value(0);
        const QString verb = command == QLatin1String("archive") ? positional.value(1) : QString();
        if (command != QLatin1String("download") && verb != QLatin1String("export") && verb != QLatin1String("assess"))
            return usageError(QStringLiteral("--air-speed goes with download, archive export and archive assess"));
    }
    if (!positional.isEmpty() && positional.first() == QLatin1String("archive")) {
        if (parser.isSet(noArchive) || parser.isSet(port) || parser.isSet(at) || parser.isSet(interval)
            || parser.isSet(count) || parser.isSet(keepGoing))
            return usageError(QStringLiteral("archive takes --archive, --station and, with export, -o FILE"));
        return RunArchiveCommand(positional.mid(1), choice, parser.value(output), parser.value(format),
                                 parser.isSet(verify), details, assessment);
    }
    if (assessment.asked && positional.value(0) != QLatin1String("monitor")
        && positional.value(0) != QLatin1String("download"))
        return usageError(QStringLiteral("--metabolic-class, --acclimatised, --not-acclimatised, --clothing and "
                                         "--norms go with monitor, download, archive export and archive assess"));
    details.wbgt = assessment.request.wbgt;
    details.norms = assessment.norms;
    if (positional.size() != 1)
        return usageError(positional.isEmpty() ? QStringLiteral("no command given")
                                               : QStringLiteral("one command at a time"));
    const QString command = positional.first();
    if (parser.isSet(verify))
        return usageError(QStringLiteral("--verify goes with archive sync"));
    static const QStringList commands = {"identify", "read", "memory", "set-clock", "monitor", "download"};
    if (!commands.contains(command))
        return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
    if (parser.isSet(at) && command != QLatin1String("set-clock"))
        return usageError(QStringLiteral("--at goes with set-clock"));
    const bool monitoring = command == QLatin1String("monitor");
    const bool downloading = command == QLatin1String("download");
    if (!monitoring && (parser.isSet(interval) || parser.isSet(count) || parser.isSet(keepGoing)))
        return usageError(QStringLiteral("--interval, --count and --keep-going go with monitor"));
    if (!monitoring && publishing.given(parser))
        return usageError(QStringLiteral("--mqtt, --mqtt-ca, --ha-prefix, --metrics, --on-alarm, --alarm-delay, "
                                         "--alarm-margin and --limit go with monitor"));
    QList<AlarmLimit> limits;
    QString publishingProblem;
    const std::optional<PublishingOptions> publishingOptions = publishing.read(parser, &limits, &publishingProblem);
    if (!publishingOptions)
        return usageError(publishingProblem);
    if (!monitoring && !downloading && parser.isSet(station))
        return usageError(QStringLiteral("--station goes with monitor, download and archive list"));
    if (!monitoring && !downloading && parser.isSet(category))
        return usageError(QStringLiteral("--category goes with monitor, download and archive export"));
    if (!downloading && (parser.isSet(organisation) || parser.isSet(workplace) || parser.isSet(operatorName)))
        return usageError(QStringLiteral("--organisation, --workplace and --operator go with download and archive export"));
    if (!monitoring && !downloading && parser.isSet(output))
        return usageError(QStringLiteral("-o goes with monitor and download"));
    if (!downloading && parser.isSet(format))
        return usageError(QStringLiteral("--format goes with download and archive export"));
    OutputFormat downloadFormat = OutputFormat::Table;
    if (downloading) {
        QString usage;
        const std::optional<OutputFormat> chosen =
            ChooseOutputFormat(parser.value(output), parser.value(format), OutputFormat::Table, &usage);
        if (!chosen)
            return usageError(usage);
        downloadFormat = *chosen;
    }
    int seconds = 3, readings = 0;
    if (!readCount(parser, interval, 3, 600, seconds))
        return usageError(QStringLiteral("--interval: expected 3 to 600 seconds"));
    if (!readCount(parser, count, 1, 1 << 30, readings))
        return usageError(QStringLiteral("--count: expected a positive number"));

    QDateTime moment = QDateTime::currentDateTime();
    if (parser.isSet(at)) {
        moment = QDateTime::fromString(parser.value(at), QStringLiteral("yyyy-MM-dd HH:mm"));
        if (!moment.isValid() || moment.date().year() < 2000 || moment.date().year() > 2255)
            return usageError(QStringLiteral("--at: expected \"YYYY-MM-DD HH:MM\", got \"%1\"").arg(parser.value(at)));
    }

    QtSerialPort serial;
    SerialLink link(serial);
    const PortCandidates candidates = parser.isSet(port) ? FixedCandidates(parser.values(port)) : SystemCandidates();
    QString searchError;
    if (!SearchForMeter(link, candidates, kSearchPasses, &searchError)) {
        err(searchError);
        return kNoReply;
    }
    if (command == QLatin1String("identify"))
        return identify(link);
    if (command == QLatin1String("read"))
        return read(link);
    if (command == QLatin1String("memory"))
        return memory(link);
    if (monitoring || downloading) {
        // The archive is opened only where it records; a failing one is told
        // once and the measurement goes on without it.
        CommandArchive recording(choice, !parser.isSet(noArchive));
        int status = kOk;
        if (monitoring) {
            MonitorPlan plan;
            plan.interval = seconds;
            plan.count = readings;
            plan.outputPath = parser.value(output);
            plan.keepGoing = parser.isSet(keepGoing);
            plan.candidates = candidates;
            plan.category = details.category;
            plan.wbgt = assessment.request.wbgt;
            plan.norms = assessment.norms;
            // The ТНС index is watched against the category's class 2 bound.
            if (const std::optional<AlarmLimit> thc = ThcAlarmLimit(details.category, assessment.norms))
                limits.append(*thc);
            std::unique_ptr<StationPublisher> publisher;
            if (publishingOptions->mqtt || publishingOptions->metrics || !publishingOptions->onAlarm.isEmpty()
                || !limits.isEmpty()) {
                publisher = std::make_unique<StationPublisher>(
                    choice.station.isEmpty() ? QSysInfo::machineHostName() : choice.station, *publishingOptions,
                    [](const QString &text) { err(text); });
                QString problem;
                if (!publisher->Start(&problem)) {
                    err(problem);
                    return kCannotWrite;
                }
                publisher->SetLimits(limits);
                recording.setOnBacklog([p = publisher.get()](qint64 rows) { p->SetBacklog(rows); });
                plan.publisher = publisher.get();
            }
            status = monitor(link, plan, recording.recorder());
            recording.setOnBacklog({});
        } else {
            status = download(link, parser.value(output), downloadFormat, recording.recorder(), details);
        }
        // The rows are safe in the local archive: what the server has not
        // got yet changes nothing in the status.
        recording.Finish(kFinalSendMs);
        return status;
    }
    return setClock(link, moment);
}

}  // namespace velt::cli
