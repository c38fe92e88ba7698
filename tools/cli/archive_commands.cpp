#include "tools/cli/archive_commands.h"

#include "archive/archive_store.h"
#include "measure/measurement_record.h"
#include "reports/csv_text.h"
#include "reports/measurement_protocol.h"
#include "reports/xlsx_book.h"
#include "tools/cli/cli.h"
#include "tools/cli/messages.h"
#include "tools/cli/output_file.h"

#include <QFileInfo>

namespace velt::cli {

namespace {

QString tsvLine(const QStringList &cells) { return cells.join(QLatin1Char('\t')) + QLatin1Char('\n'); }

QString listLine(const RunSummary &run)
{
    const QString meter = run.meterModel.isEmpty() ? QString::number(run.meterType) : run.meterModel;
    return tsvLine({QString::number(run.id), run.kind, run.startedLocal, run.endedLocal, run.host, run.port, meter,
                    QString::number(run.rows), run.ending});
}

// The run's table as the command that recorded it printed it.
QList<QStringList> tableOf(ArchiveStore &store, qint64 run)
{
    QList<QStringList> table{kRecordHeaders};
    for (const ArchivedRow &row : store.Rows(run))
        table << row.cells();
    return table;
}

int exportRun(ArchiveStore &store, const RunSummary &run, const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    QList<QStringList> table = tableOf(store, run.id);
    if (suffix == QLatin1String("xlsx")) {
        table << QStringList(kRecordColumns);  // a table's empty last row
        XlsxBook book;
        WriteProtocol(book, ProtocolFromTable(table));
        QString reason;
        if (!book.Save(path, &reason)) {
            err(WriteFailureText(path, reason));
            return kCannotWrite;
        }
        return kOk;
    }
    QString text;
    for (const QStringList &row : table)
        text += suffix == QLatin1String("csv") ? CsvLine(row) : tsvLine(row);
    OutputFile output;
    if (!output.openReplacing(path) || !output.Write(text.toUtf8()) || !output.Commit()) {
        err(output.failure());
        return kCannotWrite;
    }
    return kOk;
}

}  // namespace

int RunArchiveCommand(const QStringList &arguments, const QString &archivePath, const QString &outputPath)
{
    const QString verb = arguments.value(0);
    const bool list = verb == QLatin1String("list");
    const bool show = verb == QLatin1String("show");
    const bool exporting = verb == QLatin1String("export");
    if (!list && !show && !exporting)
        return usageError(verb.isEmpty() ? QStringLiteral("archive: list, show or export?")
                                         : QStringLiteral("archive: unknown command \"%1\"").arg(verb));
    if (arguments.size() != (list ? 1 : 2))
        return usageError(list ? QStringLiteral("archive list takes no run")
                               : QStringLiteral("archive %1: one run, by its id or \"last\"").arg(verb));
    if (exporting != !outputPath.isEmpty())
        return usageError(exporting ? QStringLiteral("archive export needs -o FILE.xlsx, .csv or .tsv")
                                    : QStringLiteral("-o goes with archive export"));
    if (exporting) {
        const QString suffix = QFileInfo(outputPath).suffix().toLower();
        if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv") && suffix != QLatin1String("tsv"))
            return usageError(QStringLiteral("archive export: FILE ends in .xlsx, .csv or .tsv"));
    }
    qint64 id = 0;
    const QString which = arguments.value(1);
    if (!list && which != QLatin1String("last")) {
        bool ok = false;
        id = which.toLongLong(&ok);
        if (!ok || id <= 0)
            return usageError(QStringLiteral("archive %1: \"%2\" is no run id").arg(verb, which));
    }

    if (!QFileInfo::exists(archivePath)) {
        err(QStringLiteral("Архив %1 не найден").arg(archivePath));
        return kArchiveUnreadable;
    }
    QString reason;
    const std::unique_ptr<ArchiveStore> store = ArchiveStore::Open(archivePath, &reason);
    if (!store) {
        err(QStringLiteral("Архив %1 не читается: %2").arg(archivePath, reason));
        return kArchiveUnreadable;
    }
    if (list) {
        QString text;
        for (const RunSummary &run : store->ListRuns())
            text += listLine(run);
        return print(text);
    }
    const std::optional<RunSummary> run = which == QLatin1String("last") ? store->LastRun() : store->FindRun(id);
    if (!run)
        return usageError(which == QLatin1String("last") ? QStringLiteral("the archive %1 holds no run").arg(archivePath)
                                                         : QStringLiteral("no run %1 in the archive").arg(id));
    if (show) {
        QString text;
        for (const QStringList &row : tableOf(*store, run->id))
            text += tsvLine(row);
        return print(text);
    }
    return exportRun(*store, *run, outputPath);
}

}  // namespace velt::cli
