#pragma once

#include "reports/protocol_summary.h"

#include <QList>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;

namespace velt {

// The protocol on A4 pages: the title, the header block, the verdict for
// the category and the shift's assessment on page one, the ТНС and WBGT
// chart drawn as lines, then the table over
// as many pages as it needs with its header row on each, and "стр. N из M"
// at the foot of every page. Paints on a PDF writer or a printer alike;
// false when the device cannot be painted on.
bool PaintProtocol(QPagedPaintDevice &device, const QList<ProtocolRow> &rows, const ProtocolDetails &details);

// The protocol as a PDF file, written whole or not at all. Needs a
// QGuiApplication (fonts).
bool WriteProtocolPdf(const QString &path, const QList<ProtocolRow> &rows, const ProtocolDetails &details,
                      QString *error);

// How many pages the protocol of these rows takes.
int ProtocolPageCount(const QList<ProtocolRow> &rows, const ProtocolDetails &details);

}  // namespace velt
