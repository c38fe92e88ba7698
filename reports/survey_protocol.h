#pragma once

#include "reports/protocol_book.h"
#include "reports/survey_document.h"

class QPagedPaintDevice;

namespace velt {

// A survey's protocol written out: a workbook of one sheet, or A4 pages
// with "стр. N из M" at the foot of each and a table's header row again on
// every page it runs onto. Written whole or not at all; error says why not.
bool SaveSurveyProtocol(ProtocolFile kind, const QString &path, const SurveyDocument &document, QString *error);

// The pages painted on a PDF writer or a printer alike; false when the
// device cannot be painted on.
bool PaintSurveyProtocol(QPagedPaintDevice &device, const SurveyDocument &document);
// Each of the two files on its own.
bool WriteSurveyPdf(const QString &path, const SurveyDocument &document, QString *error);
bool WriteSurveyBook(const QString &path, const SurveyDocument &document, QString *error);

// The survey of request from store, judged and written to path. The one
// way velt-cli, the archive window and velt-web make a survey's protocol.
enum class SurveyProtocolResult { Saved, NotFound, NotWritten };
SurveyProtocolResult MakeSurveyProtocol(ArchiveStore &store, const SurveyProtocolRequest &request, ProtocolFile kind,
                                        const QString &path, QString *error);

}  // namespace velt
