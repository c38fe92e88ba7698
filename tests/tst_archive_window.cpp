// The window's archive: a session and a download recorded row for row as
// shown, the archive window's list, opened run, export and delete, and an
// archive that cannot be written.

#include "archive/archive_store.h"
#include "tests/support/archive_rows.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/meter_fixture.h"
#include "tests/support/program.h"
#include "tests/support/xlsx_reader.h"
#include "ui/chart_view.h"
#include "ui/form_archive.h"
#include "ui/survey_place_dialog.h"
#include "reports/survey_document.h"
#include "ui/live_page.h"
#include "ui/logger_page.h"
#include "ui/string_grid.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QFileInfo>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using velt::test::Program;
using velt::WorkCategory;

namespace {

// Precondition: the grid has a header row and a trailing empty row; the result holds only the data
// rows between them.
QList<QStringList> shownRows(const velt::StringGrid &grid)
{
    QList<QStringList> rows = grid.grid().Rows();
    rows.removeFirst();  // the header
    rows.removeLast();   // the empty last row
    return rows;
}

// Gives an empty list when the archive does not open or has no run of that kind.
QList<QStringList> archivedRows(const QString &path, const QString &kind)
{
    QList<QStringList> rows;
    QString error;
    // Each call opens the store and frees it on return, so a polling loop reads what has reached
    // the file by then.
    auto store = velt::ArchiveStore::Open(path, &error);
    if (!store)
        return rows;
    const QList<velt::RunSummary> runs = store->ListRuns(kind);
    if (runs.isEmpty())
        return rows;
    // Takes the first run the listing gives, which the tests compare with the newest run shown.
    for (const velt::ArchivedRow &row : velt::test::RowsOf(*store, runs.first().id))
        rows << row.cells();
    return rows;
}

bool downloadDone(Program &p)
{
    // Both conditions: the button's caption is back and the line is no longer busy, within 20 s.
    return QTest::qWaitFor([&] { return p.FMain->ButtonZagruzit->text() == QStringLiteral("Загрузить")
                                        && !p.FMain->link().busy(); },
                           20000);
}

// Every shown row is in the archive, in order; a reading on its way to the
// screen when the user stopped is kept though it is not shown.
bool everyShownRowArchived(const QString &archive, const velt::StringGrid &grid)
{
    const QList<QStringList> shown = shownRows(grid);
    const QList<QStringList> kept = archivedRows(archive, velt::kRunSession);
    // For 5 shown rows, 5 or 6 kept rows pass, and only if the first 5 match the screen cell for
    // cell.
    return kept.size() >= shown.size() && kept.size() <= shown.size() + 1 && kept.mid(0, shown.size()) == shown;
}

}  // namespace

class TestArchiveWindow : public QObject {
    Q_OBJECT
private slots:
    void gridRowsAreWrittenWhenAskedFor();
    void whatIsShownIsRecordedFirst();
    void archiveWindowListsOpensExportsAndDeletes();
    void archiveThatCannotBeWrittenWarnsOnceAndTheSessionGoesOn();
    void lockHeldPastTheBusyTimeoutLosesNoRow();
    void archiveWindowKeepsItsRunAndSaysWhereItWrote();
    void archiveWindowAssessesTheOpenedRun();
    void aRunWithARowMissingShowsTheRowsBeforeIt();
    void pastRunsArePlacedAndTheirSurveyHasItsProtocol();
    void theWindowsRunsCarryThePlaceInForce();
};

namespace {

// Cells named after their source, row and column: "a2/1".
class NamedCells : public velt::GridRowSource {
public:
    explicit NamedCells(QString name) : name_(std::move(name)) {}
    // The row counts from the source's own first row: a source set from grid row 1 gives grid row
    // 3 the text "a2/1" in column 1.
    QString Cell(int row, int col) const override { return QStringLiteral("%1%2/%3").arg(name_).arg(row).arg(col); }

private:
    QString name_;
};

}  // namespace

// An opened run's rows are written as the view asks for them; a cell set
// by hand, rows given to a later source and rows cut off and grown again
// must not show an earlier source's texts.
void TestArchiveWindow::gridRowsAreWrittenWhenAskedFor()
{
    // SetCell and Cells take the column first, then the row.
    velt::StringGridModel grid(2, 1, 1, 0, true);
    grid.SetCell(0, 0, "head");
    grid.SetRowsFrom(1, 4, std::make_shared<NamedCells>("a"));  // rows 1-4: a0…a3
    QCOMPARE(grid.RowCount(), 5);
    // The model reports one row less than RowCount: grid row 0 is served as header data, so model
    // index (2, 1) is grid row 3, column 1, which is source row 2 ("a2/1").
    QCOMPARE(grid.rowCount(), 4);
    QCOMPARE(grid.data(grid.index(2, 1), Qt::DisplayRole).toString(), QStringLiteral("a2/1"));
    QCOMPARE(grid.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("head"));

    // A cell set by hand replaces only that cell; column 1 of the same row still comes from source
    // "a".
    grid.SetCell(0, 2, "set");
    QCOMPARE(grid.Cells(0, 2), QStringLiteral("set"));
    QCOMPARE(grid.Cells(1, 2), QStringLiteral("a1/1"));

    // The grid grows to 6 rows; rows 3 and 4 are taken from "a" and given to "b", while rows 1 and
    // 2 keep "a" and the hand-set cell.
    grid.SetRowsFrom(3, 3, std::make_shared<NamedCells>("b"));  // rows 3-5: b0…b2
    QCOMPARE(grid.RowCount(), 6);
    const QList<QStringList> expected = {{"head", ""},         {"a0/0", "a0/1"}, {"set", "a1/1"},
                                         {"b0/0", "b0/1"},     {"b1/0", "b1/1"}, {"b2/0", "b2/1"}};
    QCOMPARE(grid.Rows(), expected);

    // Inside an earlier source: the rows after the later one keep theirs.
    grid.SetRowsFrom(1, 1, std::make_shared<NamedCells>("c"));
    QCOMPARE(grid.Cells(0, 1), QStringLiteral("c0/0"));
    QCOMPARE(grid.Cells(0, 2), QStringLiteral("set"));

    // Shrinking to 4 drops rows 4 and 5; growing to 7 must give empty rows, not "b"'s texts back.
    grid.SetRowCount(4);
    grid.SetRowCount(7);
    QCOMPARE(grid.Cells(0, 3), QStringLiteral("b0/0"));
    for (int row = 4; row < 7; ++row)
        QVERIFY2(grid.Cells(0, row).isEmpty() && grid.Cells(1, row).isEmpty(),
                 qPrintable(QStringLiteral("row %1 grown again shows \"%2\"").arg(row).arg(grid.Cells(0, row))));
}

void TestArchiveWindow::whatIsShownIsRecordedFirst()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    // The archive path is given to the program, so the session and the download are both recorded
    // there.
    Program p(velt::test::LoggerModel(20, 1), {}, {}, archive);
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    // A 300 ms interval brings readings often enough for the 5 s waits.
    m.TimerInterval.setInterval(300);
    m.ButtonStartStop->click();
    // Each time a row is on the screen, it is in the archive already.
    for (int shown = 1; shown <= 4; ++shown) {
        // RowCount counts the header and the empty last row, so shown + 2 means that many readings
        // are on screen.
        QVERIFY2(QTest::qWaitFor([&] { return m.StringGridD->RowCount() >= shown + 2; }, 5000),
                 qPrintable("waiting for a reading; status: " + p.status()));
        const int onScreen = m.StringGridD->RowCount() - 2;
        const QList<QStringList> kept = archivedRows(archive, velt::kRunSession);
        QVERIFY2(kept.size() >= onScreen, qPrintable(QStringLiteral("%1 shown, %2 kept").arg(onScreen).arg(kept.size())));
    }
    m.ButtonStartStop->click();
    // Only once the line is idle is the last reading either shown or dropped, so the archive must
    // then match the screen exactly.
    QVERIFY2(QTest::qWaitFor([&] { return !m.link().busy(); }, 5000), "waiting for the line");
    QCOMPARE(archivedRows(archive, velt::kRunSession), shownRows(*m.StringGridD));

    m.ButtonZagruzit->click();
    QVERIFY2(downloadDone(p), qPrintable("waiting for the download; status: " + p.status()));
    QCOMPARE(p.status(), QStringLiteral("Загрузка завершена, записей: 20 (дальше память стёрта, адрес 210)"));
    QCOMPARE(archivedRows(archive, velt::kRunDownload), shownRows(*m.StringGridL));

    QString error;
    auto store = velt::ArchiveStore::Open(archive, &error);
    QVERIFY2(store, qPrintable(error));
    const QList<velt::RunSummary> runs = store->ListRuns();
    // Unfiltered, the download comes first and the session second.
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs[0].kind, velt::kRunDownload);
    QCOMPARE(runs[0].ending, QStringLiteral("complete"));
    QCOMPARE(runs[0].meterModel, QStringLiteral("ВИКС/24"));
    QCOMPARE(runs[1].ending, QStringLiteral("stopped"));
    QVERIFY2(runs[1].settings.startsWith(QStringLiteral("interval=")), qPrintable(runs[1].settings));
}

void TestArchiveWindow::archiveWindowListsOpensExportsAndDeletes()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    Program p(velt::test::LoggerModel(20, 1), {}, {}, archive);
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    // Two downloads make two runs of 20 rows each, both on the logger page.
    for (int download = 0; download < 2; ++download) {
        m.ButtonZagruzit->click();
        QVERIFY2(downloadDone(p), qPrintable("waiting for a download; status: " + p.status()));
    }
    // Opens the archive window; the window and its list are filled later, hence the wait.
    m.N10Click();
    QVERIFY2(QTest::qWaitFor([&] { return m.FArchive && m.FArchive->RunList->rowCount() == 2; }, 5000),
             "waiting for the archive window's list");
    velt::TFArchive &a = *m.FArchive;
    QVERIFY(a.isVisible());
    // Column 5 holds the run's row count and column 6 its ending.
    QCOMPARE(a.RunList->item(0, 5)->text(), QStringLiteral("20"));
    QCOMPARE(a.RunList->item(0, 6)->text(), QStringLiteral("завершено"));

    a.OpenRun(0);
    // The newest run: the second download, whose rows follow the first's on
    // the logger page.
    QCOMPARE(shownRows(*a.RunView->StringGridL), shownRows(*m.StringGridL).mid(20));
    QCOMPARE(a.RunView->ChartValue->Count(0), 20);
    // Each point labelled by its row's number, as the logger page's are.
    for (int i = 0; i < 20; i += 19)
        QCOMPARE(a.RunView->ChartValue->Label(0, i), QString::number(a.RunView->ChartValue->XValue(0, i)));

    const QString book = dir.filePath("run.xlsx");
    QVERIFY(a.ExportRun(book));
    velt::test::XlsxSheet sheet;
    QVERIFY(sheet.load(book));
    QCOMPARE(sheet.text("A22"), m.StringGridL->Cells(0, 20));
    // The last data row sits in A22 and nothing follows it.
    QVERIFY(sheet.text("A23").isEmpty());
    const QString csv = dir.filePath("run.csv");
    QVERIFY(a.ExportRun(csv));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // A header line and 20 data lines, split on CRLF.
    QCOMPARE(lines.size(), 21);
    QCOMPARE(lines[20], m.StringGridL->grid().Rows()[20].join(','));
    // For the spreadsheet: ";" between cells, decimal commas, a byte order
    // mark first.
    const QString forExcel = dir.filePath("run-excel.csv");
    QVERIFY(a.ExportRun(forExcel, {}, velt::TableFormat::CsvExcel));
    QFile excelFile(forExcel);
    QVERIFY(excelFile.open(QIODevice::ReadOnly));
    const QByteArray excelBytes = excelFile.readAll();
    QVERIFY(excelBytes.startsWith("\xEF\xBB\xBF"));
    const QStringList excelLines = QString::fromUtf8(excelBytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(excelLines.size(), 21);
    QStringList lastRow = m.StringGridL->grid().Rows()[20];
    // Decimal points become commas in every column but the first, which keeps its text.
    for (int c = 1; c < lastRow.size(); ++c)
        lastRow[c].replace('.', ',');
    QCOMPARE(excelLines[20], lastRow.join(';'));

    QString asked;
    // The confirm hook stands in for the dialog: it records the question and declines, so nothing
    // may be deleted.
    a.confirm = [&asked](const QString &question) {
        asked = question;
        return false;
    };
    QVERIFY(!a.DeleteOpenedRun());
    QVERIFY(asked.startsWith(QStringLiteral("Удалить из архива")));
    QCOMPARE(a.RunList->rowCount(), 2);
    a.confirm = [](const QString &) { return true; };
    // Confirmed, the delete succeeds and the list drops to one run.
    QVERIFY(a.DeleteOpenedRun());
    QCOMPARE(a.RunList->rowCount(), 1);
}

void TestArchiveWindow::archiveThatCannotBeWrittenWarnsOnceAndTheSessionGoesOn()
{
    QTemporaryDir dir;
    {
        // A plain file named "blocked" is made, so the archive path under it cannot be created.
        QFile blocker(dir.filePath("blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    Program p({}, {}, {}, dir.filePath("blocked/archive.sqlite"));
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    QVERIFY2(QTest::qWaitFor([&] { return m.ArchiveWarning && m.ArchiveWarning->isVisibleTo(&m); }, 5000),
             "waiting for the archive's warning");
    QVERIFY2(m.ArchiveWarning->text().startsWith(QStringLiteral("Архив недоступен: ")),
             qPrintable(m.ArchiveWarning->text()));
    m.TimerInterval.setInterval(300);
    m.ButtonStartStop->click();
    // Five grid rows, counting the header and the empty row, show the session kept measuring
    // without the archive.
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridD->RowCount() >= 5; }, 5000),
             qPrintable("waiting for readings without the archive; status: " + p.status()));
    m.ButtonStartStop->click();
}

void TestArchiveWindow::lockHeldPastTheBusyTimeoutLosesNoRow()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    Program p({}, {}, {}, archive);
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    m.TimerInterval.setInterval(300);
    m.ButtonStartStop->click();
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridD->RowCount() >= 4; }, 5000),
             qPrintable("waiting for two readings; status: " + p.status()));
    {
        // Longer than the 2 s an append waits for a lock.
        velt::test::HeldWriteLock lock;
        QVERIFY(lock.Take(archive));
        QVERIFY2(QTest::qWaitFor([&] { return m.ArchiveWarning->isVisibleTo(&m); }, 8000),
                 "waiting for the rows that wait to be told");
        // The warning's count of waiting rows takes either the plural or the singular ending, so
        // both texts are accepted.
        QVERIFY2(m.ArchiveWarning->text().contains(QStringLiteral(" ждут записи)"))
                     || m.ArchiveWarning->text().contains(QStringLiteral(" ждёт записи)")),
                 qPrintable(m.ArchiveWarning->text()));
        // Keeps the lock 1.5 s longer so more rows queue up; the lock is released when the block
        // ends.
        QTest::qWait(1500);
    }
    // With the lock gone the waiting rows are written and the warning must go.
    QVERIFY2(QTest::qWaitFor([&] { return !m.ArchiveWarning->isVisibleTo(&m); }, 8000),
             qPrintable("waiting for the waiting rows to be written: " + m.ArchiveWarning->text()));
    m.ButtonStartStop->click();
    QVERIFY2(QTest::qWaitFor([&] { return !m.link().busy(); }, 5000), "waiting for the line");
    QVERIFY2(QTest::qWaitFor([&] { return everyShownRowArchived(archive, *m.StringGridD); }, 5000),
             qPrintable(QStringLiteral("waiting for every shown row in the archive: %1 shown, %2 kept")
                            .arg(shownRows(*m.StringGridD).size())
                            .arg(archivedRows(archive, velt::kRunSession).size())));

    // The next run records as the first did; its rows follow the first
    // run's in the table.
    const int before = static_cast<int>(shownRows(*m.StringGridD).size());
    m.ButtonStartStop->click();
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridD->RowCount() >= before + 4; }, 5000), "waiting for the next run");
    m.ButtonStartStop->click();
    QVERIFY2(QTest::qWaitFor([&] { return !m.link().busy(); }, 5000), "waiting for the line");
    // Same rule as everyShownRowArchived, applied to the rows the second run added.
    const auto nextRunKept = [&] {
        const QList<QStringList> shown = shownRows(*m.StringGridD).mid(before);
        const QList<QStringList> kept = archivedRows(archive, velt::kRunSession);
        return kept.size() >= shown.size() && kept.size() <= shown.size() + 1 && kept.mid(0, shown.size()) == shown;
    };
    QVERIFY2(QTest::qWaitFor(nextRunKept, 5000), "waiting for the next run's rows in the archive");
}

void TestArchiveWindow::archiveWindowKeepsItsRunAndSaysWhereItWrote()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    QVERIFY(velt::test::MakeArchive(archive, 5));
    {
        // A second run, never ended: its program was killed.
        QString error;
        // The store is freed at the end of the block without the run being ended, so the archive
        // holds a run with no ending.
        auto store = velt::ArchiveStore::Open(archive, &error);
        QVERIFY2(store, qPrintable(error));
        velt::RunStart start;
        start.kind = velt::kRunSession;
        const qint64 run = store->BeginRun(start);
        QVERIFY(velt::test::AppendReading(*store, run, 1, QStringLiteral("10:00:00"), QDateTime::currentDateTimeUtc(), 500, 250, 300));
    }
    velt::TFArchive a(archive);
    a.documentsDir = dir.filePath("documents");
    QVERIFY(QDir().mkpath(a.documentsDir));
    QStringList reported;
    // Every error the window reports is collected; the test ends requiring none.
    a.reportError = [&reported](const QString &text) { reported << text; };
    a.Reload();
    QCOMPARE(a.RunList->rowCount(), 2);
    a.OpenRun(0);  // the newest: the unfinished one
    QVERIFY2(a.RunTitle->text().contains(QStringLiteral("(не завершён)")), qPrintable(a.RunTitle->text()));
    // The unfinished run's title must not show a dash with nothing before the comma.
    QVERIFY2(!a.RunTitle->text().contains(QStringLiteral("— ,")), qPrintable(a.RunTitle->text()));

    a.OpenRun(1);
    const qint64 opened = a.openedRun();
    const QString suggested = a.SuggestedExportPath(QStringLiteral(".xlsx"));
    // The proposed name sits in documentsDir and begins with the protocol title and a year.
    QVERIFY2(suggested.startsWith(a.documentsDir + QStringLiteral("/Протокол измерений микроклимата 20")), qPrintable(suggested));
    // No ':' in the file name, so the run's time is not written with colons in the name.
    QVERIFY2(suggested.endsWith(QStringLiteral(".xlsx")) && !QFileInfo(suggested).fileName().contains(':'),
             qPrintable(suggested));
    QVERIFY(a.ExportRun(suggested));
    QCOMPARE(a.ExportNote->text(), QStringLiteral("Записано: %1").arg(suggested));
    // That name is taken now: the next proposal is another.
    QVERIFY(a.SuggestedExportPath(QStringLiteral(".xlsx")).endsWith(QStringLiteral(" (2).xlsx")));

    // Reopened, the window shows the run it showed.
    a.Reload();
    // Reload keeps the opened run, not the newest one.
    QCOMPARE(a.openedRun(), opened);
    QVERIFY(a.RunTitle->text().contains(QStringLiteral("записей: 5")));
    QVERIFY2(reported.isEmpty(), qPrintable(reported.join('\n')));
}

void TestArchiveWindow::archiveWindowAssessesTheOpenedRun()
{
    // A live run from 23:58 to 00:01 by the workstation's clock.
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    QVERIFY(velt::test::MakeRunPastMidnight(archive));
    velt::TFArchive a(archive);
    QStringList reported;
    a.reportError = [&reported](const QString &text) { reported << text; };
    a.Reload();
    a.OpenRun(0);
    // Maps each assessment line's label in column 0 to its value in column 1.
    const auto shown = [&a] {
        QMap<QString, QString> lines;
        for (int row = 0; row < a.RunAssessment->rowCount(); ++row)
            lines.insert(a.RunAssessment->item(row, 0)->text(), a.RunAssessment->item(row, 1)->text());
        return lines;
    };
    // No category chosen: the panel says where to choose one.
    QCOMPARE(shown().value(QStringLiteral("Категория работ не выбрана")), QStringLiteral("выберите её в окне «Настройки»"));

    WorkCategory category = WorkCategory::IIa;
    // The category comes from a function, so changing the local variable changes what the next
    // assessment uses.
    a.workCategory = [&category] { return category; };
    a.ShowAssessment();
    QMap<QString, QString> lines = shown();
    QCOMPARE(lines.value(QStringLiteral("Показаний")), QStringLiteral("4"));
    QCOMPARE(lines.value(QStringLiteral("Категория работ")), QStringLiteral("IIа"));
    QCOMPARE(lines.value(QStringLiteral("Период")), QStringLiteral("01.07.2026 23:58 — 02.07.2026 00:01"));
    QVERIFY(!lines.value(QStringLiteral("Класс условий труда")).isEmpty());
    // No WBGT line while no conditions are given.
    QVERIFY(!lines.contains(QStringLiteral("Оценка WBGT")));
    // Opened with the category chosen, the run is assessed as it is shown
    // (on another thread): the same lines.
    a.OpenRun(0);
    // The run is opened again with the category set; the lines must equal those from
    // ShowAssessment.
    QCOMPARE(shown(), lines);

    a.wbgtConditions = [] { return std::optional<velt::WbgtConditions>(velt::WbgtConditions{2, true, "work"}); };
    a.ShowAssessment();
    lines = shown();
    // With the WBGT conditions given, the reference value is 28.2, and the verdict may be either
    // result.
    QCOMPARE(lines.value(QStringLiteral("WBGT референтный, °C")), QStringLiteral("28.2"));
    QVERIFY(QStringList({"в норме", "превышено"}).contains(lines.value(QStringLiteral("Оценка WBGT"))));

    // Exported, the rows carry their dates and the header the run's.
    const QString book = dir.filePath("run.xlsx");
    velt::ProtocolDetails details;
    details.category = category;
    QVERIFY(a.ExportRun(book, details));
    velt::test::XlsxSheet table;
    QVERIFY(table.load(book));
    // Data rows start at A3; the fourth reading, after midnight, is in A6 and carries the next
    // day's date.
    QCOMPARE(table.text("A3"), QStringLiteral("23:58:00 1.7.26"));
    QCOMPARE(table.text("A6"), QStringLiteral("00:01:00 2.7.26"));
    velt::test::XlsxSheet summary;
    // The summary is loaded from the workbook's second sheet.
    QVERIFY(summary.load(book, nullptr, 2));
    QCOMPARE(velt::test::ValuesBesideLabels(summary).value("Дата измерений"), QStringLiteral("01.07.2026 — 02.07.2026"));
    // The window's own table keeps the times as recorded.
    QCOMPARE(a.RunView->StringGridL->Cells(0, 1), QStringLiteral("23:58:00"));
    QVERIFY2(reported.isEmpty(), qPrintable(reported.join('\n')));
}

// Two past runs marked in the archive window as two points of one
// workplace: the list shows where each was measured, the place goes to the
// central archive again, and the survey's protocol judges both.
// A row gone from the middle of a run (a page lost to damage) must not
// pass for the run's end: the rows before it are shown and assessed, and
// the window says how many of the run's it read.
void TestArchiveWindow::aRunWithARowMissingShowsTheRowsBeforeIt()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    QVERIFY(velt::test::MakeRunPastMidnight(archive));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cut"));
        db.setDatabaseName(archive);
        QVERIFY(db.open());
        QSqlQuery cut(db);
        // The third row is deleted through a separate connection, leaving a gap between seq 2 and
        // seq 4; exactly one row must be affected.
        QVERIFY2(cut.exec(QStringLiteral("DELETE FROM rows WHERE seq = 3")), qPrintable(cut.lastError().text()));
        QCOMPARE(cut.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cut"));
    velt::TFArchive a(archive);
    QStringList reported;
    a.reportError = [&reported](const QString &text) { reported << text; };
    a.workCategory = [] { return WorkCategory::IIa; };
    a.Reload();
    a.OpenRun(0);
    // Exactly one report, counting 2 of the run's 4 rows: the row after the gap is not shown
    // either.
    QCOMPARE(reported, QStringList{QStringLiteral("Архив повреждён: прочитано 2 из 4 записей")});
    QVERIFY2(a.RunTitle->text().endsWith(QStringLiteral("записей: 2")), qPrintable(a.RunTitle->text()));
    QCOMPARE(a.RunView->rows().size(), 2);
    // The last row kept is the one in grid row 2, the second data row.
    QCOMPARE(a.RunView->rows().last().record.time, a.RunView->StringGridL->Cells(0, 2));
    QString readings;
    for (int row = 0; row < a.RunAssessment->rowCount(); ++row)
        if (a.RunAssessment->item(row, 0)->text() == QStringLiteral("Показаний"))
            readings = a.RunAssessment->item(row, 1)->text();
    QCOMPARE(readings, QStringLiteral("2"));
}

void TestArchiveWindow::pastRunsArePlacedAndTheirSurveyHasItsProtocol()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    // Two calls on the same file give two runs of 20 rows each.
    QVERIFY(velt::test::MakeArchive(archive, 20));
    QVERIFY(velt::test::MakeArchive(archive, 20));
    velt::TFArchive a(archive);
    QStringList reported;
    a.reportError = [&reported](const QString &text) { reported << text; };
    velt::SurveyPlace given;
    given.survey = QStringLiteral("Цех 2, июль");
    given.organisation = QStringLiteral("АО «Литейщик»");
    given.workplace = QStringLiteral("Пульт");
    given.area = 60;
    given.posture = velt::kPostureSitting;
    given.height = 1.0;
    // The place dialog is replaced: it fills in the test's place and accepts.
    a.askPlace = [&given](velt::SurveyPlace &place) {
        place = given;
        return true;
    };
    a.Reload();
    a.OpenRun(0);
    QVERIFY(a.ButtonPlace->isEnabled());
    // The survey protocol needs runs placed in a survey; none is placed yet.
    QVERIFY2(!a.ButtonSurveyProtocol->isEnabled(), "a run of no survey has no survey protocol");
    // Each run gets its own point, 1 and then 2, and column 8 of the list must show the place's
    // text.
    for (int row : {0, 1}) {
        given.point = row + 1;
        a.OpenRun(row);
        a.ButtonPlace->click();
        QCOMPARE(a.RunList->item(row, 8)->text(), velt::SurveyPlaceText(given));
    }
    {
        QString error;
        // Read again from the file, both runs must carry the workplace, with a nonzero edit count.
        const auto store = velt::ArchiveStore::OpenForReading(archive, &error);
        QVERIFY2(store, qPrintable(error));
        const QList<velt::RunSummary> runs = store->ListRuns();
        QCOMPARE(runs.size(), 2);
        for (const velt::RunSummary &run : runs) {
            QCOMPARE(run.place.workplace, given.workplace);
            QVERIFY2(run.placeEdits > 0, "a place set afterwards is forwarded again");
        }
    }
    QVERIFY(a.ButtonSurveyProtocol->isEnabled());
    const QString book = dir.filePath("survey.xlsx");
    // Returns the book's path only if the proposed name holds the survey's name; otherwise an
    // empty path.
    a.askSurveyProtocolPath = [&book](const QString &suggested) {
        return suggested.contains(QStringLiteral("Цех 2, июль")) ? book : QString();
    };
    a.ButtonSurveyProtocol->click();
    QVERIFY2(reported.isEmpty(), qPrintable(reported.join('\n')));
    QCOMPARE(a.ExportNote->text(), QStringLiteral("Записано: %1").arg(QDir::toNativeSeparators(book)));
    velt::test::XlsxSheet sheet;
    QString error;
    QVERIFY2(sheet.load(book, &error), qPrintable(error));
    QMap<QString, QString> lines;
    // Each label in column A is mapped to the value in column D of the same row.
    for (int row = 1; row <= sheet.lastRow(); ++row)
        lines.insert(sheet.text(QStringLiteral("A%1").arg(row)), sheet.text(QStringLiteral("D%1").arg(row)));
    QVERIFY(lines.contains(QStringLiteral("Рабочее место: Пульт")));
    QCOMPARE(lines.value(velt::kPointsLine),
             QStringLiteral("2 из 4 рекомендуемых для 60 м²: недостаточно, не хватает 2 точек"));
    QCOMPARE(lines.value(velt::kMissingHeightsLine), QStringLiteral("т. 1: 0.1 м; т. 2: 0.1 м"));
    QVERIFY(!lines.value(velt::kWorkplaceClassLine).isEmpty());

    // A place that cannot be: said, and the run keeps the one it has.
    given.survey.clear();
    // With the survey name cleared, placing the run must fail with one report mentioning the
    // survey, and column 8 must keep the earlier place.
    a.OpenRun(0);
    a.ButtonPlace->click();
    QCOMPARE(reported.size(), 1);
    QVERIFY2(reported[0].contains(QStringLiteral("обследованию")), qPrintable(reported[0]));
    QCOMPARE(a.RunList->item(0, 8)->text().isEmpty(), false);
}

// The place set in the main window marks the session under way and every
// run after it, also in the next session of the program.
void TestArchiveWindow::theWindowsRunsCarryThePlaceInForce()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    Program p(velt::test::LoggerModel(20, 1), {}, {}, archive);
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    velt::SurveyPlace place;
    place.survey = QStringLiteral("Цех 2, июль");
    place.workplace = QStringLiteral("Пульт");
    place.point = 1;
    place.height = 0.1;
    place.posture = velt::kPostureStanding;
    // The place in force has point 1 before the session starts.
    m.SetPlace(place);
    m.TimerInterval.setInterval(300);
    m.ButtonStartStop->click();
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridD->RowCount() >= 4; }, 5000),
             qPrintable("waiting for two readings; status: " + p.status()));
    // Moved to the next point while the session runs.
    place.point = 2;
    // The hook is set through const_cast on the options the window holds, so the window's place
    // dialog calls this lambda.
    velt::MainOptions &options = const_cast<velt::MainOptions &>(m.options());
    options.askPlace = [&place](velt::SurveyPlace &asked) {
        // Accepts only if point 1, the place in force, is offered, and then returns point 2.
        if (asked.point != 1)
            return false;  // the place in force is offered
        asked = place;
        return true;
    };
    // Setting the place while the session runs must report the new place in the status line.
    m.N13->trigger();
    QCOMPARE(p.status(), QStringLiteral("Место измерения: %1").arg(velt::SurveyPlaceText(place)));
    m.ButtonStartStop->click();
    QVERIFY2(QTest::qWaitFor([&] { return !m.link().busy(); }, 5000), "waiting for the line");
    m.ButtonZagruzit->click();
    QVERIFY2(downloadDone(p), qPrintable("waiting for the download; status: " + p.status()));

    QString error;
    auto store = velt::ArchiveStore::Open(archive, &error);
    QVERIFY2(store, qPrintable(error));
    const QList<velt::RunSummary> runs = store->ListRuns();
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs[0].kind, velt::kRunDownload);
    // Both the download and the session that started with point 1 end up with the point-2 place.
    QCOMPARE(runs[0].place, place);
    QCOMPARE(runs[1].place, place);
    // The remembered place is point 2 as well, so the program's next session starts with it.
    QCOMPARE(velt::RememberedPlace(), place);
    m.SetPlace({});  // the tests after this one measure outside any survey
}

QTEST_MAIN(TestArchiveWindow)
#include "tst_archive_window.moc"
