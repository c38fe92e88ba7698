#include "tools/cli/monitor_command.h"

#include "archive/run_recorder.h"
#include "link/exchange.h"
#include "link/live_reading.h"
#include "link/meter_search.h"
#include "link/serial_link.h"
#include "measure/measurement_record.h"
#include "measure/thc_judgement.h"
#include "publish/station_publisher.h"
#include "tools/cli/cli.h"
#include "tools/cli/messages.h"
#include "tools/cli/meter_commands.h"
#include "tools/cli/output_file.h"
#include "tools/cli/stop_signals.h"

#include <QDateTime>

namespace velt::cli {

namespace {

// After the meter's port went away: searches until the meter is back, or a
// signal asks the command to end.
void searchUntilFound(SerialLink &link, const PortCandidates &candidates, RunRecorder &recorder)
{
    QString ignored;
    // The meter found at the start is forgotten, as the program does when
    // its port vanishes.
    link.DeviceFound.store(0);
    link.PortIndex = 0;
    while (!EndSignal() && !SearchForMeter(link, candidates, 1, &ignored))
        WaitUntil(SteadyClock::now() + std::chrono::seconds(1), &recorder);
}

}  // namespace

int Monitor(SerialLink &link, const MonitorPlan &plan, RunRecorder &recorder)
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
        return Failed(result);

    CatchEndSignals();
    // The category goes with the run, so that the fleet's dashboard judges
    // its readings as this command does.
    QString settings = QStringLiteral("interval=%1").arg(plan.interval);
    if (plan.category != WorkCategory::None)
        settings += QStringLiteral("; category=%1").arg(WorkCategoryText(plan.category));
    RunStart runStart = RunStartFor(link, kRunSession, settings);
    runStart.place = plan.place;
    recorder.Begin(runStart);
    // The rows' classes by the rule, with the meter's accuracy where the lab
    // keeps a record of it.
    Decision decision{plan.rule, {}};
    if (plan.instrumentOf)
        if (const std::optional<InstrumentRecord> record = plan.instrumentOf(runStart.meterModel, QDate::currentDate()))
            decision.accuracy = record->accuracy;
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
    const auto withVerdict = [judged, &plan, &norms, &decision, category](QStringList cells,
                                                                         const MeasurementRecord *record) {
        if (judged) {
            if (!record) {
                cells << QString() << QString();
            } else {
                const std::optional<ThcJudgement> judgement = JudgeThc(*record, category, norms, decision);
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
    if ((output.size() == 0 || toStandardOutput) && !output.Write(RowText(headers).toUtf8()))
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
             plan.publisher->Reading(QDateTime::currentDateTime(), record, JudgeThc(record, category, norms, decision))) {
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
        return output.Write(RowText(withVerdict(cells, nullptr)).toUtf8());
    };
    bool missing = false;
    for (qint64 slot = 1; plan.count <= 0 || slot <= plan.count; ++slot) {
        WaitUntil(start + slot * interval, &recorder);
        if (EndSignal())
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
            if (!output.Write(RowText(withVerdict(record.cells(), &record)).toUtf8()))
                return writeFailed();
            publish(record);
            continue;
        }
        if (!plan.keepGoing) {
            recorder.End(EndingOf(result));
            return Failed(result);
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
        while (!EndSignal() && (plan.count <= 0 || slot < plan.count) && start + (slot + 1) * interval <= SteadyClock::now()) {
            ++slot;
            const QDateTime due = wallStart.addSecs(slot * plan.interval);
            if (!gap(TimeText(due.time()), due.toUTC()))
                return writeFailed();
        }
    }
    recorder.End(EndSignal() ? RunEnding::Interrupted : RunEnding::Stopped);
    return output.Commit() ? kOk : writeFailed();
}

}  // namespace velt::cli
