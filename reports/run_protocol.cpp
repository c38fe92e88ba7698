#include "reports/run_protocol.h"

#include "archive/archive_store.h"
#include "link/identification.h"
#include "measure/local_time_zone.h"
#include "measure/measurement_record.h"
#include "reports/csv_text.h"
#include "reports/measurement_protocol.h"
#include "reports/protocol_pdf.h"
#include "reports/run_assessment.h"
#include "reports/summary_sheet.h"
#include "reports/xlsx_book.h"

#include <algorithm>
#include <numeric>

namespace velt {

namespace {

// Rows read and written at a time: a few hundred kilobytes.
constexpr int kPageRows = 2000;

}  // namespace

ProtocolRow ProtocolRowMaker::Make(const ArchivedRow &row) { return Make(ArchivedRow(row)); }

ProtocolRow ProtocolRowMaker::Make(ArchivedRow &&row)
{
    ProtocolRow made;
    made.gap = row.gap;
    // A live reading's time is its UTC stamp in whole seconds at the local
    // clock's offset; a logger record's the meter's own clock.
    if (row.record)
        made.time = LoggerRecordTime(*row.record);
    else if (row.utc.isValid())
        made.time = clock_.Wall(ShownMSecs(row.utc.toMSecsSinceEpoch()));
    if (row.gap)
        made.record.time = std::move(row.timeLabel);
    else
        made.record = std::move(row).shownRecord(records_);
    return made;
}

QList<ProtocolRow> ProtocolRowsOf(const QList<ArchivedRow> &rows)
{
    QList<ProtocolRow> protocol;
    protocol.reserve(rows.size());
    ProtocolRowMaker maker;
    for (const ArchivedRow &row : rows)
        protocol.append(maker.Make(row));
    return protocol;
}

bool ReadRunToShow(ArchiveStore &store, const RunSummary &run, ShownRun *shown, QString *problem)
{
    // Each row made as it is read and put straight into its place, a long
    // run's parts on two threads, each with a maker of its own: no list of
    // the archived rows is held beside the shown ones, and no part's rows
    // are moved again to join them. The lists are sized before the reading
    // for the rows there are, so the two threads write into them, never
    // grow them. Lists that come with an earlier reading's rows are written
    // over where they lie, each row let go on the thread that puts the new
    // one in its place, so the memory it had is at hand for the next: a
    // run shown after another is not let go row by row first.
    const int counted = store.RowsToRead(run);
    shown->seqs.resize(counted);
    shown->rows.resize(counted);
    shown->samples.resize(counted);
    double *const seqs = shown->seqs.data();
    ProtocolRow *const rows = shown->rows.data();
    AssessedSample *const samples = shown->samples.data();
    // Rows past those, of a run still recorded, come in the last part only,
    // in order: they go after.
    ShownRun beyond;
    ProtocolRowMaker makers[2];
    QList<int> kept;
    const bool whole = store.ReadRunRowsInParts(run, counted, [&](int reader, int, ArchivedRow &&row) {
        const qsizetype at = row.seq - 1;  // the reader hands over each row in its place
        ProtocolRow made = makers[reader].Make(std::move(row));
        if (at < counted) {
            seqs[at] = static_cast<double>(at + 1);
            samples[at] = SampleOf(made);
            rows[at] = std::move(made);
            return;
        }
        beyond.seqs.append(static_cast<double>(at + 1));
        beyond.samples.append(SampleOf(made));
        beyond.rows.append(std::move(made));
    }, &kept, problem);
    // The run is the rows up to the first part that is not whole: later
    // parts' rows written into their places are let go with the rest.
    const qsizetype read = std::accumulate(kept.cbegin(), kept.cend(), qsizetype(0));
    const qsizetype inPlace = std::min<qsizetype>(read, counted);
    shown->seqs.resize(inPlace);
    shown->rows.resize(inPlace);
    shown->samples.resize(inPlace);
    const qsizetype after = std::min(read - inPlace, beyond.rows.size());
    shown->seqs.append(beyond.seqs.first(after));
    shown->samples.append(beyond.samples.first(after));
    shown->rows.append(beyond.rows.first(after));
    return whole;
}

std::optional<QList<ProtocolRow>> ReadRunProtocol(ArchiveStore &store, const RunSummary &run, QString *problem)
{
    QList<ArchivedRow> rows;
    if (!store.ReadWholeRun(run, &rows, problem))
        return std::nullopt;
    return ProtocolRowsOf(rows);
}

bool ReadRunProtocolPages(ArchiveStore &store, const RunSummary &run, const ProtocolPage &take, QString *problem)
{
    return store.ReadRunPages(run, kPageRows, [&take](const QList<ArchivedRow> &page) {
        take(ProtocolRowsOf(page));
        return true;
    }, problem);
}

RunProtocolResult SaveRunProtocol(ArchiveStore &store, const RunSummary &run, ProtocolFile kind, const QString &path,
                                  ProtocolDetails details, QString *error)
{
    details.meterModel = run.meterModel;
    details.meterType = TypeCodeText(static_cast<std::int8_t>(run.meterType));
    details.port = run.port;
    // Read twice, a page at a time: first for the summary, the chart and
    // whether the labels carry their dates, then into the table, whose rows
    // go to the file as they come. A run of any length in the memory of a
    // page.
    const bool pdf = kind == ProtocolFile::Pdf;
    ProtocolFrontMaker first(details, run.rows, pdf);
    if (!ReadRunProtocolPages(store, run, [&first](const QList<ProtocolRow> &page) {
            for (const ProtocolRow &row : page)
                first.Add(row);
        }, error))
        return RunProtocolResult::RunUnreadable;
    const int count = first.count();
    // The middle row's label under the chart's axis, looked up by its number.
    const QList<ProtocolRow> middle =
        pdf && count > 0 ? ProtocolRowsOf(store.RowsAfter(run.id, count / 2, 1)) : QList<ProtocolRow>{};
    const ProtocolFront front = first.Finish(middle.isEmpty() ? ProtocolRow{} : middle.first());
    // A run still being recorded has grown since: the table ends where the
    // summary did.
    int written = 0;
    const auto tableRows = [&](const std::function<void(const ProtocolRow &)> &add) {
        return ReadRunProtocolPages(store, run, [&](const QList<ProtocolRow> &page) {
            for (qsizetype i = 0; i < page.size() && written < count; ++i, ++written)
                add(page[i]);
        }, error);
    };
    if (pdf) {
        bool unread = false;
        if (WriteProtocolPdf(path, front, details, tableRows, error, &unread))
            return RunProtocolResult::Saved;
        return unread ? RunProtocolResult::RunUnreadable : RunProtocolResult::NotWritten;
    }
    XlsxBook book;
    if (!book.WriteAsItGoes(path, error))
        return RunProtocolResult::NotWritten;
    ProtocolTable table(book, count, front.dated);
    if (!tableRows([&table](const ProtocolRow &row) { table.Add(row); }))
        return RunProtocolResult::RunUnreadable;
    book.SetSummary(MakeSummarySheet(front.summary, details));
    return book.Save(path, error) ? RunProtocolResult::Saved : RunProtocolResult::NotWritten;
}

RunTableResult WriteRunTable(ArchiveStore &store, const RunSummary &run, TableFormat format, const ByteSink &write,
                             QString *problem)
{
    const auto line = [format](const QStringList &cells) { return TableLine(format, cells); };
    QByteArray start = TableTextStart(format) + line(kRecordHeaders).toUtf8();
    RecordMaker maker;
    bool written = true;
    const bool whole = store.ReadRunPages(run, kPageRows, [&](const QList<ArchivedRow> &page) {
        QString text;
        for (const ArchivedRow &row : page) {
            if (row.gap) {
                QStringList cells(kRecordColumns);
                cells[0] = row.timeLabel;
                text += line(cells);
            } else {
                text += line(row.shownRecord(maker).cells());
            }
        }
        written = write(start + text.toUtf8());
        start.clear();
        return written;
    }, problem);
    if (!written)
        return RunTableResult::NotWritten;
    if (!whole)
        return RunTableResult::RunUnreadable;
    // A run without rows is its header alone.
    if (!start.isEmpty() && !write(start))
        return RunTableResult::NotWritten;
    return RunTableResult::Written;
}

}  // namespace velt
