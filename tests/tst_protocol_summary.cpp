// The protocol's summary: the category's permissible ТНС range and the
// verdict at its bounds, the figures of a small table of known rows, and
// the workbook's summary sheet with its native charts beside an unchanged
// table sheet.

#include "measure/measurement_record.h"
#include "measure/work_category.h"
#include "reports/protocol_book.h"
#include "reports/gathered_glyphs.h"
#include "reports/laid_out_texts.h"
#include "reports/protocol_pdf.h"
#include "reports/protocol_summary.h"
#include "reports/summary_sheet.h"
#include "reports/xlsx_book.h"
#include "archive/archive_store.h"
#include "link/identification.h"
#include "reports/run_protocol.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/archive_rows.h"
#include "tests/support/protocol_fixture.h"
#include "tests/support/xlsx_reader.h"

#include <QBuffer>
#include <QMap>
#include <QPdfWriter>
#include <QTextLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>
#include <QTest>

#include <cmath>
#include <cstring>

using velt::ThcVerdict;
using velt::WorkCategory;

// Exercises the protocol code through Qt Test. It checks the ТНС verdict against each work
// category's permissible range and the figures SummarizeRows draws from hand-built rows. It checks
// the workbook's summary sheet and charts, the PDF and printer pages, and an archived run rendered
// a page at a time against the same run held whole. It also checks how a long chart is thinned and
// how cached word layouts compare with whole-text layouts. The expected values all follow from the
// row texts written here, so each can be traced by hand. The two metatype declarations let
// WorkCategory and ThcVerdict serve as QTest data columns.
Q_DECLARE_METATYPE(velt::WorkCategory)
Q_DECLARE_METATYPE(velt::ThcVerdict)

namespace {

// Six rows: a dew point not computed (RH 0), a gap, three ТНС values above
// category IIа's 25.1 of which two in a row, one below its 20.5.
const QList<QStringList> kRows = {
    {"10:00:00", "25.0", "24.0", "40.0", "24.0", "26.0", "18.0", "9.5", "28.0", "40.0"},
    {"10:00:03", "25.2", "24.1", "0.0", "24.1", "26.1", "12.0", "-", "28.1", "41.0"},
    {"10:00:06", "25.3", "24.2", "40.2", "24.2", "26.2", "18.2", "9.7", "28.2", "42.0"},
    {"10:00:09", "", "", "", "", "", "", "", "", ""},
    {"10:00:12", "25.6", "24.4", "40.4", "24.4", "26.4", "18.4", "9.9", "28.4", "43.0"},
    {"10:00:15", "20.4", "19.8", "60.0", "18.0", "21.0", "14.0", "10.1", "24.0", "20.0"},
};

// The header of a protocol from a hot shop, category IIа.
velt::ProtocolDetails hotShop()
{
    // Several tests reuse this header and change single fields of the copy: the PDF test sets
    // category Iа, and the paged-run test sets wbgt.
    velt::ProtocolDetails details;
    details.organisation = QStringLiteral("ООО «Горячий цех»");
    details.workplace = QStringLiteral("Печь № 2");
    details.operatorName = QStringLiteral("Иванова А. П.");
    details.meterModel = QStringLiteral("ВИКС/24");
    details.meterType = QStringLiteral("24");
    details.port = QStringLiteral("ttyUSB0");
    // Category IIа selects the permissible range 20.5–25.1. The figures test, the irradiance test
    // and the summary sheet's "20.5 – 25.1" row all depend on that range.
    details.category = WorkCategory::IIa;
    return details;
}

}  // namespace

// Qt Test runs each private slot as a test function. A slot named with a _data suffix supplies the
// rows that its partner slot reads through QFETCH.
class TestProtocolSummary : public QObject {
    Q_OBJECT
private slots:
    void verdictAtTheBounds_data();
    void verdictAtTheBounds();
    void categoriesAsTyped_data();
    void categoriesAsTyped();
    void figuresOfKnownRows();
    void irradianceBeyondTheIndexsScope_data();
    void irradianceBeyondTheIndexsScope();
    void workbookKeepsItsTableAndAddsTheSummary();
    void pdfHoldsEveryRowOverItsPages();
    void printerGetsTheSamePages();
    void aRunReadPageByPageMakesTheSameProtocol_data();
    void aRunReadPageByPageMakesTheSameProtocol();
    void chartOfALongRunKeepsItsPeaksAndBreaks();
    void textsOfWordsLaidOutOnceAreLaidOutAsWhole_data();
    void textsOfWordsLaidOutOnceAreLaidOutAsWhole();
};

// Builds four rows per category, twenty in all. Each category gets both bounds, which must be
// permissible, and one value a tenth outside each bound.
void TestProtocolSummary::verdictAtTheBounds_data()
{
    QTest::addColumn<WorkCategory>("category");
    QTest::addColumn<double>("thc");
    QTest::addColumn<ThcVerdict>("verdict");
    const struct {
        WorkCategory category;
        const char *name;
        float low, high;
    } table[] = {{WorkCategory::Ia, "Iа", 22.2f, 26.4f},
                 {WorkCategory::Ib, "Iб", 21.5f, 25.8f},
                 {WorkCategory::IIa, "IIа", 20.5f, 25.1f},
                 {WorkCategory::IIb, "IIб", 19.5f, 23.9f},
                 {WorkCategory::III, "III", 18.0f, 21.8f}};
    // The values as the live page has them: single precision, rounded to
    // tenths, so 26.4 is 26.399999618… and must still count as the bound.
    for (const auto &row : table) {
        // QTest::newRow takes a C string, so the tag is assembled in a QByteArray and converted
        // when passed.
        const QByteArray name(row.name);
        QTest::newRow(name + " low bound") << row.category << velt::RoundToTenth(row.low) << ThcVerdict::Permissible;
        // The step outside is computed in float before rounding, just as the bound is, so for Iа
        // the row holds RoundToTenth(22.1f) and expects Below.
        QTest::newRow(name + " below") << row.category << velt::RoundToTenth(row.low - 0.1f) << ThcVerdict::Below;
        QTest::newRow(name + " high bound") << row.category << velt::RoundToTenth(row.high) << ThcVerdict::Permissible;
        QTest::newRow(name + " above") << row.category << velt::RoundToTenth(row.high + 0.1f) << ThcVerdict::Above;
    }
}

void TestProtocolSummary::verdictAtTheBounds()
{
    QFETCH(WorkCategory, category);
    QFETCH(double, thc);
    QFETCH(ThcVerdict, verdict);
    // The built-in norms must define a range for each of the five categories. An empty optional
    // here fails the row before any verdict is compared.
    const std::optional<velt::ThcRange> range = velt::PermissibleThc(category, velt::BuiltInNorms());
    QVERIFY(range);
    QCOMPARE(velt::VerdictOnThc(thc, *range), verdict);
}

void TestProtocolSummary::categoriesAsTyped_data()
{
    // Each row pairs what a user might type with the canonical category text that should come
    // back.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("category");  // empty: refused
    QTest::newRow("Cyrillic") << QString::fromUtf8("IIа") << QString::fromUtf8("IIа");
    // Latin letters are accepted, but the result is printed with the Cyrillic letter, so "IIa" and
    // "IIа" both map to the same category.
    QTest::newRow("Latin") << "IIa" << QString::fromUtf8("IIа");
    QTest::newRow("lower case") << "ib" << QString::fromUtf8("Iб");
    // Surrounding spaces are ignored, so " III " reads as III.
    QTest::newRow("three") << " III " << "III";
    QTest::newRow("no such category") << "IV" << "";
    QTest::newRow("empty") << "" << "";
}

void TestProtocolSummary::categoriesAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, category);
    const std::optional<WorkCategory> read = velt::WorkCategoryFromText(typed);
    // A refused input yields an empty QString, which matches the empty expected column of the "no
    // such category" and "empty" rows.
    QCOMPARE(read ? velt::WorkCategoryText(*read) : QString(), category);
    // Any category that is read must also be one of the offered choices, so parsing and the choice
    // list cannot drift apart.
    if (read)
        QVERIFY(velt::WorkCategoryChoices().contains(category));
}

void TestProtocolSummary::figuresOfKnownRows()
{
    // Uses the six rows of kRows under category IIа with the built-in norms.
    const velt::ProtocolSummary summary = velt::SummarizeRows(velt::test::RowsOfTexts(kRows), WorkCategory::IIa, velt::BuiltInNorms());
    // The gap row counts toward rows, and it also bounds the time span.
    QCOMPARE(summary.rows, 6);
    QCOMPARE(summary.firstTime, QStringLiteral("10:00:00"));
    QCOMPARE(summary.lastTime, QStringLiteral("10:00:15"));
    // One summary per value column, which are columns 1 to 9 of the ten row texts; column 0 is the
    // time label.
    QCOMPARE(summary.quantities.size(), 9);
    const velt::QuantitySummary &thc = summary.quantities[0];
    // Five ТНС values: 25.0, 25.2, 25.3, 25.6 and 20.4. Their mean is 121.5 / 5 = 24.3, and
    // qFuzzyCompare absorbs the float residue that summation leaves.
    QCOMPARE(thc.count, 5);
    QCOMPARE(thc.minimum, 20.4);
    QCOMPARE(thc.maximum, 25.6);
    QVERIFY(qFuzzyCompare(thc.mean, 24.3));
    // Quantity 6 corresponds to row column 7, so its name is the header at index 7, whose index 0
    // is the time.
    const velt::QuantitySummary &td = summary.quantities[6];
    QCOMPARE(td.name, velt::kRecordHeaders[7]);
    QCOMPARE(td.count, 4);  // "-" and the gap have no value
    QCOMPARE(td.minimum, 9.5);
    QCOMPARE(td.maximum, 10.1);

    QVERIFY(summary.thc);
    QCOMPARE(summary.thc->counted, 5);
    // Against 20.5–25.1, the values 25.2, 25.3 and 25.6 are above and 20.4 is below. 25.0 is
    // permissible, so the share above is 3 / 5 = 0.6.
    QCOMPARE(summary.thc->above, 3);
    QCOMPARE(summary.thc->below, 1);
    QCOMPARE(summary.thc->shareAbove(), 0.6);
    // The gap breaks the stretch: 10:00:03 and 10:00:06, not three rows.
    QCOMPARE(summary.thc->longestAbove, 2);
    QCOMPARE(summary.thc->longestAboveFrom, QStringLiteral("10:00:03"));
    QCOMPARE(summary.thc->longestAboveTo, QStringLiteral("10:00:06"));
    // A single row above is enough for the overall verdict to be Above, even though most rows are
    // not.
    QCOMPARE(summary.thc->overall(), ThcVerdict::Above);

    // WorkCategory::None has no range, so the summary carries no ТНС assessment at all.
    QVERIFY(!velt::SummarizeRows(velt::test::RowsOfTexts(kRows), WorkCategory::None, velt::BuiltInNorms()).thc);
}

void TestProtocolSummary::irradianceBeyondTheIndexsScope_data()
{
    // Under a hot globe the ТНС index no longer applies: such a row is
    // neither above nor below, and alone it makes the verdict say so.
    QTest::addColumn<QString>("hottestW");
    QTest::addColumn<int>("outOfScope");
    QTest::addColumn<int>("above");
    QTest::addColumn<QString>("verdict");
    // Just over 1200 both hot rows leave the classification. They count neither as above nor as
    // counted, and the remaining two rows are permissible, so the out-of-scope verdict stands
    // alone.
    QTest::newRow("W 1200.1: out of scope") << "1200.1" << 1 << 0 << QStringLiteral("ТНС неприменим: W > 1200 Вт/м²");
    // At exactly 1200 the rows are still classed. Their ТНС of 29.5 and 29.6 exceeds IIа's 25.1,
    // giving two above and four counted.
    QTest::newRow("W 1200.0: still classed") << "1200.0" << 0 << 1 << QStringLiteral("выше допустимого");
}

void TestProtocolSummary::irradianceBeyondTheIndexsScope()
{
    QFETCH(QString, hottestW);
    QFETCH(int, outOfScope);
    QFETCH(int, above);
    QFETCH(QString, verdict);
    // Rows 1 and 2 carry the W value from the data row, and rows 0 and 3 are permissible readings.
    // Each fetched count is therefore doubled in the checks below.
    const QList<QStringList> rows = {
        {"10:00:00", "24.0", "24.0", "40.0", "24.0", "26.0", "18.0", "9.5", "28.0", "40.0"},
        {"10:00:03", "29.5", "29.0", "20.0", "25.0", "27.0", "95.0", "2.0", "160.0", hottestW},
        {"10:00:06", "29.6", "29.1", "20.0", "25.0", "27.0", "95.0", "2.0", "160.0", hottestW},
        {"10:00:09", "24.1", "24.0", "40.0", "24.0", "26.0", "18.0", "9.5", "28.0", "41.0"},
    };
    const velt::ProtocolSummary summary = velt::SummarizeRows(velt::test::RowsOfTexts(rows), WorkCategory::IIa, velt::BuiltInNorms());
    QVERIFY(summary.thc);
    QCOMPARE(summary.thc->outOfScope, 2 * outOfScope);
    QCOMPARE(summary.thc->above, 2 * above);
    QCOMPARE(summary.thc->counted, 2 + 2 * above);
    QCOMPARE(summary.thc->verdictText(), verdict);
    // VerdictLines yields label and value pairs. A QMap makes a missing label read as an empty
    // QString, which is what the in-scope row expects for the out-of-scope line.
    QMap<QString, QString> lines;
    for (const auto &[label, value] : velt::VerdictLines(summary, QLocale::c()))
        lines.insert(label, value);
    QCOMPARE(lines.value("Оценка"), verdict);
    QCOMPARE(lines.value("Записей, где ТНС неприменим (W > 1200 Вт/м²)"),
             outOfScope ? QStringLiteral("2") : QString());
}

void TestProtocolSummary::workbookKeepsItsTableAndAddsTheSummary()
{
    // Writes the same rows twice: a table-only book through WriteProtocol, and the full book
    // through WriteProtocolBook. The two table sheets can then be compared byte for byte.
    QTemporaryDir dir;
    const QList<velt::ProtocolRow> data = velt::test::RowsOfTexts(kRows);
    const QString plain = dir.filePath("plain.xlsx");
    const QString full = dir.filePath("protocol.xlsx");
    {
        velt::XlsxBook book(QLocale::c());
        velt::WriteProtocol(book, data);
        QString error;
        QVERIFY2(book.Save(plain, &error), qPrintable(error));
    }
    const velt::ProtocolDetails details = hotShop();
    {
        velt::XlsxBook book(QLocale::c());
        velt::WriteProtocolBook(book, data, details);
        QString error;
        QVERIFY2(book.Save(full, &error), qPrintable(error));
    }

    // The table sheet is the one the program has always written.
    const QByteArray table = velt::test::XlsxPart(full, "xl/worksheets/sheet1.xml");
    QVERIFY(!table.isEmpty());
    // Byte equality of sheet1.xml means that adding the summary sheet, charts and drawing changed
    // nothing in the table sheet.
    QCOMPARE(table, velt::test::XlsxPart(plain, "xl/worksheets/sheet1.xml"));
    velt::test::XlsxSheet first;
    QVERIFY(first.load(full));
    // Heading rows 1 and 2 come first, so the six data rows occupy rows 3 to 8. The last row,
    // 10:00:15, lands in A8.
    QCOMPARE(first.text("A8"), QStringLiteral("10:00:15"));
    // Column H is value index 7, and row 4 is the second reading. That cell holds the "-" written
    // for the 10:00:03 row.
    QCOMPARE(first.text("H4"), QStringLiteral("-"));

    QVERIFY(velt::test::XlsxPart(full, "xl/workbook.xml").contains("name=\"Сводка\""));
    velt::test::XlsxSheet summary;
    QString error;
    // Loads the workbook's second sheet, the summary, and reports the loader's error text if it
    // fails.
    QVERIFY2(summary.load(full, &error, 2), qPrintable(error));
    // Looks up a label's value in the given column. A missing label returns "<no row label>", so
    // the failure message names the row that was not found.
    const auto valueBeside = [&summary](const QString &label, const QString &column = QStringLiteral("B")) {
        return velt::test::ValuesBesideLabels(summary, column).value(label, QStringLiteral("<no row %1>").arg(label));
    };
    QCOMPARE(valueBeside("Организация"), details.organisation);
    QCOMPARE(valueBeside("Рабочее место"), details.workplace);
    QCOMPARE(valueBeside("Исполнитель"), details.operatorName);
    QCOMPARE(valueBeside("Прибор"), QStringLiteral("ВИКС/24, код типа 24"));
    QCOMPARE(valueBeside("Первая запись"), QStringLiteral("10:00:00"));
    QCOMPARE(valueBeside("Последняя запись"), QStringLiteral("10:00:15"));
    QCOMPARE(valueBeside("Записей"), QStringLiteral("6"));
    // Column B holds a quantity's count, and C, D and E hold its minimum, mean and maximum, as the
    // following checks show.
    QCOMPARE(valueBeside("THC,*C"), QStringLiteral("5"));
    QCOMPARE(valueBeside("THC,*C", "C"), QStringLiteral("20.4"));
    QCOMPARE(valueBeside("THC,*C", "D").toDouble(), 24.3);
    QCOMPARE(valueBeside("THC,*C", "E"), QStringLiteral("25.6"));
    // The dew-point-like column shows 4, not 6, because the "-" and the gap hold no value.
    QCOMPARE(valueBeside("tтр.,*C"), QStringLiteral("4"));
    QCOMPARE(valueBeside("Категория работ"), QStringLiteral("IIа"));
    QCOMPARE(valueBeside("Допустимый ТНС-индекс, *C"), QStringLiteral("20.5 – 25.1"));
    QCOMPARE(valueBeside("Записей выше допустимого"), QStringLiteral("3"));
    QCOMPARE(valueBeside("Доля выше допустимого"), QStringLiteral("0.6"));
    QCOMPARE(valueBeside("Наибольший непрерывный период выше, записей"), QStringLiteral("2 (10:00:03 – 10:00:06)"));
    QCOMPARE(valueBeside("Оценка"), QStringLiteral("выше допустимого"));

    // Native charts, their lines pointing at the table's columns and the
    // time labels, rows 3 to 8.
    const QByteArray thcChart = velt::test::XlsxPart(full, "xl/charts/chart1.xml");
    const QByteArray climateChart = velt::test::XlsxPart(full, "xl/charts/chart2.xml");
    QVERIFY2(!thcChart.isEmpty() && !climateChart.isEmpty(), "the summary's two chart parts");
    // The ТНС chart plots columns B and C against the time labels in A. The check after the loop
    // ensures it does not also take column D.
    for (const char *range : {"'Протокол'!$A$3:$A$8", "'Протокол'!$B$3:$B$8", "'Протокол'!$C$3:$C$8"})
        QVERIFY2(thcChart.contains(range), range);
    QVERIFY(!thcChart.contains("'Протокол'!$D$3"));
    // The climate chart plots columns D, E and F over the same time labels and the same rows, 3 to
    // 8.
    for (const char *range : {"'Протокол'!$A$3:$A$8", "'Протокол'!$D$3:$D$8", "'Протокол'!$E$3:$E$8", "'Протокол'!$F$3:$F$8"})
        QVERIFY2(climateChart.contains(range), range);
    QVERIFY(thcChart.contains("<c:lineChart>"));

    // Printed: the table one landscape A4 page wide with its heading rows on
    // every page; the summary one page wide, its charts under its table.
    QVERIFY2(table.contains("<pageSetup paperSize=\"9\" fitToHeight=\"0\" orientation=\"landscape\"/>"),
             table.right(600).constData());
    QVERIFY(table.contains("<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>"));
    const QByteArray book = velt::test::XlsxPart(full, "xl/workbook.xml");
    // The workbook defines rows 1 and 2 of the table sheet as print titles.
    QVERIFY2(book.contains("'Протокол'!$1:$2"), book.constData());
    const QByteArray drawing = velt::test::XlsxPart(full, "xl/drawings/drawing1.xml");
    // Reads the integer that follows the first occurrence of a tag at or after a position, up to
    // the next '<'. This is enough for the simple anchor elements checked here.
    const auto numberAfter = [&drawing](qsizetype at, const char *tag) {
        const qsizetype start = drawing.indexOf(tag, at) + qsizetype(std::strlen(tag));
        return drawing.mid(start, drawing.indexOf('<', start) - start).toInt();
    };
    // Each chart under the table and under the chart before it, not over it.
    int freeFromRow = summary.lastRow();
    int chartsBelow = 0;
    // Visits every <xdr:from> anchor in document order. Each must sit in column 0 and begin at or
    // below the first free row.
    for (qsizetype at = drawing.indexOf("<xdr:from>"); at >= 0; at = drawing.indexOf("<xdr:from>", at + 1)) {
        QCOMPARE(numberAfter(at, "<xdr:col>"), 0);
        const int top = numberAfter(at, "<xdr:row>");
        QVERIFY2(top >= freeFromRow, qPrintable(QStringLiteral("chart %1 starts at row %2, above row %3")
                                                    .arg(chartsBelow + 1).arg(top).arg(freeFromRow)));
        freeFromRow = numberAfter(drawing.indexOf("<xdr:to>", at), "<xdr:row>") + 1;
        ++chartsBelow;
    }
    // Exactly two anchored charts are expected, matching the two chart parts checked above.
    QCOMPARE(chartsBelow, 2);
}

void TestProtocolSummary::pdfHoldsEveryRowOverItsPages()
{
    // 120 readings three seconds apart, a few of them above category Iа;
    // every ТНС value shows a tenth.
    QList<QStringList> texts;
    // Times run from 09:00:00 in three-second steps. The ТНС text is built from i % 40: i = 0
    // gives "24.1", i = 9 gives "25.1", and i = 39 gives "28.4". The tenth digit runs from 1 to 9.
    for (int i = 0; i < 120; ++i) {
        const QString time = QTime(9, 0).addSecs(3 * i).toString("HH:mm:ss");
        const QString thc = QStringLiteral("%1.%2").arg(24 + i % 40 / 9).arg(1 + i % 40 % 9);
        // Reading 7 carries "-" in column 7. The row regex below ends on row[7], so that dash must
        // appear in the PDF too.
        texts << QStringList{time, thc, "23.5", "45.5", "24.0", "26.0", "18.0", i == 7 ? "-" : "9.5", "28.0", "40.0"};
    }
    const QList<velt::ProtocolRow> rows = velt::test::RowsOfTexts(texts);
    velt::ProtocolDetails details = hotShop();
    // Category Iа has an upper bound of 26.4, so the values from 26.5 to 28.x exceed it.
    details.category = WorkCategory::Ia;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("protocol.pdf");
    QString error;
    QVERIFY2(velt::WriteProtocolPdf(pdf, rows, details, &error), qPrintable(error));

    QProcess pdftotext;
    // pdftotext with -layout keeps the columns on one line and separates pages with form feeds.
    // The split below relies on that.
    pdftotext.start("pdftotext", {"-layout", pdf, "-"});
    QVERIFY2(pdftotext.waitForFinished(60000), "waiting for pdftotext (package poppler-utils)");
    QCOMPARE(pdftotext.exitCode(), 0);
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    // The page count that ProtocolPageCount predicts must equal the pages actually produced, and
    // it must be at least three for this many rows.
    const int pageCount = velt::ProtocolPageCount(rows, details);
    QCOMPARE(pages.size(), pageCount);
    QVERIFY(pageCount >= 3);
    QVERIFY(text.contains(velt::kProtocolTitle));
    // The shift's assessment on page one, above the table.
    for (const char *line : {"ТНС средний (взвешенный по времени), °C", "Класс условий труда", "Доля времени в классе 3.1",
                             "Дольше всего выше класса 2", "Нормы"})
        QVERIFY2(pages[0].left(pages[0].indexOf("W, Вт/м2")).contains(QString::fromUtf8(line)), line);
    for (const QString &shown : {details.organisation, details.workplace, details.operatorName,
                                 QStringLiteral("ВИКС/24, код типа 24"), QStringLiteral("выше допустимого"),
                                 QStringLiteral("Iа")})
        QVERIFY2(text.contains(shown), qPrintable(shown));
    // The chart once, on the first or second page.
    QCOMPARE(text.count(QStringLiteral("ТНС-индекс и WBGT, *C")), 1);
    QVERIFY(pages[0].contains(QStringLiteral("ТНС-индекс и WBGT, *C"))
            || pages[1].contains(QStringLiteral("ТНС-индекс и WBGT, *C")));
    // Matches a line that begins with a time label followed by a decimal number. It tells whether
    // a page holds table rows.
    const QRegularExpression anyRow("^\\s*\\d\\d:\\d\\d:\\d\\d\\s+\\d+\\.\\d", QRegularExpression::MultilineOption);
    bool tableBegun = false;
    // Pages are numbered from 1 in the footer text "стр. N из M".
    for (int page = 1; page <= pageCount; ++page) {
        QVERIFY2(pages[page - 1].contains(QStringLiteral("стр. %1 из %2").arg(page).arg(pageCount)),
                 qPrintable(QStringLiteral("page %1's number").arg(page)));
        // The table's header row on every page from its first on, and no
        // page without rows once it has begun.
        const bool holdsRows = anyRow.match(pages[page - 1]).hasMatch();
        QVERIFY2(!tableBegun || holdsRows, qPrintable(QStringLiteral("no rows on page %1").arg(page)));
        tableBegun = tableBegun || holdsRows;
        // A page has the table header if and only if it has rows. A header alone at the bottom of
        // a page, or rows without a header, both fail here.
        QCOMPARE(pages[page - 1].contains("W, Вт/м2"), holdsRows);
    }
    // Every row, once, in order, with its values as shown.
    int at = 0;
    // Each search starts where the previous row's match ended, so the rows must appear in order.
    // Each pattern spans from the time to column 7, so every row's values must also appear.
    for (const QStringList &row : texts) {
        const QRegularExpression line(QRegularExpression::escape(row[0]) + "\\s+" + QRegularExpression::escape(row[1])
                                      + "\\s+23\\.5\\s+45\\.5.*" + QRegularExpression::escape(row[7]));
        const QRegularExpressionMatch found = line.match(text, at);
        QVERIFY2(found.hasMatch(), qPrintable("row " + row[0]));
        at = int(found.capturedEnd());
    }
    // ... and no row twice: a time label followed by values begins a table row.
    const QRegularExpression tableRow("^\\s*\\d\\d:\\d\\d:\\d\\d\\s+\\d+\\.\\d\\s+\\d+\\.\\d", QRegularExpression::MultilineOption);
    int tableRows = 0;
    for (QRegularExpressionMatchIterator it = tableRow.globalMatch(text); it.hasNext(); it.next())
        ++tableRows;
    QCOMPARE(tableRows, 120);
}

void TestProtocolSummary::printerGetsTheSamePages()
{
    // A printer's resolution is not the PDF writer's: the page must come
    // out the same, not with letters sixteen times too large.
    QTemporaryDir dir;
    const QString printed = dir.filePath("printed.pdf");
    // HighResolution makes the printer's resolution differ from the PDF writer's. Painting must
    // scale from the device and not assume one fixed resolution.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    // Full page makes the painter's origin the paper's corner rather than the printable area's,
    // the same frame a PDF writer uses.
    printer.setFullPage(true);
    velt::ProtocolDetails details;
    details.organisation = QStringLiteral("ООО «Горячий цех»");
    // Only the organisation is set. Every other detail is left at its default, and painting must
    // still succeed.
    QVERIFY(velt::PaintProtocol(printer, velt::test::RowsOfTexts(kRows), details));
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", printed, "-"});
    QVERIFY2(pdftotext.waitForFinished(60000), "waiting for pdftotext (package poppler-utils)");
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    QVERIFY2(text.contains(velt::kProtocolTitle), qPrintable(text.left(500)));
    QVERIFY(text.contains(details.organisation));
    // The six rows of kRows fit on a single page.
    QVERIFY(text.contains("стр. 1 из 1"));
    QVERIFY(text.contains("10:00:15"));
}

void TestProtocolSummary::aRunReadPageByPageMakesTheSameProtocol_data()
{
    QTest::addColumn<int>("readings");
    // Zero readings checks that an empty run still yields matching files. The other rows vary how
    // the reading is split across pages.
    QTest::newRow("no rows") << 0;
    QTest::newRow("one row") << 1;
    QTest::newRow("exactly one page of the reading") << 2000;
    QTest::newRow("three pages of the reading, past midnight, with gaps") << 4500;
}

void TestProtocolSummary::aRunReadPageByPageMakesTheSameProtocol()
{
    // An archived run's protocol is read from the archive twice, a page at a
    // time (the summary first, then the table), so that a run of any length
    // fits in memory. It must be the protocol its rows make when held whole.
    QFETCH(int, readings);
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("archive.sqlite"));
    qint64 run = 0;
    {
        // Creates the archive file and a run, returning the run id through run. The store is
        // closed at the end of the block, before the archive is reopened for reading.
        const auto store = velt::test::BeginSessionRun(archive, &run);
        QVERIFY(store);
        // From 22:00, three seconds apart: 4,500 readings go past midnight.
        const QDateTime first(QDate(2026, 7, 1), QTime(22, 0));
        // Every 997th reading is appended as a gap, so the 2000- and 4500-reading rows contain
        // gaps. The labels are local times, while the stored stamps are UTC.
        for (int i = 1; i <= readings; ++i) {
            const QDateTime local = first.addSecs(3 * i);
            const QString label = local.toString(QStringLiteral("HH:mm:ss"));
            // The three raw values vary with i modulo 40, 90 and 60, so neighbouring rows differ.
            const bool appended =
                i % 997 == 0 ? velt::test::AppendGap(*store, run, i, label, local.toUTC())
                             : velt::test::AppendReading(*store, run, i, label, local.toUTC(),
                                                         static_cast<std::uint16_t>(450 + i % 40),
                                                         static_cast<std::uint16_t>(250 + i % 90),
                                                         static_cast<std::uint16_t>(300 + i % 60));
            QVERIFY(appended);
        }
        // The run must be ended before FindRun below can return its summary.
        QVERIFY(store->EndRun(run, velt::RunEnding::Stopped));
    }
    QString error;
    const auto store = velt::ArchiveStore::OpenForReading(archive, &error);
    QVERIFY2(store, qPrintable(error));
    const std::optional<velt::RunSummary> summary = store->FindRun(run);
    QVERIFY(summary);
    velt::ProtocolDetails details = hotShop();
    // Default WBGT conditions are set in the details, so both the whole and the paged outputs are
    // built with them.
    details.wbgt = velt::WbgtConditions{};

    // Whole: the rows in memory, the book written when complete.
    const std::optional<QList<velt::ProtocolRow>> rows = velt::ReadRunProtocol(*store, *summary, &error);
    QVERIFY2(rows, qPrintable(error));
    QCOMPARE(rows->size(), readings);
    // Only the whole path gets the meter model, type and port from the run summary. The paged path
    // gets details without them, so the files can match only if SaveRunProtocol fills the meter
    // fields in itself.
    velt::ProtocolDetails withMeter = details;
    withMeter.meterModel = summary->meterModel;
    withMeter.meterType = velt::TypeCodeText(static_cast<std::int8_t>(summary->meterType));
    withMeter.port = summary->port;
    {
        velt::XlsxBook book;
        velt::WriteProtocolBook(book, *rows, withMeter);
        QVERIFY2(book.Save(dir.filePath(QStringLiteral("whole.xlsx")), &error), qPrintable(error));
    }
    QVERIFY2(velt::WriteProtocolPdf(dir.filePath(QStringLiteral("whole.pdf")), *rows, withMeter, &error), qPrintable(error));

    // A page at a time, as velt-cli, the archive window and velt-web make it.
    for (const auto kind : {velt::ProtocolFile::Workbook, velt::ProtocolFile::Pdf}) {
        const QString path = dir.filePath(kind == velt::ProtocolFile::Pdf ? "paged.pdf" : "paged.xlsx");
        QCOMPARE(velt::SaveRunProtocol(*store, *summary, kind, path, details, &error), velt::RunProtocolResult::Saved);
    }
    // Compares both sheets, table and summary. Each sheet is checked for the cell count, the
    // widths of columns 1 to 11, each cell's text and number, and whether all four edges are
    // ruled.
    for (int sheet : {1, 2}) {
        velt::test::XlsxSheet whole, paged;
        QVERIFY(whole.load(dir.filePath(QStringLiteral("whole.xlsx")), nullptr, sheet));
        QVERIFY(paged.load(dir.filePath(QStringLiteral("paged.xlsx")), nullptr, sheet));
        QCOMPARE(paged.cellCount(), whole.cellCount());
        for (int column = 1; column <= 11; ++column)
            QCOMPARE(paged.columnWidth(column), whole.columnWidth(column));
        for (auto cell = whole.cells().cbegin(); cell != whole.cells().cend(); ++cell) {
            const std::optional<velt::test::XlsxSheet::Cell> same = paged.cell(cell.key());
            QVERIFY2(same && same->text == cell->text && same->number == cell->number,
                     qPrintable(QStringLiteral("sheet %1 cell %2: %3, whole %4")
                                    .arg(sheet)
                                    .arg(cell.key(), same ? same->text : QStringLiteral("(none)"), cell->text)));
            QCOMPARE(paged.look(cell.key()).ruledAllEdges, whole.look(cell.key()).ruledAllEdges);
        }
    }
    // On a timeout this returns a message instead of the text. That message lacks the title and
    // differs from the other file's text, so the checks that follow fail.
    const auto pdfText = [](const QString &pdf) {
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        if (!pdftotext.waitForFinished(60000))
            return QStringLiteral("waited for pdftotext (package poppler-utils) on ") + pdf;
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    };
    const QString whole = pdfText(dir.filePath(QStringLiteral("whole.pdf")));
    QVERIFY(whole.contains(velt::kProtocolTitle));
    // The paged PDF's extracted text must equal the whole one's character for character, page
    // breaks included.
    QCOMPARE(pdfText(dir.filePath(QStringLiteral("paged.pdf"))), whole);
}

void TestProtocolSummary::chartOfALongRunKeepsItsPeaksAndBreaks()
{
    // A short protocol's chart has every point; a long one's a few thousand,
    // its peaks and its breaks kept.
    const velt::ProtocolRow base =
        velt::test::RowsOfTexts({{"10:00:00", "20.0", "24.0", "40.0", "24.0", "26.0", "18.0", "9.5", "28.0", "40.0"}}).first();
    const auto reading = [&base](double thc) {
        velt::ProtocolRow row = base;
        row.record.derived.THC = static_cast<float>(thc);
        return row;
    };
    velt::ProtocolRow gap;
    gap.gap = true;
    // With room for 3000, all rows are kept and only the gap is dropped, which leaves 2999 points.
    velt::ChartPoints few(3000);
    for (int i = 0; i < 3000; ++i)
        few.Add(i == 1001 ? gap : reading(20.0 + (i % 7) * 0.1));
    few.Finish();
    QCOMPARE(few.lines[0].size(), 2999);
    // A point's index is its row index, so past the gap at 1001 each point's position is one less
    // than its row: position 1234 is row 1235.
    QCOMPARE(few.lines[0][1234].index, 1235);
    // The line breaks exactly at the gap: into the reading after it, not
    // out of the one before.
    QCOMPARE(few.lines[0][1000].index, 1000);
    QVERIFY(!few.lines[0][1000].breakBefore);
    QCOMPARE(few.lines[0][1001].index, 1002);
    QVERIFY(few.lines[0][1001].breakBefore);
    // Exactly one point across the line starts a new segment, so the gap produces exactly one
    // break.
    int breaks = 0;
    for (const velt::ChartPoints::Point &point : few.lines[0])
        breaks += point.breakBefore;
    QCOMPARE(breaks, 1);

    // With 300,000 rows the points are thinned. A peak of 35.5 and a trough of 12.5 are planted
    // among values from 20.0 to 20.6, so each extreme is unique.
    const int rows = 300000;
    velt::ChartPoints many(rows);
    for (int i = 0; i < rows; ++i) {
        if (i == 200000) {
            many.Add(gap);
            continue;
        }
        many.Add(reading(i == 123457 ? 35.5 : i == 234567 ? 12.5 : 20.0 + (i % 7) * 0.1));
    }
    many.Finish();
    // Two points a stretch, and two more where the gap cuts one.
    QVERIFY2(many.lines[0].size() <= 2 * velt::ChartPoints::kBuckets + 2, qPrintable(QString::number(many.lines[0].size())));
    // high and low are taken over all rows, not only the points kept.
    QCOMPARE(many.high, 35.5);
    QCOMPARE(many.low, 12.5);
    bool peak = false, trough = false, broken = false;
    int last = -1;
    for (const velt::ChartPoints::Point &point : many.lines[0]) {
        // Indices must rise strictly. Thinning may drop rows, but it must not reorder or repeat
        // them.
        QVERIFY2(point.index > last, "the points keep the rows' order");
        last = point.index;
        peak = peak || (point.index == 123457 && point.value == 35.5);
        trough = trough || (point.index == 234567 && point.value == 12.5);
        // The break may fall on whichever kept point follows the gap. Any break within a thousand
        // rows of row 200,000 counts.
        broken = broken || (point.breakBefore && point.index > 199000 && point.index < 201000);
    }
    QVERIFY2(peak && trough, "the highest and lowest readings are on the chart where they were taken");
    QVERIFY2(broken, "the line breaks at the gap");
}

void TestProtocolSummary::textsOfWordsLaidOutOnceAreLaidOutAsWhole_data()
{
    // Each row is a list of texts that are all laid out by one LaidOutTexts instance, in the order
    // listed.
    QTest::addColumn<QStringList>("texts");
    // In this order: the words of the later texts are laid out by then.
    QTest::newRow("logger time labels") << QStringList{"8:15 9.3.17", "8:16 9.3.17", "23:59 31.12.17", "8:15 10.3.17"};
    QTest::newRow("session time and date") << QStringList{"14:05:07 01.02.2026", "14:05:10 01.02.2026"};
    // A live session's labels: every second after every hour and minute
    // of a day, each pair of a colon and the digit after it.
    QStringList seconds, datedSeconds;
    // A label every 37 seconds across one day. This covers the hour, minute and second digits
    // without laying out all 86,400 labels.
    for (int second = 0; second < 86400; second += 37) {
        seconds << QTime(0, 0).addSecs(second).toString(QStringLiteral("HH:mm:ss"));
        datedSeconds << seconds.last() + QStringLiteral(" 15.12.2026");
    }
    QTest::newRow("a day's seconds") << seconds;
    QTest::newRow("a day's seconds, dated") << datedSeconds;
    // Colons at the start, end and middle of a text, next to letters or digits. The split into
    // words must not change the glyphs or their positions.
    QTest::newRow("colons apart") << QStringList{"12:", ":30", "a:b:c", "12:30", "1:2:3"};
    // A new date in every label, so that the cache of words grows while
    // the time before it is held.
    QStringList days;
    for (int day = 0; day < 100; ++day)
        days << QStringLiteral("8:15 %1.%2.17").arg(1 + day % 28).arg(1 + day / 28);
    QTest::newRow("a logger's days") << days;
    QTest::newRow("values") << QStringList{"17.5", "-12.3", "-", "1000.0"};
    // Single words, leading and trailing spaces, and a comma followed by a space. Each must lay
    // out the same way as the whole text.
    QTest::newRow("no two words") << QStringList{"a b c", " 17", "17 ", "WBGT, *C"};
}

void TestProtocolSummary::textsOfWordsLaidOutOnceAreLaidOutAsWhole()
{
    // The PDF's table cells: glyphs and positions exactly as a layout of
    // the whole text gives them.
    QFETCH(QStringList, texts);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // A PDF writer to a memory buffer at 72 dpi serves as the paint device. Both layouts use the
    // same device and font, so their metrics can be compared.
    QPdfWriter device(&sink);
    device.setResolution(72);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(7.5);
    // Created once per data row, so what it has laid out for earlier texts carries over to later
    // ones.
    velt::LaidOutTexts laidOut(font, &device);
    for (const QString &text : texts) {
        // The reference: the whole text laid out as one line by QTextLayout. Its glyph indexes and
        // positions are collected from all its runs.
        QTextLayout whole(text, font, &device);
        whole.beginLayout();
        const QTextLine line = whole.createLine();
        whole.endLayout();
        QList<quint32> wantedGlyphs, glyphs;
        QList<QPointF> wantedPositions, positions;
        for (const QGlyphRun &run : whole.glyphRuns()) {
            wantedGlyphs << run.glyphIndexes();
            wantedPositions << run.positions();
        }
        const velt::LaidOutText laid = laidOut.of(text);
        velt::GatheredGlyphs gathered;
        // Placed at the origin so that the gathered positions are directly comparable with the
        // reference line's positions.
        gathered.Add(laid, QPointF(0, 0));
        for (const QGlyphRun &run : gathered.Runs()) {
            glyphs << run.glyphIndexes();
            positions << run.positions();
        }
        // Glyph indexes must match exactly. Positions are compared within 1e-3 because the
        // positions are floating-point values.
        QCOMPARE(glyphs, wantedGlyphs);
        QCOMPARE(positions.size(), wantedPositions.size());
        for (qsizetype i = 0; i < positions.size(); ++i)
            QVERIFY2(std::abs(positions[i].x() - wantedPositions[i].x()) < 1e-3
                         && std::abs(positions[i].y() - wantedPositions[i].y()) < 1e-3,
                     qPrintable(QStringLiteral("%1, glyph %2").arg(text).arg(i)));
        // The width must match the line's natural text width, and the height must match the line
        // height exactly.
        QVERIFY2(std::abs(laid.size.width() - line.naturalTextWidth()) < 1e-3, qPrintable(text));
        QCOMPARE(laid.size.height(), line.height());
    }
}

// Generates main, which constructs TestProtocolSummary and runs its slots. The moc include that
// follows supplies the Q_OBJECT code for a class declared in this .cpp file.
QTEST_MAIN(TestProtocolSummary)
#include "tst_protocol_summary.moc"
