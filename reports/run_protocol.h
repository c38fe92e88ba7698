#pragma once

#include "reports/csv_text.h"
#include "reports/protocol_book.h"
#include "reports/protocol_rows.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace velt {

class ArchiveStore;
struct ArchivedRow;
struct RunSummary;

// An archived run's rows as a protocol's: a logger record at the time of
// the meter's own clock, a live reading at its stamp by the workstation's
// clock, in whole seconds as its label shows it.
QList<ProtocolRow> ProtocolRowsOf(const QList<ArchivedRow> &rows);

// An archived run as a protocol's rows, every one of them. Nothing, with
// problem set, when not every row could be read.
std::optional<QList<ProtocolRow>> ReadRunProtocol(ArchiveStore &store, const RunSummary &run, QString *problem);

// The protocol of an archived run into path, as a workbook or a PDF: the
// run's meter and port in its header, the rest from details. This is the
// one way an archived run becomes a protocol: velt-cli, the archive window
// and velt-web all make theirs here. error: why not.
enum class RunProtocolResult { Saved, RunUnreadable, NotWritten };
RunProtocolResult SaveRunProtocol(ArchiveStore &store, const RunSummary &run, ProtocolFile kind, const QString &path,
                                  ProtocolDetails details, QString *error);

// An archived run's table as the command that recorded it printed it: the
// header, then a line each, as tab-separated text or CSV. Nothing, with
// problem set, when not every row could be read.
std::optional<QByteArray> RunTableText(ArchiveStore &store, const RunSummary &run, TableFormat format,
                                       QString *problem);

}  // namespace velt
