#include "reports/run_protocol.h"

#include "archive/archive_store.h"
#include "link/identification.h"
#include "measure/local_time_zone.h"
#include "measure/measurement_record.h"
#include "reports/csv_text.h"

namespace velt {

namespace {

// Rows read and written at a time: a few hundred kilobytes of text.
constexpr int kTablePageRows = 2000;

}  // namespace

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

bool ReadRunProtocolPages(ArchiveStore &store, const RunSummary &run, const ProtocolPage &take, QString *problem)
{
    return store.ReadRunPages(run, kTablePageRows, [&take](const QList<ArchivedRow> &page) {
        take(ProtocolRowsOf(page));
        return true;
    }, problem);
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

RunTableResult WriteRunTable(ArchiveStore &store, const RunSummary &run, TableFormat format, const ByteSink &write,
                             QString *problem)
{
    const auto line = [format](const QStringList &cells) { return TableLine(format, cells); };
    QByteArray start = TableTextStart(format) + line(kRecordHeaders).toUtf8();
    RecordMaker maker;
    bool written = true;
    const bool whole = store.ReadRunPages(run, kTablePageRows, [&](const QList<ArchivedRow> &page) {
        QString text;
        for (const ArchivedRow &row : page) {
            if (row.gap) {
                QStringList cells(kRecordColumns);
                cells[0] = row.timeLabel;
                text += line(cells);
            } else {
                text += line(row.shownRecord(maker).cells());
            }
        }
        written = write(start + text.toUtf8());
        start.clear();
        return written;
    }, problem);
    if (!written)
        return RunTableResult::NotWritten;
    if (!whole)
        return RunTableResult::RunUnreadable;
    // A run without rows is its header alone.
    if (!start.isEmpty() && !write(start))
        return RunTableResult::NotWritten;
    return RunTableResult::Written;
}

}  // namespace velt
