#pragma once

#include "archive/server_address.h"
#include "measure/norms.h"

#include <QHttpServerResponse>

namespace velt {

// A survey judged on a connection to the archive of its own, by norms, with
// the lab's details and instrument records of the service's user, by the
// simple decision rule: its page ("/survey/NAME"), or its protocol, the
// workbook or the PDF, as a download. The reason in plain text when there
// is none.
QHttpServerResponse SurveyPageResponse(const ServerAddress &address, const Norms &norms, const QString &user,
                                       const QString &survey);
QHttpServerResponse SurveyProtocolDownload(const ServerAddress &address, const Norms &norms, const QString &survey,
                                           bool pdf);

}  // namespace velt
