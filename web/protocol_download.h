#pragma once

#include "archive/archive_types.h"
#include "archive/server_address.h"
#include "measure/norms.h"

#include <QHttpServerResponse>

namespace velt {

// "Протокол цех-2 2026-12-14 09-30.xlsx": the station and when the run began.
QString ProtocolFileName(const RunSummary &run, const QString &suffix);

// A run's protocol as velt-cli writes it, the workbook or the PDF, as a
// download: made on a connection to the archive of its own, judged by
// norms. The reason in plain text when there is none.
QHttpServerResponse ProtocolDownload(const ServerAddress &address, const Norms &norms, qint64 id, bool pdf);

}  // namespace velt
