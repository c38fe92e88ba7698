/*
 * Runs the meter's commands that each need one exchange, and the helpers that describe a run for
 * the archive. Each command wraps its meter calls in RunExchange and turns a failed result into
 * kNoReply through Failed. Each prints its table through print, so a failed write becomes that
 * command's status. RunStartFor and EndingOf describe how a run starts and ends for the archive.
 */
#include "tools/cli/meter_commands.h"

#include "link/identification.h"
#include "link/live_reading.h"
#include "link/serial_link.h"
#include "logger/device_clock.h"
#include "logger/memory_cells.h"
#include "measure/measurement_record.h"
#include "archive/run_recorder.h"
#include "tools/cli/cli.h"
#include "tools/cli/messages.h"

namespace velt::cli {

int Failed(const ExchangeResult &result)
{
    err(result.statusText);
    return kNoReply;
}

int FailedKeeping(const ExchangeResult &result, const QString &what, int kept)
{
    // Only a silent meter or a lost port counts as a half-way stop worth telling with a count; any
    // other kind of failure is told plainly by Failed.
    if (result.kind != ExchangeResult::Kind::Silent && result.kind != ExchangeResult::Kind::PortLost)
        return Failed(result);
    err(QStringLiteral("%1; %2: %3").arg(result.statusText, what).arg(kept));
    return kNoReply;
}

QString RowText(const QStringList &cells) { return cells.join('\t') + '\n'; }

int Identify(SerialLink &link)
{
    Identification id;
    const ExchangeResult result =
        RunExchange(link, [&id](SerialLink &l) { id = IdentifyMeter(l); }, false);
    if (!result.ok())
        return Failed(result);
    const IdentificationView view = ViewOf(id);
    QString text = QStringLiteral("port\t%1\ntype\t%2\n").arg(link.PortName, TypeCodeText(id.DeviceType));
    if (id.DeviceSubType)
        text += QStringLiteral("subtype\t%1\n").arg(view.typeText);
    text += QStringLiteral("model\t%1\n").arg(view.modelText.value_or(QString()));
    return print(text);
}

int Read(SerialLink &link)
{
    ReadingWords words;
    const ExchangeResult result = RunExchange(link, [&words](SerialLink &l) { words = ReadMeasurement(l); });
    if (!result.ok())
        return Failed(result);
    const MeasurementRecord record = MakeRecord(TimeText(), words.RH, words.ta, words.tg, TgShown::Measured);
    return print(RowText(kRecordHeaders) + RowText(record.cells()));
}

int Memory(SerialLink &link)
{
    // The meter's type decides which columns it leaves blank, as in the
    // program, which always knows the type before it reads the cells.
    Identification id;
    ExchangeResult result = RunExchange(link, [&id](SerialLink &l) { id = IdentifyMeter(l); }, false);
    if (!result.ok())
        return Failed(result);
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
    // The command fails outright only while cellsRead is still 0; otherwise the partial table is
    // printed first, and then the failure is told with the count kept.
    if (!result.ok() && cellsRead == 0)
        return Failed(result);
    const int printed = print(ClipboardText(table));
    // When the exchange failed, its kNoReply is returned instead of print's status, even if the
    // print succeeded.
    if (!result.ok())
        return FailedKeeping(result, QStringLiteral("прочитано ячеек"), cellsRead);
    return printed;
}

int SetClock(SerialLink &link, const ClockFields &fields)
{
    const ExchangeResult result = RunExchange(link, [&fields](SerialLink &l) { SetMeterClock(l, fields); });
    if (!result.ok())
        return Failed(result);
    return print(kTextClockDone + '\n');
}

RunStart RunStartFor(SerialLink &link, const QString &kind, const QString &settings)
{
    RunStart start;
    start.kind = kind;
    start.port = link.PortName;
    start.settings = settings;
    Identification id;
    // A failed identification leaves the meter's type, subtype and model at RunStart's defaults,
    // and the run still starts.
    if (RunExchange(link, [&id](SerialLink &l) { id = IdentifyMeter(l); }, false).ok()) {
        const IdentificationView view = ViewOf(id);
        start.meterType = id.DeviceType;
        if (id.DeviceSubType)
            start.meterSubType = *id.DeviceSubType;
        start.meterModel = view.modelText.value_or(QString());
    }
    return start;
}

QString EndingOf(const ExchangeResult &result)
{
    // A PortLost kind, or any result whose port is gone, is recorded as PortLost; every other
    // failure is recorded as Silent.
    return result.kind == ExchangeResult::Kind::PortLost || result.portGone() ? RunEnding::PortLost : RunEnding::Silent;
}

}  // namespace velt::cli
