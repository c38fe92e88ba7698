#include "reports/protocol_book.h"

#include "reports/run_assessment.h"

#include "reports/protocol_pdf.h"
#include "reports/summary_sheet.h"
#include "reports/xlsx_book.h"

#include <future>

namespace velt {

QList<QStringList> RowsOf(const ProtocolData &data)
{
    QList<QStringList> rows;
    const int count = data.columns.isEmpty() ? 0 : static_cast<int>(data.columns[0].size());
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (data.columns[0][i].trimmed().isEmpty())
            continue;
        QStringList row;
        row.reserve(data.columns.size());
        for (const QStringList &column : data.columns)
            row << column.value(i);
        rows << row;
    }
    return rows;
}

void WriteProtocolBook(XlsxBook &book, const ProtocolData &data, const ProtocolDetails &details, const QLocale &locale)
{
    WriteProtocolBook(book, data, RowsOf(data), details, locale);
}

void WriteProtocolBook(XlsxBook &book, const ProtocolData &data, const QList<QStringList> &rows,
                       const ProtocolDetails &details, const QLocale &locale)
{
    WriteProtocol(book, data);
    // Made on another thread while the book writes the table: of a long
    // protocol, reading every row for the summary costs a tenth of the book.
    book.SetSummary(std::async(std::launch::async, [rows, details, locale] {
                        ProtocolSummary summary = SummarizeRows(rows, details.category, locale);
                        AddAssessment(summary, rows, details, locale);
                        return MakeSummarySheet(summary, details);
                    }).share());
}

bool SaveProtocol(const QString &path, const QList<QStringList> &table, const ProtocolDetails &details,
                  QString *error)
{
    const bool pdf = path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    return SaveProtocolAs(pdf ? ProtocolFile::Pdf : ProtocolFile::Workbook, path, table, details, error);
}

bool SaveProtocolAs(ProtocolFile kind, const QString &path, const QList<QStringList> &table,
                    const ProtocolDetails &details, QString *error)
{
    if (kind == ProtocolFile::Pdf)
        return WriteProtocolPdf(path, DataRows(table), details, error);
    XlsxBook book;
    // The summary reads the table's own rows: no second copy of them.
    WriteProtocolBook(book, ProtocolFromTable(table), DataRows(table), details);
    return book.Save(path, error);
}

}  // namespace velt
