// The measurement protocol workbook, read back from the written file: widths,
// fill, centring, rules and every cell, for the logger table and the live
// series; and what the window does when the file cannot be written.

#include "logger/logger_download.h"
#include "measure/indices.h"
#include "reports/measurement_protocol.h"
#include "reports/protocol_rows.h"
#include "reports/xlsx_book.h"
#include "tests/support/program.h"
#include "tests/support/protocol_fixture.h"
#include "tests/support/xlsx_reader.h"
#include "ui/live_page.h"
#include "ui/string_grid.h"
#include "ui/xls_export.h"

#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using velt::test::XlsxSheet;

namespace {

// The header row's fill as the sheet reader reports it; row 2 must have it and row 3 must not.
const QString kYellow = QStringLiteral("FFFFFF00");

// A logger download's rows, as the logger page keeps them.
QList<velt::ProtocolRow> loggerRows(int records)
{
    QList<velt::ProtocolRow> rows;
    // Zero records give an empty list; the modulo fields wrap, so larger counts repeat
    // temperatures and minutes.
    for (int k = 1; k <= records; ++k) {
        velt::LoggerRecord r;
        // 10 * k stays within uint16 for the largest count tested: 3000 records give 30000.
        r.address = static_cast<std::uint16_t>(10 * k);
        r.RH = static_cast<std::uint16_t>(400 + k);
        r.ta = static_cast<std::uint16_t>(200 + k % 30);
        r.tg = static_cast<std::uint16_t>(190 + k % 50);
        r.hour = 8;
        r.minute = static_cast<std::uint8_t>(k % 60);
        r.date1 = 17;
        r.date2 = 3;
        r.date3 = 9;
        rows << velt::LoggerProtocolRow(r);
    }
    return rows;
}

// Saves in the C locale, with a dot as the decimal separator; a failed save is only logged, so the
// checks on the sheet read back are what fail the test.
XlsxSheet writeAndRead(const QList<velt::ProtocolRow> &rows, QTemporaryDir &dir)
{
    velt::XlsxBook book(QLocale::c());
    velt::WriteProtocol(book, rows);
    const QString path = dir.filePath("protocol.xlsx");
    QString error;
    if (!book.Save(path, &error))
        qWarning() << error;
    XlsxSheet sheet;
    sheet.load(path);
    return sheet;
}

// A cell reference from a 1-based column and row: ref(11, 3) gives "K3".
QString ref(int column, int row) { return velt::ColumnLetters(column) + QString::number(row); }

// What every protocol has, whatever its rows.
void checkFrame(const XlsxSheet &sheet, int lastRuledRow)
{
    // The file keeps a width with the cell padding added (17 shows as 17.71).
    QCOMPARE(std::floor(sheet.columnWidth(1)), 17.0);
    // B to K share width 11; K carries no header but keeps the width.
    for (int c = 2; c <= 11; ++c)
        QCOMPARE(std::floor(sheet.columnWidth(c)), 11.0);
    QCOMPARE(sheet.text("E1"), velt::kProtocolTitle);
    QVERIFY(sheet.look("E1").centred);
    // Ten headers, A to J, from the same list the program uses; K2 stays blank yet is filled and
    // ruled with the header row.
    for (int c = 1; c <= 10; ++c)
        QCOMPARE(sheet.text(ref(c, 2)), velt::ProtocolHeaders()[c - 1]);
    QVERIFY(!sheet.cell("K2") || sheet.text("K2").isEmpty());
    for (int c = 1; c <= 11; ++c) {
        QCOMPARE(sheet.look(ref(c, 2)).fillRgb, kYellow);
        // The yellow stops at the header row and does not spread to the first data row.
        QCOMPARE(sheet.look(ref(c, 3)).fillRgb == kYellow, false);
    }
    // Rules run from the header through lastRuledRow, and the row just below has none, so the
    // border ends under the last row of the table.
    for (int r = 2; r <= lastRuledRow; ++r)
        for (int c = 1; c <= 11; ++c)
            QVERIFY2(sheet.look(ref(c, r)).ruledAllEdges, qPrintable(ref(c, r)));
    for (int c = 1; c <= 11; ++c)
        QVERIFY2(!sheet.look(ref(c, lastRuledRow + 1)).ruledAllEdges, qPrintable(ref(c, lastRuledRow + 1)));
    // Centred A to J, in written cells and in the columns below them; not K.
    for (int c = 1; c <= 10; ++c) {
        QVERIFY(sheet.look(ref(c, 2)).centred);
        // Row 60000 lies far below any row written, so centring has to come from the column and
        // not from written cells.
        QVERIFY(sheet.look(ref(c, 60000)).centred);
    }
    QVERIFY(!sheet.look("K2").centred);
    QVERIFY(!sheet.look("K60000").centred);
}

}  // namespace

class TestWorkbook : public QObject {
    Q_OBJECT
private slots:
    void rangesAndColumnLetters();
    void emptyLoggerTable();
    void loggerTableRowForRow_data();
    void loggerTableRowForRow();
    void liveReadingsRowByRow();
    void numbersFollowTheRegionalFormat();
    void cellsReadAsTheLocaleReadsThem_data();
    void cellsReadAsTheLocaleReadsThem();
    void everyTableValueIsReadAsTheLocaleReadsIt();
    void savingReplacesInOneStepAndKeepsPermissions();
    void windowExportsTheSelectedPage();
    void unwritableFolderReportsOnceAndWritesNothing();
    void withoutASpreadsheetApplicationTheMessageSaysWhere();
};

// Rows and columns are 1-based; a single cell parses as a one-cell range, and a row number before
// the letters is invalid.
void TestWorkbook::rangesAndColumnLetters()
{
    const velt::CellRange r = velt::ParseRange("A2:K3002");
    QCOMPARE(r.firstRow, 2);
    QCOMPARE(r.firstColumn, 1);
    QCOMPARE(r.lastRow, 3002);
    QCOMPARE(r.lastColumn, 11);
    QVERIFY(velt::ParseRange("E1").contains(1, 5));
    QVERIFY(!velt::ParseRange("2A:K").valid());
    QCOMPARE(velt::ColumnLetters(11), QStringLiteral("K"));
    // 27 is past Z and takes two letters.
    QCOMPARE(velt::ColumnLetters(27), QStringLiteral("AA"));
}

void TestWorkbook::emptyLoggerTable()
{
    QTemporaryDir dir;
    const XlsxSheet sheet = writeAndRead(loggerRows(0), dir);
    // With no records only the header row is ruled.
    checkFrame(sheet, 2);
    // Row 3 holds the table's empty row, outside the rules.
    for (int c = 1; c <= 10; ++c)
        QVERIFY(sheet.text(ref(c, 3)).isEmpty());
    // Nothing is written below the empty row 3.
    QCOMPARE(sheet.lastRow() <= 3, true);
}

void TestWorkbook::loggerTableRowForRow_data()
{
    QTest::addColumn<int>("records");
    // One record, a count past the wraps of the modulo fields, and a large table.
    QTest::newRow("1 record") << 1;
    QTest::newRow("57 records") << 57;
    QTest::newRow("3000 records") << 3000;
}

void TestWorkbook::loggerTableRowForRow()
{
    QFETCH(int, records);
    QTemporaryDir dir;
    const QList<velt::ProtocolRow> rows = loggerRows(records);
    // Row 0 of the table holds the headers, so table[k] is record k and lands in sheet row k + 2:
    // record 1 in row 3.
    QList<QStringList> table{velt::kRecordHeaders};
    for (const velt::ProtocolRow &row : rows)
        table << row.record.cells();
    const XlsxSheet sheet = writeAndRead(rows, dir);
    checkFrame(sheet, records + 2);
    // A number is stored with 16 digits, which reads back as the very same
    // double as the table's text.
    for (int k = 1; k <= records; ++k)
        for (int c = 0; c < 10; ++c) {
            const auto cell = sheet.cell(ref(c + 1, k + 2));
            QVERIFY(cell);
            // Numbers are compared as doubles, since the digits written can differ in form from
            // the table's text; text cells must match exactly.
            if (cell->number)
                QCOMPARE(cell->text.toDouble(), table[k][c].toDouble());
            else
                QCOMPARE(cell->text, table[k][c]);
        }
    // Numbers are numbers, the time labels stay text.
    QVERIFY(sheet.cell("B3")->number);
    // Column A holds the time label.
    QVERIFY(!sheet.cell("A3")->number);
    // The last row is records + 3 when that row has a cell, else records + 2: with 57 records, 60
    // or 59.
    QCOMPARE(sheet.lastRow(), records + 3 - (sheet.cell(ref(1, records + 3)) ? 0 : 1));
}

void TestWorkbook::liveReadingsRowByRow()
{
    QTemporaryDir dir;
    // Two readings land in rows 3 and 4, so rules run through row 4.
    const QList<velt::ProtocolRow> rows = velt::test::RowsOfTexts({
        {"10:00:00", "0.5", "1.5", "2.5", "3.5", "4.5", "5.5", "6.5", "7.5", "8.5"},
        {"10:00:03", "20", "21", "22", "23", "24", "25", "-", "27", "28"},  // a dew point not computed
    });
    const XlsxSheet sheet = writeAndRead(rows, dir);
    checkFrame(sheet, 4);
    QCOMPARE(sheet.text("A3"), QStringLiteral("10:00:00"));
    QCOMPARE(sheet.text("A4"), QStringLiteral("10:00:03"));
    QCOMPARE(sheet.text("B3"), QStringLiteral("0.5"));
    QCOMPARE(sheet.text("J4"), QStringLiteral("28"));
    QCOMPARE(sheet.text("H4"), QStringLiteral("-"));
    // A dash stays text, not a number.
    QVERIFY(!sheet.cell("H4")->number);
    // Nothing is written past the last reading.
    QVERIFY(!sheet.cell("A5"));
}

void TestWorkbook::numbersFollowTheRegionalFormat()
{
    QTemporaryDir dir;
    // The Russian locale reads a comma as the decimal separator.
    velt::XlsxBook book(QLocale(QLocale::Russian, QLocale::Russia));
    book.SetCell(1, 1, "23,4");
    book.SetCell(1, 2, "23.4");  // not a number where the comma is the separator
    // A number with a comma past the first few digits still reads whole as 6553.5.
    book.SetCell(1, 3, "6553,5");
    book.SetCell(1, 4, "-");
    const QString path = dir.filePath("ru.xlsx");
    // The error pointer may be null when the caller needs no reason.
    QVERIFY(book.Save(path, nullptr));
    XlsxSheet sheet;
    QVERIFY(sheet.load(path));
    QVERIFY(sheet.cell("A1")->number);
    QCOMPARE(sheet.text("A1").toDouble(), 23.4);
    QVERIFY(!sheet.cell("B1")->number);
    QCOMPARE(sheet.text("C1").toDouble(), 6553.5);
    QVERIFY(!sheet.cell("D1")->number);
}

void TestWorkbook::cellsReadAsTheLocaleReadsThem_data()
{
    // Table values are read without the locale, the rest by it: either way
    // a cell is a number exactly when, and as, the locale reads it.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    // Each text runs in both locales, so a text with a dot or a comma is a number in one and not
    // in the other.
    const QStringList texts = {"0", "-0", "7", "007", "23.4", "23,4", "-0.5", "-0,5", "6553.5", "6553,5",
                               "0.1", "0,1", "12.", "12,", ".5", ",5", "12.25", "12,25", "+3", " 4.5 ", "1e3",
                               "1E-2", "10:00:15", "8:0 9.3.17", "-", "", "inf", "nan", "abc", "допустимо",
                               "1 234,5", "123456789012345678", "4.5.6", "--1", "1-"};
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia)})
        for (const QString &text : texts)
            QTest::addRow("%s \"%s\"", qPrintable(locale.name()), qPrintable(text)) << locale << text;
}

void TestWorkbook::cellsReadAsTheLocaleReadsThem()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    // Without this, "1 234,5" could read as a number through its group separator.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool isNumber = false;
    // Trimmed, since CellNumber gets the raw " 4.5 " and is expected to accept what the locale
    // accepts once the spaces go.
    const double expected = locale.toDouble(text.trimmed(), &isNumber);
    const std::optional<double> read = velt::CellNumber(text, locale);
    // "inf" and "nan" may parse, but their result is not finite, so the cell is expected to hold
    // no number.
    QCOMPARE(read.has_value(), isNumber && std::isfinite(expected));
    if (read) {
        QCOMPARE(*read, expected);
        // -0 equals 0 in the comparison, so the sign is checked separately.
        QCOMPARE(std::signbit(*read), std::signbit(expected));
    }
}

void TestWorkbook::everyTableValueIsReadAsTheLocaleReadsIt()
{
    for (QLocale locale : {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia)}) {
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        // -200.0 to 7000.0 in steps of 0.1: 72001 values in each locale.
        for (int tenths = -2000; tenths <= 70000; ++tenths) {
            const QString text = velt::FormatValue(tenths / 10.0, locale);
            bool isNumber = false;
            const double expected = locale.toDouble(text, &isNumber);
            const std::optional<double> read = velt::CellNumber(text, locale);
            // Fails on the first text that either side does not read as the same number, naming
            // the text and the locale.
            if (!isNumber || !read || *read != expected)
                QFAIL(qPrintable(QStringLiteral("\"%1\" in %2").arg(text, locale.name())));
        }
    }
}

void TestWorkbook::savingReplacesInOneStepAndKeepsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("protocol.xlsx");
    velt::XlsxBook book(QLocale::c());
    book.SetCell(1, 1, "first");
    QVERIFY(book.Save(path, nullptr));
    // A new workbook is as readable as any new file of the user's.
    QFile plain(dir.filePath("plain.txt"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The new file's permissions match those of a plain file made in the same folder.
    QCOMPARE(QFile::permissions(path), QFile::permissions(plain.fileName()));

    // One that replaces a file keeps that file's permissions, and nothing
    // else is left beside it.
    const auto restricted = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                            | QFileDevice::WriteUser | QFileDevice::ReadGroup;
    // A mode a new file would not get, so keeping it on save shows the old file's mode was carried
    // over.
    QVERIFY(QFile::setPermissions(path, restricted));
    book.SetCell(1, 1, "second");
    QVERIFY(book.Save(path, nullptr));
    QCOMPARE(QFile::permissions(path), restricted);
    XlsxSheet sheet;
    QVERIFY(sheet.load(path));
    QCOMPARE(sheet.text("A1"), QStringLiteral("second"));
    // No temporary or backup file is left in the folder after the replacement.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"plain.txt", "protocol.xlsx"}));
}

void TestWorkbook::windowExportsTheSelectedPage()
{
    QTemporaryDir dir;
    velt::test::Program p;
    QStringList opened;
    // Points the exports at the temporary folder and records the files opened instead of launching
    // a spreadsheet application.
    velt::MainOptions &options = const_cast<velt::MainOptions &>(p.FMain->options());
    options.documentsDir = dir.path();
    options.openFile = [&opened](const QString &path) {
        opened << path;
        return true;
    };
    velt::TFMain &m = *p.FMain;
    // One reading on the live page, expected later in row 3 of that page's export.
    m.TabSheet1->ShowRecord(velt::MakeRecord("10:00:00", 500, 200, 250, velt::TgShown::Measured),
                            [](velt::AlarmQuantity) {});

    // The logger page is selected at start: its empty table.
    m.N1->trigger();
    QCOMPARE(opened.size(), 1);
    XlsxSheet logger;
    QVERIFY(logger.load(opened[0]));
    QVERIFY(logger.text("A3").isEmpty());
    // The status line names the written file in the platform's separators.
    QCOMPARE(p.status(), QStringLiteral("Записано: %1").arg(QDir::toNativeSeparators(opened[0])));
    // The first sheet has a name of its own, not the spreadsheet's default.
    const QByteArray book = velt::test::XlsxPart(opened[0], "xl/workbook.xml");
    // Protocol comes before the summary sheet in the workbook, so it is the sheet that opens
    // first.
    QVERIFY2(book.indexOf("<sheet name=\"Протокол\"") >= 0 &&
                 book.indexOf("<sheet name=\"Протокол\"") < book.indexOf("<sheet name=\"Сводка\""),
             book.constData());

    // The live page: the reading in row 3; a new file each time.
    m.PageControl->setCurrentIndex(0);
    m.N1->trigger();
    QCOMPARE(opened.size(), 2);
    // A second export gets a new file name instead of overwriting the first.
    QVERIFY(opened[1] != opened[0]);
    XlsxSheet live;
    QVERIFY(live.load(opened[1]));
    QCOMPARE(live.text("A3"), QStringLiteral("10:00:00"));
    QCOMPARE(live.text("B3"), QStringLiteral("17.5"));
    QCOMPARE(live.text("J3"), QStringLiteral("49.7"));
    QVERIFY(QFileInfo(opened[1]).fileName().startsWith(QStringLiteral("Протокол измерений микроклимата ")));
}

void TestWorkbook::unwritableFolderReportsOnceAndWritesNothing()
{
    QTemporaryDir dir;
    // A plain file named "file", so the folder "file/protocols" cannot be created.
    QFile blocker(dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    velt::test::Program p;
    QStringList messages, opened;
    velt::MainOptions &options = const_cast<velt::MainOptions &>(p.FMain->options());
    options.documentsDir = dir.filePath("file/protocols");
    options.reportError = [&messages](const QString &text) { messages << text; };
    options.openFile = [&opened](const QString &path) {
        opened << path;
        return true;
    };
    // An export that cannot write returns an empty path.
    QVERIFY(velt::XlsExport(*p.FMain).isEmpty());
    // The failure is reported once, and it names the folder.
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].startsWith(QStringLiteral("Ошибка записи книги ")));
    QVERIFY(messages[0].contains("protocols"));
    QVERIFY(opened.isEmpty());
    // Nothing but the blocking file is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"file"});
}

void TestWorkbook::withoutASpreadsheetApplicationTheMessageSaysWhere()
{
    QTemporaryDir dir;
    velt::test::Program p;
    QStringList messages;
    velt::MainOptions &options = const_cast<velt::MainOptions &>(p.FMain->options());
    options.documentsDir = dir.path();
    options.reportError = [&messages](const QString &text) { messages << text; };
    // Opening the file fails, as it would without an application for it.
    options.openFile = [](const QString &) { return false; };
    const QString path = velt::XlsExport(*p.FMain);
    // The file is still written; the message names it so that the user can find it.
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].contains(QDir::toNativeSeparators(path)));
}

QTEST_MAIN(TestWorkbook)
#include "tst_workbook.moc"
