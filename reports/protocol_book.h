#pragma once

#include "reports/measurement_protocol.h"
#include "reports/protocol_summary.h"

namespace velt {

class XlsxBook;

// The protocol workbook: the table sheet exactly as it has always been, and
// after it the summary sheet "Сводка" with its charts.
void WriteProtocolBook(XlsxBook &book, const QList<ProtocolRow> &rows, const ProtocolDetails &details);

enum class ProtocolFile { Workbook, Pdf };

// The protocol of rows into path, written whole or not at all: the
// workbook, or A4 pages. The one way the window, the archive window,
// velt-cli and velt-web write a protocol.
bool SaveProtocol(ProtocolFile kind, const QString &path, const QList<ProtocolRow> &rows,
                  const ProtocolDetails &details, QString *error);

}  // namespace velt
