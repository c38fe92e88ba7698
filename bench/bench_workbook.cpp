// How long the measurement protocol of a full logger (3000 records) takes
// to lay out and write as an .xlsx file, against libxlsxwriter alone
// writing the cells its sheet has.
//
//   build/release/bench/bench_workbook

#include "bench/xlsx_floor.h"
#include "logger/logger_download.h"
#include "reports/measurement_protocol.h"
#include "reports/xlsx_book.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

// Fills the protocol with kMaxLoggerRecords made-up logger records, one for each k from 1, with
// every field varied by k so that the cells differ; for example, k = 75 gives address 750, RH 475,
// ta 215, tg 235, hour 8 + 75/60 % 16 = 9 and minute 15.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<velt::ProtocolRow> rows;
    for (int k = 1; k <= velt::kMaxLoggerRecords; ++k) {
        velt::LoggerRecord r;
        r.address = static_cast<std::uint16_t>(10 * k);
        r.RH = static_cast<std::uint16_t>(400 + k % 200);
        r.ta = static_cast<std::uint16_t>(200 + k % 30);
        r.tg = static_cast<std::uint16_t>(210 + k % 50);
        r.hour = static_cast<std::uint8_t>(8 + k / 60 % 16);
        r.minute = static_cast<std::uint8_t>(k % 60);
        r.date1 = 17;
        r.date2 = 3;
        r.date3 = 9;
        rows << velt::LoggerProtocolRow(r);
    }

    QTemporaryDir dir;
    // The floor's cells are made once, outside the timed loop, so the library-alone figure leaves
    // out turning rows into text.
    const QList<QStringList> table = velt::bench::XlsxTableOf(rows);
    double best = 1e9, floor = 1e9;
    // Each of the five rounds times a fresh book being laid out and saved, then times the floor,
    // and keeps the smaller of each; the printed ratio is best over floor. A failed save ends the
    // program with 1.
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        velt::XlsxBook book;
        velt::WriteProtocol(book, rows);
        QString error;
        if (!book.Save(dir.filePath("protocol.xlsx"), &error)) {
            std::printf("failed: %s\n", qPrintable(error));
            return 1;
        }
        // The clock is read only after Save returns, so writing the file counts toward the
        // program's time.
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        floor = std::min(floor, velt::bench::XlsxFloorMs(dir.filePath("floor.xlsx"), table, velt::bench::XlsxFloor::AsTable));
    }
    std::printf("workbook of %d logger records: %.0f ms; the library alone writing the cells its sheet has: %.0f ms; "
                "%.2f x (best of 5)\n",
                velt::kMaxLoggerRecords, best, floor, best / floor);
    return 0;
}
