// The logger page: download into the table and the four curves, progress,
// cancel, a meter falling silent, and the chart's quantity and time labels.

#include "link/commands.h"
#include "link/qt_serial_port.h"
#include "link/status_texts.h"
#include "tests/support/meter_fixture.h"
#include "tests/support/program.h"
#include "ui/chart_view.h"
#include "ui/download_progress.h"
#include "ui/logger_page.h"
#include "ui/string_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QSet>
#include <QSpinBox>
#include <QPushButton>
#include <QTest>

using velt::test::Program;

namespace {

// The logger page on screen, and the ticks and labels of its chart's bottom
// axis as drawn.
bool showBottomAxis(velt::TFMain &m, QVector<double> &ticks, QVector<QString> &labels)
{
    // Page 1 is the one the chart sits on; the axis is only drawn, and its range only settled,
    // once the window is exposed, so a failed expose returns false rather than reading a stale
    // axis.
    m.PageControl->setCurrentIndex(1);
    m.show();
    if (!QTest::qWaitForWindowExposed(&m))
        return false;
    // The replot fixes the axis range before the ticker is asked for ticks. Without it, generate
    // could work from the range before the last download.
    m.ChartValue->replot();
    // The ticker fills the tick positions and their label texts. The null pointer skips sub-ticks,
    // which no caller checks.
    m.ChartValue->xAxis->ticker()->generate(m.ChartValue->xAxis->range(), QLocale::c(), 'g', 6, ticks, nullptr,
                                            &labels);
    return true;
}

// A download counts as done only when both conditions hold. The button's caption must be back to
// its idle text, and the link thread must no longer be busy. The caption alone could come back
// while the line is still held.
bool downloadDone(Program &p, int timeoutMs = 20000)
{
    return QTest::qWaitFor([&] { return p.FMain->ButtonZagruzit->text() == QStringLiteral("Загрузить")
                                        && !p.FMain->link().busy(); },
                           timeoutMs);
}

}  // namespace

// Each slot builds its own Program with a simulated meter, so no state passes from one test to the
// next. Several slots use a paced line so that a download lasts long enough to act on midway.
class TestLoggerWindow : public QObject {
    Q_OBJECT
private slots:
    void fullMemoryFillsTableAndCurves();
    void breakEndsTheDownloadAndSaysHowManyCame();
    void secondDownloadFollowsTheFirst();
    void cancelKeepsTheRecordsRead();
    void silentMeterKeepsTheRecordsAndSaysSo();
    void selectorShowsOneCurveAtATime();
    void downloadWithoutAnswerKeepsThePreviousPage();
    void emptyLoggerSaysSo();
    void closingTheWindowEndsTheDownloadAndFreesThePort();
    void sessionGoesOnThroughADownload();
    void startDuringADownloadSaysWhy();
    void timeColumnFitsItsLabels();
    void focusStaysOffTheClockAfterCancel();
};

namespace {

// Collects the live table's time column, skipping header row 0 and the trailing empty last row
// that every grid here keeps.
QStringList timeLabels(const velt::TFMain &m)
{
    QStringList labels;
    for (int row = 1; row < m.StringGridD->RowCount() - 1; ++row)
        labels << m.StringGridD->Cells(0, row);
    return labels;
}

}  // namespace

void TestLoggerWindow::sessionGoesOnThroughADownload()
{
    // 120 records at the line's pace take some seconds, several readings'
    // worth at 1.1 s: each of those is skipped, none queued.
    velt::sim::LineFaults paced;
    paced.paced = true;
    Program p(velt::test::LoggerModel(120, 0), paced);
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    // A tick every 1.1 s makes several session readings fall inside the paced download of 120
    // records.
    m.TimerInterval.setInterval(1100);
    m.ButtonStartStop->click();
    // Three rows means the header, the empty last row and at least one reading: the session is
    // running before the download starts.
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridD->RowCount() >= 3; }, 5000),
             qPrintable("waiting for the session's first row; status: " + p.status()));
    m.ButtonZagruzit->click();
    // This status appears only when a session tick comes while the download holds the line, which
    // proves a reading was skipped.
    QVERIFY2(QTest::qWaitFor([&] { return p.status().startsWith(QStringLiteral("Идёт загрузка логгера")); }, 10000),
             qPrintable("waiting for a reading skipped during the download; status: " + p.status()));
    const int rowsInDownload = m.StringGridD->RowCount();
    QVERIFY2(downloadDone(p, 60000), qPrintable("waiting for the download; status: " + p.status()));
    // 120 records plus the header and the empty last row.
    QCOMPARE(m.StringGridL->RowCount(), 122);
    QCOMPARE(m.ButtonStartStop->text(), QStringLiteral("Стоп"));
    // Nothing queued came back at the end: the session goes on at its ticks.
    QVERIFY(m.StringGridD->RowCount() <= rowsInDownload + 1);
    const int rowsAfter = m.StringGridD->RowCount();
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridD->RowCount() >= rowsAfter + 2; }, 10000),
             qPrintable("waiting for two readings after the download; status: " + p.status()));
    m.ButtonStartStop->click();
    QVERIFY2(QTest::qWaitFor([&] { return !m.link().busy(); }, 5000), "waiting for the line to fall free");
    const QStringList labels = timeLabels(m);
    // Every time label is unique, so no reading was shown twice.
    QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
    // There is one readings command on the simulated meter for each live row, so each reading
    // asked for produced exactly one row.
    QCOMPARE(p.meter->commandCount(velt::CmdReadings), static_cast<int>(labels.size()));
}

void TestLoggerWindow::startDuringADownloadSaysWhy()
{
    velt::sim::LineFaults paced;
    paced.paced = true;
    Program p(velt::test::LoggerModel(3000, 0), paced);
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    m.ButtonZagruzit->click();
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridL->RowCount() > 3; }, 10000), "waiting for the download");
    m.ButtonStartStop->click();
    // Start pressed during a download still starts the session: the caption turns and the button
    // stays enabled. The status counts skipped readings from zero.
    QCOMPARE(m.ButtonStartStop->text(), QStringLiteral("Стоп"));
    QVERIFY(m.ButtonStartStop->isEnabled());
    QCOMPARE(p.status(), QStringLiteral("Идёт загрузка логгера, показания пропущены: 0"));
    m.Progress->ButtonCancel->click();
    QVERIFY2(downloadDone(p), "waiting for the cancelled download");
    // Stops the session begun above once the line is free again.
    m.ButtonStartStop->click();
}

void TestLoggerWindow::timeColumnFitsItsLabels()
{
    // Two-digit hours, minutes, days and months: the widest labels.
    velt::sim::MeterModel model = velt::test::LoggerModel(3, 1);
    model.logger.startMonth = 12;
    model.logger.startDay = 28;
    model.logger.startHour = 23;
    model.logger.startMinute = 58;
    Program p(model);
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    m.ButtonZagruzit->click();
    QVERIFY2(downloadDone(p), "waiting for the download");
    // The first record carries the start time set above, giving the longest label the format can
    // produce.
    QCOMPARE(m.StringGridL->Cells(0, 1), QStringLiteral("23:58 28.12.17"));
    m.resize(1200, 600);
    m.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    const QFontMetrics metrics(m.StringGridL->font());
    for (int row = 1; row < m.StringGridL->RowCount() - 1; ++row) {
        const QString label = m.StringGridL->Cells(0, row);
        // Each label must fit inside the first column with a margin of more than 6 pixels,
        // measured in the grid's own font.
        QVERIFY2(m.StringGridL->columnWidth(0) > metrics.horizontalAdvance(label) + 6, qPrintable(label));
    }
}

void TestLoggerWindow::focusStaysOffTheClockAfterCancel()
{
    velt::sim::LineFaults paced;
    paced.paced = true;
    Program p(velt::test::LoggerModel(3000, 0), paced);
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    m.show();
    // Focus is only tracked for the active window, so waiting for activation is needed before
    // focusWidget means anything.
    QVERIFY(QTest::qWaitForWindowActive(&m));
    m.ButtonZagruzit->click();
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridL->RowCount() > 3; }, 10000), "waiting for the download");
    m.Progress->ButtonCancel->setFocus();
    // Space on the focused Cancel button leaves focus on a widget that then hides. Qt must move
    // focus elsewhere when the progress panel disappears.
    QTest::keyClick(m.Progress->ButtonCancel, Qt::Key_Space);
    QVERIFY2(downloadDone(p), "waiting for the cancelled download");
    QWidget *focus = QApplication::focusWidget();
    // isAncestorOf also catches focus landing on a spin box's inner editor rather than the box
    // itself.
    for (QWidget *field : {static_cast<QWidget *>(m.CSpinEditChas), static_cast<QWidget *>(m.CSpinEditMin),
                           static_cast<QWidget *>(m.CSpinEditDen), static_cast<QWidget *>(m.CSpinEditMes),
                           static_cast<QWidget *>(m.CSpinEditGod)})
        QVERIFY2(focus != field && !field->isAncestorOf(focus), qPrintable(field->objectName()));
}

void TestLoggerWindow::downloadWithoutAnswerKeepsThePreviousPage()
{
    Program p(velt::test::LoggerModel(20, 1));
    QVERIFY(p.identify());
    p.FMain->ButtonZagruzit->click();
    QVERIFY2(downloadDone(p), "waiting for the first download");
    velt::sim::LineFaults dead;
    dead.dead = true;
    p.meter->setFaults(dead);
    // The second download meets a line that never answers.
    p.FMain->ButtonZagruzit->click();
    QVERIFY2(downloadDone(p), "waiting for the unanswered download");
    QCOMPARE(p.status(), velt::kTextNoReply);
    // The first download's 20 rows, its time at row 20 and its 20 points all survive the failed
    // one.
    QCOMPARE(p.FMain->StringGridL->RowCount(), 22);
    QCOMPARE(p.FMain->StringGridL->Cells(0, 20), QStringLiteral("8:19 9.3.17"));
    QCOMPARE(p.FMain->ChartValue->Count(0), 20);
}

void TestLoggerWindow::emptyLoggerSaysSo()
{
    Program p(velt::test::LoggerModel(0, 1));
    QVERIFY(p.identify());
    p.FMain->ButtonZagruzit->click();
    QVERIFY2(downloadDone(p), "waiting for the download of an empty logger");
    QCOMPARE(p.status(), QStringLiteral("Логгер пуст"));
    QCOMPARE(p.FMain->StringGridL->RowCount(), 2);
    QCOMPARE(p.FMain->ChartValue->Count(0), 0);
}

void TestLoggerWindow::closingTheWindowEndsTheDownloadAndFreesThePort()
{
    velt::sim::LineFaults paced;
    paced.paced = true;
    Program p(velt::test::LoggerModel(3000, 0), paced);
    QVERIFY(p.identify());
    p.FMain->ButtonZagruzit->click();
    QVERIFY2(QTest::qWaitFor([&] { return p.FMain->StringGridL->RowCount() > 10; }, 10000),
             "waiting for ten logger rows");
    // "Выход": the window closes and the program's end destroys it.
    p.FMain->N9Click();
    p.FMain.reset();
    const std::size_t asked = p.meter->loggerAddresses().size();
    QVERIFY2(asked < 200, qPrintable(QStringLiteral("records asked for: %1").arg(asked)));
    velt::QtSerialPort port;
    QCOMPARE(port.open(QString::fromStdString(p.meter->devicePath())), velt::OpenOutcome::Opened);
    port.close();
    QTest::qWait(300);
    QCOMPARE(p.meter->loggerAddresses().size(), asked);  // nothing more on the line
}

void TestLoggerWindow::fullMemoryFillsTableAndCurves()
{
    Program p(velt::test::LoggerModel(3000, 0));
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    int ticks = 0;
    QTimer heartbeat;
    // The heartbeat counts event-loop turns during the download. More than 20 at a 20 ms period
    // shows the window kept processing events while records came in.
    QObject::connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
    heartbeat.start(20);

    m.ButtonZagruzit->click();
    QCOMPARE(m.ButtonZagruzit->text(), QStringLiteral("Загрузка данных, ждите ...."));
    // isVisibleTo covers the window not yet being shown, where isVisible alone would be false.
    QVERIFY(m.Progress->isVisible() || m.Progress->isVisibleTo(&m));
    QVERIFY(!m.ButtonReadMemo->isEnabled());
    QVERIFY(!m.ButtonSave->isEnabled());
    // More than 100 rows while the download still runs shows that rows appear as records arrive,
    // not all at the end.
    QTRY_VERIFY_WITH_TIMEOUT(m.StringGridL->RowCount() > 100, 10000);
    QVERIFY(m.Progress->text().startsWith(QStringLiteral("Записей: ")));
    QVERIFY(downloadDone(p, 60000));
    QVERIFY2(ticks > 20, qPrintable(QString::number(ticks)));

    // 3000 records plus the header and an empty last row, which Cells(0, 3001) confirms.
    QCOMPARE(m.StringGridL->RowCount(), 3002);
    QVERIFY(m.StringGridL->Cells(0, 3001).isEmpty());
    QCOMPARE(m.StringGridL->Cells(0, 1), QStringLiteral("8:0 9.3.17"));
    for (int series = 0; series < 4; ++series)
        QCOMPARE(m.ChartValue->Count(series), 3000);
    // X is the record's address: record k at 10·k, so point 0 (row 1) is at 10 and point 2999 at
    // 30000. The last address asked of the meter matches.
    QCOMPARE(m.ChartValue->XValue(0, 0), 10.0);
    QCOMPARE(m.ChartValue->XValue(0, 2999), 30000.0);
    QCOMPARE(m.ChartValue->Label(0, 0), QStringLiteral("10"));
    QCOMPARE(m.ChartValue->Colour(0), QColor(255, 0, 0));
    QCOMPARE(m.ChartValue->Colour(3), QColor(0, 255, 255));
    // Row k's cells and point k - 1 carry the same values.
    QCOMPARE(m.StringGridL->Cells(1, 1), QString::number(m.ChartValue->YValue(0, 0)));
    // Column 5 of row 2 matches series 3, point 1.
    QCOMPARE(m.StringGridL->Cells(5, 2), QString::number(m.ChartValue->YValue(3, 1)));
    QCOMPARE(int(p.meter->loggerAddresses().back()), 30000);
    QVERIFY(m.ButtonReadMemo->isEnabled());
    QVERIFY(!m.Progress->isVisibleTo(&m));
    // The simulated meter recorded no breach of the line's dialogue during the whole download.
    QVERIFY(p.meter->violations().empty());
}

void TestLoggerWindow::breakEndsTheDownloadAndSaysHowManyCame()
{
    Program p(velt::test::LoggerModel(3000, 1, 57));
    QVERIFY(p.identify());
    p.FMain->StatusBar->SetText(velt::StatusPanel::Message, "before");
    p.FMain->ButtonZagruzit->click();
    QVERIFY(downloadDone(p));
    // 57 records plus the two extra rows. The record at address 580 (record 58 at 10 per record)
    // ends the download, and the status names it.
    QCOMPARE(p.FMain->StringGridL->RowCount(), 59);
    QCOMPARE(p.status(), QStringLiteral("Загрузка завершена, записей: 57 (запись по адресу 580 нарушает последовательность часов)"));
}

void TestLoggerWindow::secondDownloadFollowsTheFirst()
{
    Program p(velt::test::LoggerModel(20, 1));
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    m.ButtonZagruzit->click();
    QVERIFY(downloadDone(p));
    QCOMPARE(m.StringGridL->RowCount(), 22);
    m.ButtonZagruzit->click();
    QVERIFY(downloadDone(p));
    // The second download appends to the first: 20 + 20 records + 2 rows, and 40 points.
    QCOMPARE(m.StringGridL->RowCount(), 42);
    QCOMPARE(m.ChartValue->Count(0), 40);
    QCOMPARE(m.StringGridL->Cells(0, 0), QStringLiteral("Время"));
    QCOMPARE(m.StringGridL->Cells(0, 20), QStringLiteral("8:19 9.3.17"));
    // Row 21 starts the second download's records again from the first time label.
    QCOMPARE(m.StringGridL->Cells(0, 21), QStringLiteral("8:0 9.3.17"));
    QCOMPARE(m.StringGridL->Cells(0, 40), QStringLiteral("8:19 9.3.17"));
    // For 20 records the next address, 210, is where the download stopped.
    QCOMPARE(p.status(), QStringLiteral("Загрузка завершена, записей: 20 (дальше память стёрта, адрес 210)"));
    // Each series in ascending address order.
    for (int series = 0; series < 4; ++series)
        for (int i = 1; i < m.ChartValue->Count(series); ++i)
            QVERIFY(m.ChartValue->XValue(series, i - 1) <= m.ChartValue->XValue(series, i));
    // Each point is labelled with its own record's address and time, though
    // the second download's points lie among the first one's.
    for (int i = 0; i < m.ChartValue->Count(0); ++i)
        QCOMPARE(m.ChartValue->Label(0, i), QString::number(m.ChartValue->XValue(0, i)));
    QVector<double> ticks;
    QVector<QString> labels;
    // Both downloads share addresses 10 to 200, so each tick maps back to a row by dividing by 10.
    // Tick 10 gives row 1, and the first download's row carries the same time as the second's.
    QVERIFY(showBottomAxis(m, ticks, labels));
    QVERIFY(ticks.size() > 2);
    for (int i = 0; i < ticks.size(); ++i)
        QCOMPARE(labels[i], m.StringGridL->Cells(0, int(ticks[i]) / 10));

    // A meter that answers the probe and then falls silent takes nothing
    // away from the page.
    velt::sim::LineFaults faults;
    // Silence after one byte: the probe is answered, then nothing more.
    faults.silentAfterBytes = 1;
    p.meter->setFaults(faults);
    m.ButtonZagruzit->click();
    QVERIFY(downloadDone(p));
    QCOMPARE(p.status(), velt::kTextNoReply);
    // Still 42 rows and 40 points after the unanswered download.
    QCOMPARE(m.StringGridL->RowCount(), 42);
    QCOMPARE(m.ChartValue->Count(0), 40);
}

void TestLoggerWindow::cancelKeepsTheRecordsRead()
{
    velt::sim::LineFaults paced;
    paced.paced = true;
    Program p(velt::test::LoggerModel(3000, 0), paced);
    QVERIFY(p.identify());
    p.FMain->ButtonZagruzit->click();
    QTRY_VERIFY_WITH_TIMEOUT(p.FMain->StringGridL->RowCount() > 10, 10000);
    // The row count at cancel is the lower bound: records already in flight may still add up to
    // two rows.
    const int rowsAtCancel = p.FMain->StringGridL->RowCount();
    p.FMain->Progress->ButtonCancel->click();
    QVERIFY(downloadDone(p));
    // The record on the line when the user cancelled is the last one kept.
    const int rows = p.FMain->StringGridL->RowCount();
    QVERIFY2(rows >= rowsAtCancel && rows <= rowsAtCancel + 2, qPrintable(QString::number(rows)));
    // Chart points and the status count both equal the rows less the header and the empty last
    // row.
    QCOMPARE(p.FMain->ChartValue->Count(0), rows - 2);
    QCOMPARE(p.status(), QStringLiteral("Загрузка отменена, записей: %1").arg(rows - 2));
}

void TestLoggerWindow::silentMeterKeepsTheRecordsAndSaysSo()
{
    Program p(velt::test::LoggerModel(3000, 0));
    QVERIFY(p.identify());
    velt::sim::LineFaults faults;
    faults.silentAfterBytes = 1 + 99 * 19 + 5;  // the probe's reply, 99 records, into record 100
    p.meter->setFaults(faults);
    p.FMain->ButtonZagruzit->click();
    QVERIFY(downloadDone(p));
    QCOMPARE(p.status(), velt::kTextNoReply);
    // 99 whole records reached the table. The partial hundredth was dropped.
    QCOMPARE(p.FMain->StringGridL->RowCount(), 99 + 2);
    // The button returns to its idle caption and is enabled again, so a new download can start.
    QCOMPARE(p.FMain->ButtonZagruzit->text(), QStringLiteral("Загрузить"));
    QVERIFY(p.FMain->ButtonZagruzit->isEnabled());
}

void TestLoggerWindow::selectorShowsOneCurveAtATime()
{
    Program p(velt::test::LoggerModel(30, 5));
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    QComboBox *selector = m.TabSheet3->ComboBoxZ;
    // Before any download, the selector starts on its first item, and series 0 is the active one.
    QCOMPARE(selector->currentText(), QStringLiteral("ТНС индекс, *С"));
    QVERIFY(m.ChartValue->Active(0));
    m.ButtonZagruzit->click();
    QVERIFY(downloadDone(p));
    for (int index = 0; index < 4; ++index) {
        selector->setCurrentIndex(index);
        // Of the ten series, only the one matching the selector index is active.
        for (int series = 0; series < 10; ++series)
            QCOMPARE(m.ChartValue->Active(series), series == index);
    }
    // Typing into the box selects no item and changes nothing.
    selector->setCurrentIndex(1);
    selector->setEditText("что-то");
    // Index -1, as typed text leaves it, must keep series 1 shown with all 30 points.
    selector->setCurrentIndex(-1);
    QVERIFY(m.ChartValue->Active(1));
    QCOMPARE(m.ChartValue->Count(1), 30);

    // The bottom axis labels each shown point with its record's time.
    QVector<double> ticks;
    QVector<QString> labels;
    QVERIFY(showBottomAxis(m, ticks, labels));
    QVERIFY(!labels.isEmpty());
    // The first tick lies at the first record's address, 10, and carries that record's time label.
    QCOMPARE(ticks.first(), 10.0);
    QCOMPARE(labels.first(), QStringLiteral("8:0 9.3.17"));
    for (int i = 0; i < ticks.size(); ++i) {
        // Tick position divided by 10 gives the record's row, for example tick 10 → row 1.
        const int record = int(ticks[i]) / 10;
        QCOMPARE(labels[i], m.StringGridL->Cells(0, record));
    }
}

// Creates the application object that the widgets need and runs the slots in declaration order.
QTEST_MAIN(TestLoggerWindow)
#include "tst_logger_window.moc"
