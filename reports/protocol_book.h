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

}  // namespace velt
