#pragma once

#include "measure/local_time_zone.h"
#include "measure/measurement_record.h"
#include "measure/shift_assessment.h"
#include "reports/csv_text.h"
#include "reports/output_target.h"
#include "reports/protocol_book.h"
#include "reports/protocol_rows.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace velt {

class ArchiveStore;
struct ArchivedRow;
struct RunSummary;

// An archived run's rows as a protocol's: a logger record at the time of
// the meter's own clock, a live reading at its stamp by the workstation's
// clock, in whole seconds as its label shows it.
QList<ProtocolRow> ProtocolRowsOf(const QList<ArchivedRow> &rows);
// The same one row at a time, in the run's order.
class ProtocolRowMaker {
public:
    ProtocolRow Make(const ArchivedRow &row);
    // The same from a row read to be let go.
    ProtocolRow Make(ArchivedRow &&row);

private:
    RecordMaker records_;
    LocalClock clock_;
};

// An archived run read to be shown: each row's number, its row as the
// protocol's and its sample as the assessment weighs it, made as the rows
// are read. False, with problem set, where ReadRunProtocol would find
// damage; shown then holds the rows before it. What shown held before is
// replaced; lists of an earlier reading that nothing else holds are
// written over in place.
struct ShownRun {
    QList<double> seqs;
    QList<ProtocolRow> rows;
    QList<AssessedSample> samples;
};
bool ReadRunToShow(ArchiveStore &store, const RunSummary &run, ShownRun *shown, QString *problem);

// An archived run as a protocol's rows, every one of them. Nothing, with
// problem set, when not every row could be read.
std::optional<QList<ProtocolRow>> ReadRunProtocol(ArchiveStore &store, const RunSummary &run, QString *problem);

// The same rows a page at a time, each page let go before the next is
// read: a run of any length in the memory of one page. False, with problem
// set, where ReadRunProtocol would find damage.
using ProtocolPage = std::function<void(const QList<ProtocolRow> &page)>;
bool ReadRunProtocolPages(ArchiveStore &store, const RunSummary &run, const ProtocolPage &take, QString *problem);

// The protocol of an archived run into path, as a workbook or a PDF: the
// run's meter and port in its header, the rest from details. This is the
// one way an archived run becomes a protocol: velt-cli, the archive window
// and velt-web all make theirs here. error: why not.
enum class RunProtocolResult { Saved, RunUnreadable, NotWritten };
RunProtocolResult SaveRunProtocol(ArchiveStore &store, const RunSummary &run, ProtocolFile kind, const QString &path,
                                  ProtocolDetails details, QString *error);

// An archived run's table as the command that recorded it printed it: the
// header, then a line each, as tab-separated text or CSV, handed to write a
// page of rows at a time, so that a run of any length takes the memory of
// one page. RunUnreadable, with problem set, when not every row could be
// read (the pages before the damage were written); NotWritten when write
// said it could not.
enum class RunTableResult { Written, RunUnreadable, NotWritten };
RunTableResult WriteRunTable(ArchiveStore &store, const RunSummary &run, TableFormat format, const ByteSink &write,
                             QString *problem);

}  // namespace velt
