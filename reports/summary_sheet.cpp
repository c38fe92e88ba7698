/*
 * Builds the protocol book's summary sheet as plain data (column widths, cells and chart
 * descriptions) for a workbook writer to lay down. HeaderLines and VerdictLines give label and
 * value pairs; MakeSummarySheet writes them row by row from row 3 and recognises certain labels so
 * that their values go in as numbers with a number format rather than as text. Between them sit
 * the quantities' count, minimum, mean and maximum, and below everything two charts whose ranges
 * point by absolute address into the protocol's table sheet, so that sheet's layout and
 * kProtocolFirstDataRow must agree with what is written here.
 */
#include "reports/summary_sheet.h"

#include "measure/indices.h"
#include "measure/measurement_record.h"
#include "measure/norms.h"
#include "reports/measurement_protocol.h"
#include "reports/spreadsheet_book.h"

namespace velt {

namespace {

// Column is 0-based in the table, so it is shifted by one for ColumnLetters. With column 1, 120
// rows and a first data row of 3 this gives ='Протокол'!$B$3:$B$122. Rows must be at least 1, or
// the range would end above its start; the only caller runs when summary.rows > 0.
QString columnRange(int column, int rows)
{
    return QStringLiteral("='%1'!$%2$%3:$%2$%4")
        .arg(kProtocolSheetName, ColumnLetters(column + 1))
        .arg(kProtocolFirstDataRow)
        .arg(kProtocolFirstDataRow + rows - 1);
}

// The line's name is the record header at the same column index, and its category axis is always
// column 0 of the table over the same rows.
ChartLine lineOf(int column, int rows)
{
    return {kRecordHeaders[column], columnRange(0, rows), columnRange(column, rows)};
}

QString valueText(double value, const QLocale &locale) { return FormatValue(value, locale); }

}  // namespace

namespace {

// MakeSummarySheet builds this label a second time to recognise its row, so the label must come
// out the same from the same thc; the limit is printed in the C locale with up to 6 significant
// digits.
QString OutOfScopeRowsLabel(const ThcAssessment &thc)
{
    return QStringLiteral("Записей, где ТНС неприменим (W > %1 Вт/м²)")
        .arg(QLocale::c().toString(thc.irradianceLimit, 'g', 6));
}

// The day of the first reading, and of the last when that is another; the
// details' day for a protocol without a reading.
QString measurementDate(const ProtocolSummary &summary, const ProtocolDetails &details)
{
    // Without a valid first day, the details' date stands in, and the last day is compared against
    // whichever was chosen.
    const QDate first = summary.firstDay.isValid() ? summary.firstDay : details.date;
    QString text = first.toString(QStringLiteral("dd.MM.yyyy"));
    // A run within one day shows a single date; one that crosses midnight shows both ends, joined
    // by a dash.
    if (summary.lastDay.isValid() && summary.lastDay != first)
        text += QStringLiteral(" — ") + summary.lastDay.toString(QStringLiteral("dd.MM.yyyy"));
    return text;
}

}  // namespace

QList<QPair<QString, QString>> HeaderLines(const ProtocolSummary &summary, const ProtocolDetails &details)
{
    // Model and type code are joined with a comma only when both are present; a type code alone is
    // written without a leading comma.
    QString meter = details.meterModel;
    if (!details.meterType.isEmpty())
        meter += (meter.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("код типа ") + details.meterType;
    QList<QPair<QString, QString>> lines = {{QStringLiteral("Организация"), details.organisation},
            {QStringLiteral("Рабочее место"), details.workplace},
            {QStringLiteral("Исполнитель"), details.operatorName},
            {QStringLiteral("Прибор"), meter},
            {QStringLiteral("Порт"), details.port},
            {QStringLiteral("Дата измерений"), measurementDate(summary, details)},
            {QStringLiteral("Первая запись"), summary.firstTime},
            {QStringLiteral("Последняя запись"), summary.lastTime},
            {QStringLiteral("Записей"), QString::number(summary.rows)}};
    // The meter's record: what the uncertainty is worked out from, and its
    // verification, said on the first page when it has run out.
    lines.append({QStringLiteral("Средство измерений"),
                  details.instrument ? InstrumentText(*details.instrument) : QStringLiteral("запись о приборе не задана")});
    // Without an instrument record, a default-constructed InstrumentAccuracy is passed, so
    // AccuracyText still yields a line.
    lines.append({QStringLiteral("Погрешность прибора"),
                  AccuracyText(details.instrument ? details.instrument->accuracy : InstrumentAccuracy{})});
    // Verification is judged against the same day the header shows first: the first reading's, or
    // the details' date without one.
    const QDate measured = summary.firstDay.isValid() ? summary.firstDay : details.date;
    // The verification line is added only when VerificationProblem returns a non-empty text.
    if (const QString problem = VerificationProblem(details.instrument, measured); !problem.isEmpty())
        lines.append({QStringLiteral("Поверка"), problem});
    // Stated by the user when known: the meter does not measure it.
    if (details.airSpeed)
        lines.append({QStringLiteral("Скорость движения воздуха, м/с"), QLocale::c().toString(*details.airSpeed, 'g', 4)});
    return lines;
}

// The "0" case for the longest period avoids printing an empty from–to pair; otherwise it shows
// the count and the times it ran between. The verdict text always comes last.
QList<QPair<QString, QString>> VerdictLines(const ProtocolSummary &summary, const QLocale &locale)
{
    if (!summary.thc)
        return {};
    const ThcAssessment &thc = *summary.thc;
    QList<QPair<QString, QString>> lines = {
        {QStringLiteral("Категория работ"), WorkCategoryText(thc.category)},
        {QStringLiteral("Допустимый ТНС-индекс, *C"),
         QStringLiteral("%1 – %2").arg(valueText(thc.range.low, locale), valueText(thc.range.high, locale))},
        {QStringLiteral("Записей выше допустимого"), QString::number(thc.above)},
        {QStringLiteral("Доля выше допустимого"),
         locale.toString(thc.shareAbove() * 100.0, 'f', 1) + QStringLiteral(" %")},
        {QStringLiteral("Наибольший непрерывный период выше, записей"),
         thc.longestAbove == 0 ? QStringLiteral("0")
                               : QStringLiteral("%1 (%2 – %3)")
                                     .arg(thc.longestAbove)
                                     .arg(thc.longestAboveFrom, thc.longestAboveTo)},
        {QStringLiteral("Записей ниже диапазона"), QString::number(thc.below)}};
    // The out-of-scope count appears only when some rows fell outside the index's scope.
    if (thc.outOfScope > 0)
        lines.append({OutOfScopeRowsLabel(thc), QString::number(thc.outOfScope)});
    lines.append({QStringLiteral("Оценка"), thc.verdictText()});
    return lines;
}

// Row 1 holds the title, row 2 stays empty, and then come the header block, a blank row, the
// quantities table, and the verdict and norms blocks when present, each after a blank row; charts
// go two rows below the last of these.
SummarySheet MakeSummarySheet(const ProtocolSummary &summary, const ProtocolDetails &details)
{
    SummarySheet sheet;
    // The first column holds the labels and is widened to fit them; columns 2 to 5 hold values.
    sheet.columnWidths = {{1, 44}, {2, 12}, {3, 12}, {4, 12}, {5, 12}};
    // A cell with no number is written as its text, bold for labels and headings.
    const auto text = [&sheet](int row, int column, const QString &value, bool bold = false) {
        sheet.cells.append({row, column, value, std::nullopt, QString(), bold});
    };
    // A numeric cell carries no text; the format decides how the spreadsheet shows the value.
    const auto number = [&sheet](int row, int column, double value, const QString &format) {
        sheet.cells.append({row, column, QString(), value, format, false});
    };

    text(1, 1, QStringLiteral("СВОДКА ПРОТОКОЛА ИЗМЕРЕНИЙ ПАРАМЕТРОВ МИКРОКЛИМАТА"), true);
    int row = 3;
    for (const auto &[label, value] : HeaderLines(summary, details)) {
        text(row, 1, label, true);
        // Matched by label text: the row count goes in as a number, the same figure HeaderLines
        // printed as text.
        if (label == QStringLiteral("Записей"))
            number(row, 2, summary.rows, QStringLiteral("0"));
        else
            text(row, 2, value);
        ++row;
    }

    ++row;
    const QStringList heads = {QStringLiteral("Величина"), QStringLiteral("Число"), QStringLiteral("Минимум"),
                               QStringLiteral("Среднее"), QStringLiteral("Максимум")};
    for (int c = 0; c < heads.size(); ++c)
        text(row, c + 1, heads[c], true);
    ++row;
    for (const QuantitySummary &quantity : summary.quantities) {
        text(row, 1, quantity.name);
        number(row, 2, quantity.count, QStringLiteral("0"));
        // With no readings of a quantity, only its name and a count of 0 are written; the minimum,
        // mean and maximum cells stay empty.
        if (quantity.count > 0) {
            // The figures of the values as shown; the mean with two decimals.
            number(row, 3, quantity.minimum, QStringLiteral("0.0"));
            number(row, 4, quantity.mean, QStringLiteral("0.00"));
            number(row, 5, quantity.maximum, QStringLiteral("0.0"));
        }
        ++row;
    }

    if (summary.thc) {
        ++row;
        const ThcAssessment &thc = *summary.thc;
        // The C locale fixes the decimal point of the range text; the counts and share below are
        // replaced by real numbers anyway.
        const QList<QPair<QString, QString>> lines = VerdictLines(summary, QLocale::c());
        for (const auto &[label, value] : lines) {
            text(row, 1, label, true);
            // These labels must match VerdictLines' text exactly; a label changed there and not
            // here makes its row fall back to plain text.
            if (label == QStringLiteral("Записей выше допустимого"))
                number(row, 2, thc.above, QStringLiteral("0"));
            else if (label == QStringLiteral("Записей ниже диапазона"))
                number(row, 2, thc.below, QStringLiteral("0"));
            else if (label == OutOfScopeRowsLabel(thc))
                number(row, 2, thc.outOfScope, QStringLiteral("0"));
            else if (label == QStringLiteral("Доля выше допустимого"))
                number(row, 2, thc.shareAbove(), QStringLiteral("0.0%"));
            else
                text(row, 2, value);
            ++row;
        }
    }

    // The norms' assessment pairs are written as text on both sides, under their own bold heading.
    if (!summary.assessment.isEmpty()) {
        ++row;
        text(row++, 1, QStringLiteral("Оценка по нормам"), true);
        for (const auto &[label, value] : summary.assessment) {
            text(row, 1, label, true);
            text(row, 2, value);
            ++row;
        }
    }

    // Without any rows, the charts' ranges would be empty, so none are placed.
    if (summary.rows > 0) {
        // Under the table, one below the other: on screen they are found by
        // scrolling down, and a page printed one wide holds them.
        // A chart is 1.15 x the library's 288 px high: 17 rows of 20 px,
        // and a row's gap before the next.
        constexpr int kChartRows = 18;
        // The first chart draws columns 1 and 2 of the table; the second, kChartRows lower, draws
        // columns 3 to 5.
        const int first = row + 2;
        sheet.charts.append({QStringLiteral("ТНС-индекс и WBGT"), QStringLiteral("*C"),
                             {lineOf(1, summary.rows), lineOf(2, summary.rows)}, first, 1});
        sheet.charts.append({QStringLiteral("RH, tв., tсф."), QStringLiteral("%, *C"),
                             {lineOf(3, summary.rows), lineOf(4, summary.rows), lineOf(5, summary.rows)},
                             first + kChartRows, 1});
    }
    return sheet;
}

}  // namespace velt
