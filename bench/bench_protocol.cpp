// The protocol's cost: the workbook with its summary sheet and charts, and
// the PDF protocol, each of 3,000 and of 30,000 rows.
//
//   QT_QPA_PLATFORM=offscreen bench_protocol

#include "measure/measurement_record.h"
#include "reports/protocol_book.h"
#include "reports/protocol_pdf.h"
#include "reports/protocol_summary.h"
#include "reports/xlsx_book.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTime>

#include <cstdio>

namespace {

// A logger table: header, rows of a drifting climate, the empty last row.
QList<QStringList> tableOf(int rows)
{
    QList<QStringList> table{velt::kRecordHeaders};
    for (int i = 0; i < rows; ++i) {
        const auto rh = static_cast<std::uint16_t>(400 + i % 200);
        const auto ta = static_cast<std::uint16_t>(200 + i % 80);
        const auto tg = static_cast<std::uint16_t>(230 + i % 120);
        table << velt::MakeRecord(QTime(8, 0).addSecs(60 * i).toString("H:m"), rh, ta, tg, velt::TgShown::Measured)
                     .cells();
    }
    table << QStringList(velt::kRecordColumns);
    return table;
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    velt::ProtocolDetails details;
    details.organisation = QStringLiteral("ООО «Горячий цех»");
    details.workplace = QStringLiteral("Печь № 2");
    details.operatorName = QStringLiteral("Иванова А. П.");
    details.meterModel = QStringLiteral("ВИКС/24");
    details.meterType = QStringLiteral("24");
    details.category = velt::WorkCategory::IIa;
    for (int rows : {3000, 30000}) {
        const QList<QStringList> table = tableOf(rows);
        QString error;
        const QString book = dir.filePath(QStringLiteral("protocol-%1.xlsx").arg(rows));
        QElapsedTimer timer;
        timer.start();
        if (!velt::SaveProtocol(book, table, details, &error)) {
            std::printf("workbook: %s\n", qPrintable(error));
            return 1;
        }
        const double bookMs = timer.nsecsElapsed() / 1e6;
        const QString pdf = dir.filePath(QStringLiteral("protocol-%1.pdf").arg(rows));
        timer.start();
        if (!velt::SaveProtocol(pdf, table, details, &error)) {
            std::printf("pdf: %s\n", qPrintable(error));
            return 1;
        }
        const double pdfMs = timer.nsecsElapsed() / 1e6;
        std::printf("%6d rows: workbook with summary and charts %7.0f ms (%5.1f MB); PDF %7.0f ms, %d pages (%5.1f MB)%s\n",
                    rows, bookMs, QFileInfo(book).size() / 1e6, pdfMs, velt::ProtocolPageCount(velt::DataRows(table), details),
                    QFileInfo(pdf).size() / 1e6, rows == 3000 ? "; goal for the PDF <= 1000 ms" : "");
    }
    return 0;
}
