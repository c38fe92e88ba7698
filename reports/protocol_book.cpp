#include "reports/protocol_book.h"

#include "reports/protocol_pdf.h"
#include "reports/run_assessment.h"
#include "reports/summary_sheet.h"
#include "reports/xlsx_book.h"

#include <future>

namespace velt {

void WriteProtocolBook(XlsxBook &book, const QList<ProtocolRow> &rows, const ProtocolDetails &details)
{
    // Made on another thread while the book writes the table (into the file
    // as it goes, where the book was told to): of a long protocol, going
    // over every row for the summary costs a tenth of the book. Begun first,
    // so that it runs beside the table's writing.
    book.SetSummary(std::async(std::launch::async, [rows, details] {
                        return MakeSummarySheet(SummarizeProtocol(rows, details), details);
                    }).share());
    WriteProtocol(book, rows);
}

bool SaveProtocol(ProtocolFile kind, const QString &path, const QList<ProtocolRow> &rows,
                  const ProtocolDetails &details, QString *error)
{
    if (kind == ProtocolFile::Pdf)
        return WriteProtocolPdf(path, rows, details, error);
    XlsxBook book;
    // The table's rows go into the file as they are set.
    if (!book.WriteAsItGoes(path, error))
        return false;
    WriteProtocolBook(book, rows, details);
    return book.Save(path, error);
}

}  // namespace velt
