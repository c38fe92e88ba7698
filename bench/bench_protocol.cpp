// The protocol's cost: the workbook with its summary sheet and charts, and
// the PDF protocol, each of 3,000 and of 30,000 rows, against its floor:
// libxlsxwriter alone writing the sheet's cells, and Qt's PDF writer alone
// writing the table's pages.
//
//   QT_QPA_PLATFORM=offscreen bench_protocol [passes]

#include "bench/pdf_floor.h"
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

#include <xlsxwriter.h>

namespace {

// A logger's rows of a drifting climate, a minute apart.
QList<velt::ProtocolRow> rowsOf(int count)
{
    QList<velt::ProtocolRow> rows;
    for (int i = 0; i < count; ++i) {
        const auto rh = static_cast<std::uint16_t>(400 + i % 200);
        const auto ta = static_cast<std::uint16_t>(200 + i % 80);
        const auto tg = static_cast<std::uint16_t>(230 + i % 120);
        // Labelled as the logger's records are, "H:M D.M.YY".
        const QDateTime at = QDateTime(QDate(2017, 3, 9), QTime(8, 0)).addSecs(60LL * i);
        rows << velt::ProtocolRow{at, velt::MakeRecord(at.toString("H:m d.M.yy"), rh, ta, tg, velt::TgShown::Raised),
                                  false};
    }
    return rows;
}

// The same as the table shows them: the header and a row each.
QList<QStringList> tableOf(const QList<velt::ProtocolRow> &rows)
{
    QList<QStringList> table{velt::kRecordHeaders};
    for (const velt::ProtocolRow &row : rows)
        table << row.record.cells();
    return table;
}

// How much of the protocol's table the floor writes.
enum class Floor {
    Bare,   // the values and times alone, without a format
    Ruled,  // the same, every cell centred and ruled
    // The cells the protocol's sheet has: the title, the filled header,
    // the values and times centred and ruled, and column K ruled beside
    // every row without a value of its own.
    AsTable,
};

// The floor: libxlsxwriter alone writing the same table's cells in row
// order, the values as numbers read beforehand and the times as text, in
// the mode that writes each row out as it is finished. Milliseconds.
double libraryFloorMs(const QString &path, const QList<QStringList> &table, Floor floor)
{
    struct Cell {
        bool number;
        double value;
        QByteArray text;
    };
    std::vector<std::vector<Cell>> cells;
    for (const QStringList &row : table) {
        std::vector<Cell> &out = cells.emplace_back();
        for (const QString &text : row) {
            bool ok = false;
            const double value = text.toDouble(&ok);
            out.push_back({ok, value, ok ? QByteArray() : text.toUtf8()});
        }
    }
    const QByteArray title = velt::kProtocolTitle.toUtf8();
    QElapsedTimer timer;
    timer.start();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // as the program writes its workbooks
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *format = nullptr, *header = nullptr, *headerK = nullptr, *columnK = nullptr;
    if (floor != Floor::Bare) {
        format = workbook_add_format(book);
        format_set_align(format, LXW_ALIGN_CENTER);
        format_set_border(format, LXW_BORDER_THIN);
    }
    const bool asTable = floor == Floor::AsTable;
    if (asTable) {
        header = workbook_add_format(book);
        format_set_align(header, LXW_ALIGN_CENTER);
        format_set_border(header, LXW_BORDER_THIN);
        format_set_pattern(header, LXW_PATTERN_SOLID);
        format_set_bg_color(header, 0xFFFF00);
        headerK = workbook_add_format(book);
        format_set_border(headerK, LXW_BORDER_THIN);
        format_set_pattern(headerK, LXW_PATTERN_SOLID);
        format_set_bg_color(headerK, 0xFFFF00);
        columnK = workbook_add_format(book);
        format_set_border(columnK, LXW_BORDER_THIN);
        lxw_format *centred = workbook_add_format(book);
        format_set_align(centred, LXW_ALIGN_CENTER);
        worksheet_write_string(sheet, 0, 4, title.constData(), centred);
    }
    for (size_t r = 0; r < cells.size(); ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        lxw_format *cellFormat = asTable && r == 0 ? header : format;
        for (size_t c = 0; c < cells[r].size(); ++c) {
            const Cell &cell = cells[r][c];
            if (cell.number)
                worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c), cell.value, cellFormat);
            else if (!cell.text.isEmpty())
                worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), cell.text.constData(), cellFormat);
        }
        if (asTable)
            worksheet_write_blank(sheet, row, 10, r == 0 ? headerK : columnK);
    }
    workbook_close(book);
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char **argv)
{
    velt::PinLocalTimeZone();  // as the programs do
    QGuiApplication app(argc, argv);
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
    const auto median = [](std::vector<double> samples) {
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    };
    for (int rows : {3000, 30000}) {
        const QList<velt::ProtocolRow> protocol = rowsOf(rows);
        const QList<QStringList> table = tableOf(protocol);
        QString error;
        const QString book = dir.filePath(QStringLiteral("protocol-%1.xlsx").arg(rows));
        const QString pdf = dir.filePath(QStringLiteral("protocol-%1.pdf").arg(rows));
        const velt::bench::PdfTableFloor pdfFloor(velt::bench::PdfTableOf(protocol));
        std::vector<double> books, floors, ruledFloors, tableFloors, pdfs, pdfFloors;
        for (int pass = 0; pass < passes; ++pass) {
            QElapsedTimer timer;
            timer.start();
            if (!velt::SaveProtocol(velt::ProtocolFile::Workbook, book, protocol, details, &error)) {
                std::printf("workbook: %s\n", qPrintable(error));
                return 1;
            }
            books.push_back(timer.nsecsElapsed() / 1e6);
            floors.push_back(libraryFloorMs(dir.filePath(QStringLiteral("floor-%1.xlsx").arg(rows)), table, Floor::Bare));
            ruledFloors.push_back(
                libraryFloorMs(dir.filePath(QStringLiteral("ruled-%1.xlsx").arg(rows)), table, Floor::Ruled));
            tableFloors.push_back(
                libraryFloorMs(dir.filePath(QStringLiteral("table-%1.xlsx").arg(rows)), table, Floor::AsTable));
            timer.start();
            if (!velt::SaveProtocol(velt::ProtocolFile::Pdf, pdf, protocol, details, &error)) {
                std::printf("pdf: %s\n", qPrintable(error));
                return 1;
            }
            pdfs.push_back(timer.nsecsElapsed() / 1e6);
            pdfFloors.push_back(pdfFloor.WriteMs(dir.filePath(QStringLiteral("floor-%1.pdf").arg(rows))));
            if (pdfFloors.back() < 0) {
                std::printf("the PDF's floor could not be written\n");
                return 1;
            }
        }
        const double bookMs = median(books), floorMs = median(floors), pdfMs = median(pdfs);
        std::printf("%6d rows: workbook with summary and charts %7.0f ms (%5.1f MB); PDF %7.0f ms, %d pages (%5.1f MB)%s\n",
                    rows, bookMs, QFileInfo(book).size() / 1e6, pdfMs, velt::ProtocolPageCount(protocol, details),
                    QFileInfo(pdf).size() / 1e6, rows == 30000 ? "; goal for the PDF <= 600 ms" : "");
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
        std::printf("        Qt's PDF writer alone writing the table's %d pages, their texts laid out beforehand: %.0f ms; "
                    "the PDF %.2f x\n",
                    pdfFloor.pages(), pdfFloorMs, pdfMs / pdfFloorMs);
    }
    std::printf("(medians of %d passes)\n", passes);
    return 0;
}
