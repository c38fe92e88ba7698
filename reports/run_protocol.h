#pragma once

#include "reports/protocol_book.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velt {

class ArchiveStore;
struct RunSummary;

// An archived run's table as the command that recorded it printed it: the
// header row, then a row each. dated: a live run that went on past
// midnight gives each row its date (for a protocol). Nothing, with problem
// set, when not every row could be read.
std::optional<QList<QStringList>> TableOfRun(ArchiveStore &store, const RunSummary &run, bool dated, QString *problem);

// The protocol of an archived run into path, as a workbook or a PDF: the
// run's meter, port and first day in its header, the rest from details.
// error: why not.
enum class RunProtocolResult { Saved, RunUnreadable, NotWritten };
RunProtocolResult SaveRunProtocol(ArchiveStore &store, const RunSummary &run, ProtocolFile kind, const QString &path,
                     ProtocolDetails details, QString *error);

}  // namespace velt
