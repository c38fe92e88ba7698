#include "reports/run_protocol.h"

#include "archive/archive_store.h"
#include "link/identification.h"
#include "measure/measurement_record.h"
#include "reports/dated_rows.h"

namespace velt {

std::optional<QList<QStringList>> TableOfRun(ArchiveStore &store, const RunSummary &run, bool dated, QString *problem)
{
    QList<ArchivedRow> rows;
    if (!store.ReadWholeRun(run, &rows, problem))
        return std::nullopt;
    QList<QStringList> table{kRecordHeaders};
    table.reserve(rows.size() + 2);
    RecordMaker maker;
    for (const ArchivedRow &row : rows)
        table << row.cells(maker);
    if (dated)
        DateTableAcrossMidnight(table, DaysOfRows(rows));
    return table;
}

RunProtocolResult SaveRunProtocol(ArchiveStore &store, const RunSummary &run, ProtocolFile kind, const QString &path,
                                  ProtocolDetails details, QString *error)
{
    std::optional<QList<QStringList>> table = TableOfRun(store, run, true, error);
    if (!table)
        return RunProtocolResult::RunUnreadable;
    *table << QStringList(kRecordColumns);  // a table's empty last row
    details.meterModel = run.meterModel;
    details.meterType = TypeCodeText(static_cast<std::int8_t>(run.meterType));
    details.port = run.port;
    // A live run's table has times of day only: the run's start gives the day.
    const QDate started = QDate::fromString(run.startedLocal.left(10), Qt::ISODate);
    if (started.isValid())
        details.date = started;
    return SaveProtocolAs(kind, path, *table, details, error) ? RunProtocolResult::Saved
                                                               : RunProtocolResult::NotWritten;
}

}  // namespace velt
