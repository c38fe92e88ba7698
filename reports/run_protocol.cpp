#include "reports/run_protocol.h"

#include "archive/archive_store.h"
#include "link/identification.h"
#include "measure/local_time_zone.h"
#include "measure/measurement_record.h"
#include "reports/csv_text.h"

namespace velt {

QList<ProtocolRow> ProtocolRowsOf(const QList<ArchivedRow> &rows)
{
    QList<ProtocolRow> protocol;
    protocol.reserve(rows.size());
    RecordMaker maker;
    LocalClock clock;
    for (const ArchivedRow &row : rows) {
        ProtocolRow &into = protocol.emplaceBack();
        into.gap = row.gap;
        into.time = row.record ? LoggerRecordTime(*row.record) : ShownTime(clock.Local(row.utc));
        if (row.gap)
            into.record.time = row.timeLabel;
        else
            into.record = row.shownRecord(maker);
    }
    return protocol;
}

std::optional<QList<ProtocolRow>> ReadRunProtocol(ArchiveStore &store, const RunSummary &run, QString *problem)
{
    QList<ArchivedRow> rows;
    if (!store.ReadWholeRun(run, &rows, problem))
        return std::nullopt;
    return ProtocolRowsOf(rows);
}

RunProtocolResult SaveRunProtocol(ArchiveStore &store, const RunSummary &run, ProtocolFile kind, const QString &path,
                                  ProtocolDetails details, QString *error)
{
    const std::optional<QList<ProtocolRow>> rows = ReadRunProtocol(store, run, error);
    if (!rows)
        return RunProtocolResult::RunUnreadable;
    details.meterModel = run.meterModel;
    details.meterType = TypeCodeText(static_cast<std::int8_t>(run.meterType));
    details.port = run.port;
    return SaveProtocol(kind, path, *rows, details, error) ? RunProtocolResult::Saved
                                                            : RunProtocolResult::NotWritten;
}

std::optional<QByteArray> RunTableText(ArchiveStore &store, const RunSummary &run, TableFormat format,
                                       QString *problem)
{
    QList<ArchivedRow> rows;
    if (!store.ReadWholeRun(run, &rows, problem))
        return std::nullopt;
    const auto line = [format](const QStringList &cells) { return TableLine(format, cells); };
    QString text = line(kRecordHeaders);
    RecordMaker maker;
    for (const ArchivedRow &row : rows) {
        if (row.gap) {
            QStringList cells(kRecordColumns);
            cells[0] = row.timeLabel;
            text += line(cells);
        } else {
            text += line(row.shownRecord(maker).cells());
        }
    }
    return TableTextStart(format) + text.toUtf8();
}

}  // namespace velt
