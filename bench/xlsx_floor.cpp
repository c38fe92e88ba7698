#include "bench/xlsx_floor.h"

#include "measure/measurement_record.h"
#include "reports/measurement_protocol.h"
#include "reports/protocol_rows.h"

#include <QElapsedTimer>
#include <QFile>

#include <vector>

#include <xlsxwriter.h>

namespace velt::bench {

QList<QStringList> XlsxTableOf(const QList<ProtocolRow> &rows)
{
    QList<QStringList> table{kRecordHeaders};
    for (const ProtocolRow &row : rows)
        table << row.record.cells();
    return table;
}


double XlsxFloorMs(const QString &path, const QList<QStringList> &table, XlsxFloor floor)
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
    const QByteArray title = kProtocolTitle.toUtf8();
    QElapsedTimer timer;
    timer.start();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // as the program writes its workbooks
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *format = nullptr, *header = nullptr, *headerK = nullptr, *columnK = nullptr;
    if (floor != XlsxFloor::Bare) {
        format = workbook_add_format(book);
        format_set_align(format, LXW_ALIGN_CENTER);
        format_set_border(format, LXW_BORDER_THIN);
    }
    const bool asTable = floor == XlsxFloor::AsTable;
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

}  // namespace velt::bench
