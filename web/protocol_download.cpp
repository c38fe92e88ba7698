#include "web/protocol_download.h"

#include "archive/archive_store.h"
#include "reports/run_protocol.h"
#include "web/http_responses.h"
#include "web/station_state.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace velt {

QString ProtocolFileName(const RunSummary &run, const QString &suffix)
{
    // The station and the day the run began, as the user looks for it in the
    // Downloads folder; no character a file name cannot hold.
    QString station = run.station.isEmpty() ? run.host : run.station;
    static const QRegularExpression unfit(QStringLiteral("[/\\\\:*?\"<>|]"));
    station.replace(unfit, QStringLiteral("_"));
    const QString day = run.startedUtc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH-mm"));
    return QStringLiteral("Протокол %1 %2.%3").arg(station, day, suffix);
}

QHttpServerResponse ProtocolDownload(const ServerAddress &address, const Norms &norms, qint64 id, bool pdf)
{
    QString reason;
    const std::unique_ptr<ArchiveStore> store = ArchiveStore::OpenServerForReading(address, &reason);
    const std::optional<RunSummary> run = store ? store->FindRun(id) : std::nullopt;
    if (!store || !store->lastError().isEmpty())
        return PlainTextResponse(ArchiveUnavailableText(address.display(), store ? store->lastError() : reason),
                         HttpStatus::ServiceUnavailable);
    if (!run)
        return PlainTextResponse(QStringLiteral("Нет такого прогона"), HttpStatus::NotFound);
    QTemporaryDir folder;
    const QString suffix = pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx");
    const QString path = folder.filePath(QStringLiteral("protocol.") + suffix);
    ProtocolDetails details;
    details.category = CategoryOfSettings(run->settings);
    details.norms = norms;
    QFile file(path);
    if (!folder.isValid())
        reason = folder.errorString();
    else if (SaveRunProtocol(*store, *run, pdf ? ProtocolFile::Pdf : ProtocolFile::Workbook, path, details, &reason)
                 == RunProtocolResult::Saved
             && file.open(QIODevice::ReadOnly)) {
        QHttpServerResponse response(
            pdf ? QByteArrayLiteral("application/pdf")
                : QByteArrayLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
            file.readAll());
        response.setHeader(QByteArrayLiteral("Content-Disposition"), AttachmentDisposition(ProtocolFileName(*run, suffix),
                                                                                       QStringLiteral("protocol-%1.%2").arg(id).arg(suffix)));
        return response;
    }
    return PlainTextResponse(QStringLiteral("Протокол не составлен: %1").arg(reason.isEmpty() ? file.errorString() : reason),
                     HttpStatus::InternalServerError);
}


}  // namespace velt
