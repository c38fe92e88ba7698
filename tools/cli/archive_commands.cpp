#include "tools/cli/archive_commands.h"

#include "archive/archive_store.h"
#include "measure/measurement_record.h"
#include "reports/csv_text.h"
#include "link/identification.h"
#include "reports/measurement_protocol.h"
#include "reports/protocol_book.h"
#include "reports/xlsx_book.h"
#include "tools/cli/cli.h"
#include "tools/cli/messages.h"
#include "tools/cli/output_file.h"

#include <QFileInfo>

#include <algorithm>

namespace velt::cli {

namespace {

QString tsvLine(const QStringList &cells) { return cells.join(QLatin1Char('\t')) + QLatin1Char('\n'); }

QString listLine(const RunSummary &run)
{
    const QString meter = run.meterModel.isEmpty() ? QString::number(run.meterType) : run.meterModel;
    return tsvLine({QString::number(run.id), run.kind, run.startedLocal, run.endedLocal, run.host, run.port, meter,
                    QString::number(run.rows), run.ending, run.station});
}

// The run's table as the command that recorded it printed it.
QList<QStringList> tableOf(ArchiveStore &store, qint64 run)
{
    QList<QStringList> table{kRecordHeaders};
    for (const ArchivedRow &row : store.Rows(run))
        table << row.cells();
    return table;
}

int exportRun(ArchiveStore &store, const RunSummary &run, const QString &path, ProtocolDetails details)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    QList<QStringList> table = tableOf(store, run.id);
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("pdf")) {
        table << QStringList(kRecordColumns);  // a table's empty last row
        details.meterModel = run.meterModel;
        details.meterType = TypeCodeText(static_cast<std::int8_t>(run.meterType));
        details.port = run.port;
        QString reason;
        if (!SaveProtocol(path, table, details, &reason)) {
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

// Sends the backlog in the foreground until nothing waits.
int sync(const ArchiveChoice &choice)
{
    QString reason;
    const std::unique_ptr<ArchiveStore> local = ArchiveStore::Open(choice.localPath, &reason);
    if (!local) {
        err(QStringLiteral("Архив %1 не читается: %2").arg(choice.localPath, reason));
        return kArchiveUnreadable;
    }
    const QString destination = choice.server->display();
    const std::unique_ptr<ArchiveStore> server = ArchiveStore::OpenServer(*choice.server, &reason);
    qint64 sent = 0;
    while (server) {
        const ForwardStep step = ForwardBatch(*local, *server, destination, 1000);
        sent += step.rows;
        if (step.done) {
            err(QStringLiteral("Архив: отправлено записей: %1, ждут отправки: 0").arg(sent));
            return kOk;
        }
        if (!step.error.isEmpty()) {
            reason = step.error;
            break;
        }
    }
    err(ServerUnavailableText(destination, reason));
    err(BacklogText(std::max<qint64>(local->Backlog(destination), 0)));
    return kServerUnreachable;
}

}  // namespace

int RunArchiveCommand(const QStringList &arguments, const ArchiveChoice &choice, const QString &outputPath,
                      const ProtocolDetails &details)
{
    const QString verb = arguments.value(0);
    const bool list = verb == QLatin1String("list");
    const bool show = verb == QLatin1String("show");
    const bool exporting = verb == QLatin1String("export");
    const bool syncing = verb == QLatin1String("sync");
    if (!list && !show && !exporting && !syncing)
        return usageError(verb.isEmpty() ? QStringLiteral("archive: list, show, export or sync?")
                                         : QStringLiteral("archive: unknown command \"%1\"").arg(verb));
    if (arguments.size() != (list || syncing ? 1 : 2))
        return usageError(list || syncing ? QStringLiteral("archive %1 takes no run").arg(verb)
                                          : QStringLiteral("archive %1: one run, by its id or \"last\"").arg(verb));
    if (!list && !choice.station.isEmpty())
        return usageError(QStringLiteral("--station goes with archive list"));
    if (!exporting
        && (details.category != WorkCategory::None || !details.organisation.isEmpty() || !details.workplace.isEmpty()
            || !details.operatorName.isEmpty()))
        return usageError(QStringLiteral("--category, --organisation, --workplace and --operator go with archive export"));
    if (syncing) {
        if (!choice.server)
            return usageError(QStringLiteral("archive sync needs --archive postgresql://..."));
        if (!outputPath.isEmpty())
            return usageError(QStringLiteral("-o goes with archive export"));
        return sync(choice);
    }
    if (exporting != !outputPath.isEmpty())
        return usageError(exporting ? QStringLiteral("archive export needs -o FILE.xlsx, .csv or .tsv")
                                    : QStringLiteral("-o goes with archive export"));
    if (exporting) {
        const QString suffix = QFileInfo(outputPath).suffix().toLower();
        if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("pdf") && suffix != QLatin1String("csv")
            && suffix != QLatin1String("tsv"))
            return usageError(QStringLiteral("archive export: FILE ends in .xlsx, .pdf, .csv or .tsv"));
    }
    qint64 id = 0;
    const QString which = arguments.value(1);
    if (!list && which != QLatin1String("last")) {
        bool ok = false;
        id = which.toLongLong(&ok);
        if (!ok || id <= 0)
            return usageError(QStringLiteral("archive %1: \"%2\" is no run id").arg(verb, which));
    }

    const QString archivePath = choice.server ? choice.server->display() : choice.localPath;
    if (!choice.server && !QFileInfo::exists(archivePath)) {
        err(QStringLiteral("Архив %1 не найден").arg(archivePath));
        return kArchiveUnreadable;
    }
    QString reason;
    const std::unique_ptr<ArchiveStore> store =
        choice.server ? ArchiveStore::OpenServer(*choice.server, &reason) : ArchiveStore::Open(archivePath, &reason);
    if (!store) {
        err(QStringLiteral("Архив %1 не читается: %2").arg(archivePath, reason));
        return kArchiveUnreadable;
    }
    if (list) {
        QString text;
        for (const RunSummary &run : store->ListRuns({}, choice.station))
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
    return exportRun(*store, *run, outputPath, details);
}

}  // namespace velt::cli
