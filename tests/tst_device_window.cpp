// The main window's memory-cell and clock exchanges against the simulated
// meter: what the table and status bar show, and that the window answers
// throughout.

#include "link/commands.h"
#include "link/status_texts.h"
#include "tests/support/program.h"
#include "ui/meter_notice.h"
#include "ui/string_grid.h"

#include <QPushButton>
#include <QSpinBox>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using velt::sim::MeterSimulator;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Program : velt::test::Program {
    using velt::test::Program::Program;
    bool noticeShown() const { return FMain->NoMeter->isVisible(); }
    // The text of columns 0 to 5 of one row of the memory table.
    QStringList memoryRow(int row) const
    {
        QStringList cells;
        for (int col = 0; col < 6; ++col)
            cells << FMain->StringGridM->Cells(col, row);
        return cells;
    }
};

// The window searching only a device that does not exist.
void searchAbsentPort(velt::MainOptions &options, const QString &device)
{
    // Replaces the candidate list, so the search tries this one path and nothing else.
    options.candidates = velt::FixedCandidates({device});
}

}  // namespace

class TestDeviceWindow : public QObject {
    Q_OBJECT
private slots:
    void readingMemoryFillsTheTableWhileTheWindowAnswers();
    void meterFallingSilentKeepsTheRowsAndFreesTheButtons();
    void noMeterLeavesTheTableAsItWas();
    void failedIdentificationSearchesAgain();
    void clockButtonSendsTheFieldsAsCorrected();
    void pageChangeRefillsTheClockFields();
    void noMeterNoticeStaysAndSaysWhatToCheck_data();
    void noMeterNoticeStaysAndSaysWhatToCheck();
    void buttonPressedWithoutMeterSaysSo_data();
    void buttonPressedWithoutMeterSaysSo();
    void searchAgainFindsAMeterThatWokeUp();
    void choosingThePortFindsTheMeter();
};

void TestDeviceWindow::readingMemoryFillsTheTableWhileTheWindowAnswers()
{
    velt::sim::LineFaults paced;
    paced.paced = true;  // 81 words at 9600 baud: a few seconds
    Program p({}, paced);
    QVERIFY2(p.identify(), "the meter to be identified");

    // A 20 ms timer on the test's own thread counts ticks. A read that blocked the event loop
    // would let few ticks through; more than 20 ticks means the loop ran for at least about 400
    // ms.
    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
    heartbeat.start(20);

    p.FMain->ButtonReadMemo->click();
    // Both buttons are disabled as soon as the click returns, before any reply.
    QVERIFY(!p.FMain->ButtonReadMemo->isEnabled());
    QVERIFY(!p.FMain->ButtonSave->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), QStringLiteral("Чтение ячеек памяти ..."), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), QStringLiteral("Чтение ячеек памяти завершено"), 20000);
    // The window's own timers kept running while the meter was read.
    QVERIFY2(ticks > 20, qPrintable(QString::number(ticks)));
    QVERIFY(p.FMain->ButtonReadMemo->isEnabled());
    QVERIFY(p.FMain->ButtonSave->isEnabled());
    QCOMPARE(p.memoryRow(1), (QStringList{"1", "1.3.17", "9:5:0", "0.13", "41", "20.5"}));
    QCOMPARE(p.memoryRow(8), (QStringList{"8", "8.3.17", "16:40:0", "0.83", "48", "-5.2"}));
    // Row 9 is filled with dashes, while a row the reading never reached stays blank (see the
    // silent-meter test).
    QCOMPARE(p.memoryRow(9), (QStringList{"9", "-", "-", "-", "-", "-"}));
    QVERIFY(p.meter->violations().empty());
}

void TestDeviceWindow::meterFallingSilentKeepsTheRowsAndFreesTheButtons()
{
    Program p;
    QVERIFY2(p.identify(), "the meter to be identified");
    velt::sim::LineFaults faults;
    // 1 + 4 * 45 + 3 = 184 bytes get through before the meter goes silent. At 45 bytes a cell,
    // rows 1 to 4 are complete and row 5 stays blank.
    faults.silentAfterBytes = 1 + 4 * 45 + 3;  // probe reply, four cells, into the fifth
    p.meter->setFaults(faults);
    p.FMain->ButtonReadMemo->click();
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), velt::kTextNoReply, 5000);
    QVERIFY(p.FMain->ButtonReadMemo->isEnabled());
    QCOMPARE(p.memoryRow(4), (QStringList{"4", "4.3.17", "12:20:0", "0.43", "44", "22"}));
    QCOMPARE(p.memoryRow(5), (QStringList{"5", "", "", "", "", ""}));

    // The meter answers again: the next reading completes the table.
    p.meter->setFaults({});
    p.FMain->ButtonReadMemo->click();
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), QStringLiteral("Чтение ячеек памяти завершено"), 5000);
    QCOMPARE(p.memoryRow(5), (QStringList{"5", "5.3.17", "13:25:0", "0.53", "45", "22.5"}));
}

void TestDeviceWindow::noMeterLeavesTheTableAsItWas()
{
    Program p;
    QVERIFY2(p.identify(), "the meter to be identified");
    velt::sim::LineFaults dead;
    dead.dead = true;
    p.meter->setFaults(dead);
    // Counts what the simulator received before the click, so the comparison at the end covers
    // only this test's commands.
    const std::size_t heardBefore = p.meter->received().size();
    p.FMain->ButtonReadMemo->click();
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), velt::kTextNoReply, 5000);
    QCOMPARE(p.memoryRow(1), (QStringList{"1", "", "", "", "", ""}));
    // The clock button on the same dead meter also ends with no reply, and the status stays the
    // same.
    p.FMain->ButtonSave->click();
    // The button coming back marks the end of the clock attempt.
    QTRY_VERIFY(p.FMain->ButtonSave->isEnabled());
    QCOMPARE(p.status(), velt::kTextNoReply);
    // The dead meter heard two probes and nothing else.
    QCOMPARE(p.meter->received().size(), heardBefore + 2);
}

void TestDeviceWindow::clockButtonSendsTheFieldsAsCorrected()
{
    Program p;
    QVERIFY2(p.identify(), "the meter to be identified");
    velt::TFMain &m = *p.FMain;
    m.show();
    // The window must be shown and active so that typed keys reach the minute field.
    QVERIFY(QTest::qWaitForWindowActive(&m));
    m.CSpinEditChas->setValue(14);
    m.CSpinEditDen->setValue(31);
    m.CSpinEditMes->setValue(2);
    m.CSpinEditGod->setValue(2100);
    // The user types 75 into the minute field, then clicks the button.
    m.CSpinEditMin->setFocus();
    m.CSpinEditMin->selectAll();
    QTest::keyClicks(m.CSpinEditMin, "75");
    QTest::mouseClick(m.ButtonSave, Qt::LeftButton);
    // The field ends at 59 rather than 75 before the click sends anything.
    QCOMPARE(m.CSpinEditMin->value(), 59);
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), QStringLiteral("Запись времяни и даты завершена"), 5000);
    // The message carries the fields as corrected: minute 59, hour 14, day 31, month 2, and year
    // 2100 sent as 100.
    QCOMPARE(p.meter->lastClockMessage(), (Bytes{0xAF, 59, 14, 31, 2, 100}));
}

void TestDeviceWindow::pageChangeRefillsTheClockFields()
{
    Program p;
    velt::TFMain &m = *p.FMain;
    m.CSpinEditGod->setValue(2050);
    // Switching to page 0 must overwrite the entered year with the current one.
    m.PageControl->setCurrentIndex(0);
    QCOMPARE(m.CSpinEditGod->value(), QDate::currentDate().year());
}

void TestDeviceWindow::failedIdentificationSearchesAgain()
{
    // The search's probe is answered; the meter then falls silent before it
    // has told its type.
    velt::sim::LineFaults faults;
    // Only one byte, the reply to the search's probe, gets through; identification then hears
    // nothing.
    faults.silentAfterBytes = 1;
    Program p({}, faults);
    velt::TFMain &m = *p.FMain;
    QVERIFY2(QTest::qWaitFor([&] { return m.link().DeviceFound(); }, 5000), "waiting for the search");
    // Calls the detection tick directly to start identification without waiting for its timer.
    m.TimerDetektTimer();
    QVERIFY2(QTest::qWaitFor([&] { return p.status() == velt::kTextNoReply; }, 8000),
             qPrintable("waiting for the identification to fail; status: " + p.status()));
    // A meter that was found but not identified leaves "Старт" disabled.
    QVERIFY(!m.ButtonStartStop->isEnabled());

    // It answers again: found and identified by the detection tick, no restart.
    p.meter->setFaults({});
    // Only the window's own timers act from here on; 15 s allows the detection tick to find and
    // identify the meter.
    QVERIFY2(QTest::qWaitFor([&] { return m.ButtonStartStop->isEnabled(); }, 15000),
             qPrintable("waiting for the meter to be identified; status: " + p.status()));
    QCOMPARE(m.StatusBar->Text(velt::StatusPanel::TypeCode), QStringLiteral("24"));
}

QTEST_MAIN(TestDeviceWindow)
#include "tst_device_window.moc"

void TestDeviceWindow::noMeterNoticeStaysAndSaysWhatToCheck_data()
{
    QTest::addColumn<bool>("portExists");
    QTest::addColumn<QString>("portLine");
    QTest::newRow("silent meter") << true << QStringLiteral("открыт, но прибор не отвечает");
    QTest::newRow("no such port") << false << QStringLiteral("ttyNONE не найден");
}

void TestDeviceWindow::noMeterNoticeStaysAndSaysWhatToCheck()
{
    QFETCH(bool, portExists);
    QFETCH(QString, portLine);
    QTemporaryDir dir;
    velt::sim::LineFaults dead;
    dead.dead = true;
    // The last argument edits MainOptions before the window is built. dir is declared before p, so
    // it is destroyed after p and its path stays valid for as long as the window exists.
    Program p({}, dead, {}, {}, {}, [&](velt::MainOptions &options) {
        // In the "no such port" row the only candidate is a path inside an empty temporary
        // directory, so it never exists.
        if (!portExists)
            searchAbsentPort(options, dir.filePath(QStringLiteral("ttyNONE")));
    });
    p.FMain->show();
    QVERIFY2(QTest::qWaitFor([&] { return p.noticeShown(); }, 10000), "the no-meter notice to appear");
    const QString text = p.FMain->NoMeter->text();
    QVERIFY2(text.startsWith(QStringLiteral("Прибор не найден")), qPrintable(text));
    QVERIFY2(text.contains(portLine), qPrintable(text));
    // Each item the user should check must appear in the notice.
    for (const char *check : {"прибор включён", "кабель", "dialout", "выбран порт"})
        QVERIFY2(text.contains(QString::fromUtf8(check)), qPrintable(text));
    // It lasts while the search goes on, pass after pass.
    QTest::qWait(1500);
    QVERIFY(p.noticeShown());
    // "Старт" is grey, and says why.
    QVERIFY(!p.FMain->ButtonStartStop->isEnabled());
    // While disabled, the button must carry a tooltip.
    QVERIFY(!p.FMain->ButtonStartStop->toolTip().isEmpty());
    QVERIFY(p.FMain->NoMeter->ButtonSearch->isEnabled());
    QVERIFY(p.FMain->NoMeter->ButtonChoosePort->isEnabled());
}

void TestDeviceWindow::buttonPressedWithoutMeterSaysSo_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("download") << QStringLiteral("ButtonZagruzit");
    QTest::newRow("memory cells") << QStringLiteral("ButtonReadMemo");
    QTest::newRow("clock") << QStringLiteral("ButtonSave");
}

void TestDeviceWindow::buttonPressedWithoutMeterSaysSo()
{
    QFETCH(QString, button);
    velt::sim::LineFaults dead;
    dead.dead = true;
    Program p({}, dead);
    p.FMain->show();
    // Buttons are looked up by object name, so a renamed button fails here rather than somewhere
    // later in the test.
    auto *pressed = p.FMain->findChild<QPushButton *>(button);
    QVERIFY(pressed);
    // Pressed at once, before the first pass over the ports has ended.
    QVERIFY(pressed->isEnabled());
    pressed->click();
    // The notice appears on the click itself, before the search ends, and its text names the
    // button by its visible label.
    QVERIFY(p.noticeShown());
    const QString text = p.FMain->NoMeter->text();
    QVERIFY2(text.contains(QStringLiteral("«%1» не выполнено: прибор не найден").arg(pressed->text())),
             qPrintable(text));
    QCOMPARE(p.status(), velt::kTextNotFound);
    // Nothing but the search's probes went to the line.
    QTest::qWait(500);
    const auto received = p.meter->received();
    QVERIFY(!received.empty());
    // Every byte the meter received must be the probe command, so the click sent nothing of its
    // own.
    QCOMPARE(std::count(received.begin(), received.end(), velt::CmdProbe), std::ptrdiff_t(received.size()));
}

void TestDeviceWindow::searchAgainFindsAMeterThatWokeUp()
{
    velt::sim::LineFaults dead;
    dead.dead = true;
    Program p({}, dead);
    p.FMain->show();
    QVERIFY2(QTest::qWaitFor([&] { return p.noticeShown(); }, 10000), "the no-meter notice to appear");
    p.meter->setFaults({});
    // The new search is started from the notice's button.
    p.FMain->NoMeter->ButtonSearch->click();
    QVERIFY2(QTest::qWaitFor([&] { return p.FMain->link().DeviceFound(); }, 10000),
             "the search to find the meter that answers again");
    QVERIFY2(p.identify(), "the meter to be identified");
    QVERIFY(!p.noticeShown());
    QVERIFY(p.FMain->ButtonStartStop->isEnabled());
    // Once enabled, "Старт" has no tooltip left.
    QVERIFY(p.FMain->ButtonStartStop->toolTip().isEmpty());
}

void TestDeviceWindow::choosingThePortFindsTheMeter()
{
    QTemporaryDir dir;
    QString meterDevice;
    int asked = 0;
    // askPort is replaced with a counter that returns whatever meterDevice holds when it is
    // called. meterDevice is filled in after p exists, because p.meter is only available then.
    Program p({}, {}, {}, {}, {}, [&](velt::MainOptions &options) {
        searchAbsentPort(options, dir.filePath(QStringLiteral("ttyNONE")));
        options.askPort = [&] {
            ++asked;
            return meterDevice;
        };
    });
    meterDevice = QString::fromStdString(p.meter->devicePath());
    p.FMain->show();
    QVERIFY2(QTest::qWaitFor([&] { return p.noticeShown(); }, 10000), "the no-meter notice to appear");
    QVERIFY(!p.FMain->link().DeviceFound());
    p.FMain->NoMeter->ButtonChoosePort->click();
    // The chooser ran exactly once, inside the click.
    QCOMPARE(asked, 1);
    QVERIFY2(QTest::qWaitFor([&] { return p.FMain->link().DeviceFound(); }, 10000),
             "the meter to be found on the chosen port");
    QVERIFY2(p.identify(), "the meter to be identified");
    QVERIFY(!p.noticeShown());
    // The download now goes to the meter on the chosen port.
    p.FMain->ButtonZagruzit->click();
    // A command other than the probe has reached the meter once the meter's probe count falls
    // below its total of received bytes.
    QVERIFY2(QTest::qWaitFor([&] { return p.meter->commandCount(velt::CmdProbe) < int(p.meter->received().size()); },
                             10000),
             "a command other than the probe to reach the meter");
}
