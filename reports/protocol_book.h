#pragma once

#include "reports/measurement_protocol.h"
#include "reports/protocol_summary.h"

#include <QLocale>

namespace velt {

class XlsxBook;

// The table's rows as the protocol sheet holds them, one per row that has a
// time label.
QList<QStringList> RowsOf(const ProtocolData &data);

// The protocol workbook: the table sheet exactly as it has always been, and
// after it the summary sheet "Сводка" with its charts.
void WriteProtocolBook(XlsxBook &book, const ProtocolData &data, const ProtocolDetails &details,
                       const QLocale &locale = QLocale::system());
// The same with the table's rows as the summary reads them (RowsOf(data)).
void WriteProtocolBook(XlsxBook &book, const ProtocolData &data, const QList<QStringList> &rows,
                       const ProtocolDetails &details, const QLocale &locale = QLocale::system());

enum class ProtocolFile { Workbook, Pdf };

// The protocol into path, written whole or not at all: A4 pages for a name
// ending in .pdf, else the workbook. table: the header
// row, the rows, and the table's empty last row, as the windows hold it.
bool SaveProtocol(const QString &path, const QList<QStringList> &table, const ProtocolDetails &details,
                  QString *error);
// The same in the kind given, whatever path is called (a pipe, say).
bool SaveProtocolAs(ProtocolFile kind, const QString &path, const QList<QStringList> &table,
                    const ProtocolDetails &details, QString *error);

}  // namespace velt
