// The protocol's cost: the workbook with its summary sheet and charts, and
// the PDF protocol, each of 3,000 and of 30,000 rows, against its floor:
// libxlsxwriter alone writing the sheet's cells, and Qt's PDF writer alone
// writing the table's pages.
//
//   QT_QPA_PLATFORM=offscreen bench_protocol [passes]

#include "bench/pdf_floor.h"
#include "bench/xlsx_floor.h"
#include "measure/local_time_zone.h"
#include "measure/measurement_record.h"
#include "reports/measurement_protocol.h"
#include "reports/protocol_book.h"
#include "reports/protocol_pdf.h"
#include "reports/protocol_summary.h"
#include "reports/xlsx_book.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <vector>


namespace {

// A logger's rows of a drifting climate, a minute apart.
QList<velt::ProtocolRow> rowsOf(int count)
{
    // Each reading drifts on its own period: rh over 200 rows (400 to 599), ta over 80 (200 to
    // 279), tg over 120 (230 to 349), so the three seldom repeat together; row 250 gives 450, 210
    // and 240.
    QList<velt::ProtocolRow> rows;
    for (int i = 0; i < count; ++i) {
        const auto rh = static_cast<std::uint16_t>(400 + i % 200);
        const auto ta = static_cast<std::uint16_t>(200 + i % 80);
        const auto tg = static_cast<std::uint16_t>(230 + i % 120);
        // Labelled as the logger's records are, "H:M D.M.YY".
        const QDateTime at = QDateTime(QDate(2017, 3, 9), QTime(8, 0)).addSecs(60LL * i);
        // Qt's single-letter fields drop leading zeros: row 0 is labelled "8:0 9.3.17", row 61
        // (9:01) "9:1 9.3.17".
        rows << velt::ProtocolRow{at, velt::MakeRecord(at.toString("H:m d.M.yy"), rh, ta, tg, velt::TgShown::Raised),
                                  false};
    }
    return rows;
}

}  // namespace

int main(int argc, char **argv)
{
    velt::PinLocalTimeZone();  // as the programs do
    QGuiApplication app(argc, argv);
    // Every workbook, PDF and floor file is written here; the folder and its files go away when
    // main returns.
    QTemporaryDir dir;
    velt::ProtocolDetails details;
    details.organisation = QStringLiteral("ООО «Горячий цех»");
    details.workplace = QStringLiteral("Печь № 2");
    details.operatorName = QStringLiteral("Иванова А. П.");
    details.meterModel = QStringLiteral("ВИКС/24");
    details.meterType = QStringLiteral("24");
    details.category = velt::WorkCategory::IIa;
    // Each figure is the median of the passes, the three made in turn, so
    // that a busy moment of the machine falls on all of them alike.
    const int passes = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    // The element at size/2 of the sorted samples: the middle one of 3 passes, and with 4 the
    // upper of the two middle ones, with no averaging.
    const auto median = [](std::vector<double> samples) {
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    };
    for (int rows : {3000, 30000}) {
        const QList<velt::ProtocolRow> protocol = rowsOf(rows);
        // The cell table and the PDF floor's laid-out pages are made once per length, outside the
        // passes, so the floors time only the libraries writing.
        const QList<QStringList> table = velt::bench::XlsxTableOf(protocol);
        QString error;
        const QString book = dir.filePath(QStringLiteral("protocol-%1.xlsx").arg(rows));
        const QString pdf = dir.filePath(QStringLiteral("protocol-%1.pdf").arg(rows));
        const velt::bench::PdfTableFloor pdfFloor(velt::bench::PdfTableOf(protocol));
        std::vector<double> books, floors, ruledFloors, tableFloors, pdfs, pdfFloors;
        // One pass times, in this order, the workbook, its three floors, the PDF and the PDF's
        // floor; each pass overwrites the files of the one before.
        for (int pass = 0; pass < passes; ++pass) {
            QElapsedTimer timer;
            timer.start();
            // A failed save ends the run with status 1 and prints no figures for any length.
            if (!velt::SaveProtocol(velt::ProtocolFile::Workbook, book, protocol, details, &error)) {
                std::printf("workbook: %s\n", qPrintable(error));
                return 1;
            }
            books.push_back(timer.nsecsElapsed() / 1e6);
            // The three floors differ only in how much of the sheet's look the library is asked
            // for, Bare being the least; the Bare one is the figure the workbook is set against
            // first.
            floors.push_back(velt::bench::XlsxFloorMs(dir.filePath(QStringLiteral("floor-%1.xlsx").arg(rows)), table, velt::bench::XlsxFloor::Bare));
            ruledFloors.push_back(
                velt::bench::XlsxFloorMs(dir.filePath(QStringLiteral("ruled-%1.xlsx").arg(rows)), table, velt::bench::XlsxFloor::Ruled));
            tableFloors.push_back(
                velt::bench::XlsxFloorMs(dir.filePath(QStringLiteral("table-%1.xlsx").arg(rows)), table, velt::bench::XlsxFloor::AsTable));
            timer.start();
            if (!velt::SaveProtocol(velt::ProtocolFile::Pdf, pdf, protocol, details, &error)) {
                std::printf("pdf: %s\n", qPrintable(error));
                return 1;
            }
            pdfs.push_back(timer.nsecsElapsed() / 1e6);
            pdfFloors.push_back(pdfFloor.WriteMs(dir.filePath(QStringLiteral("floor-%1.pdf").arg(rows))));
            // A negative time is how the floor reports that its PDF could not be written.
            if (pdfFloors.back() < 0) {
                std::printf("the PDF's floor could not be written\n");
                return 1;
            }
        }
        const double bookMs = median(books), floorMs = median(floors), pdfMs = median(pdfs);
        // The sizes are those of the last pass's files, and the page count comes from the
        // protocol's own count, not from the file written.
        std::printf("%6d rows: workbook with summary and charts %7.0f ms (%5.1f MB); PDF %7.0f ms, %d pages (%5.1f MB)%s\n",
                    rows, bookMs, QFileInfo(book).size() / 1e6, pdfMs, velt::ProtocolPageCount(protocol, details),
                    QFileInfo(pdf).size() / 1e6, rows == 30000 ? "; goal for the PDF <= 600 ms" : "");
        // The floor that writes the same cells the protocol's sheet has; the 1.15 x goal is set
        // against this one.
        const double tableMs = median(tableFloors);
        std::printf("        the library alone writing the table's values and times in row order: %.0f ms; the "
                    "workbook %.2f x\n",
                    floorMs, bookMs / floorMs);
        std::printf("        the same, every cell centred and ruled: %.0f ms, %.2f x that\n", median(ruledFloors),
                    median(ruledFloors) / floorMs);
        std::printf("        the library alone writing the cells the protocol's sheet has (the title, the filled "
                    "header, column K ruled beside every row): %.0f ms; the workbook %.2f x (goal <= 1.15 x)\n",
                    tableMs, bookMs / tableMs);
        const double pdfFloorMs = median(pdfFloors);
        // The PDF is compared with the median of the floor's passes, taken the same way as its
        // own.
        std::printf("        Qt's PDF writer alone writing the table's %d pages, their texts laid out beforehand: %.0f ms; "
                    "the PDF %.2f x\n",
                    pdfFloor.pages(), pdfFloorMs, pdfMs / pdfFloorMs);
    }
    std::printf("(medians of %d passes)\n", passes);
    return 0;
}
