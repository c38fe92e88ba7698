// The monitoring session against the simulated meter: start, stop, arm, the
// schedule, the read cycle's display and the limit alarm.

#include "link/commands.h"
#include "link/status_texts.h"
#include "tests/support/program.h"
#include "ui/alarm_tone.h"
#include "ui/chart_view.h"
#include "ui/live_page.h"
#include "ui/string_grid.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

using velt::test::Program;

namespace {

// Builds a simulated meter whose queue of readings is the given words. In each entry the second
// word is ta and the third tg, both in tenths, so {500, 200, 250} shows 50, 20 and 25 in grid
// columns 3, 4 and 5.
velt::sim::MeterModel withReadings(std::vector<velt::sim::ReadingWords> readings)
{
    velt::sim::MeterModel model;
    model.readings = std::move(readings);
    return model;
}

// Reads the ten cells of one grid row. Column 0 holds the reading's time and columns 1 to 9 its
// values, in the order the tests compare them.
QStringList liveRow(const velt::TFMain &m, int row)
{
    QStringList cells;
    for (int col = 0; col < 10; ++col)
        cells << m.StringGridD->Cells(col, row);
    return cells;
}

// One read cycle, started by hand, run to its end.
bool readOnce(Program &p)
{
    // The row count taken before the call lets the first wait see a new row. That wait also ends
    // on an idle link, so a read that adds no row does not hold it for the full 5 s.
    const int rows = p.FMain->StringGridD->RowCount();
    p.FMain->ReadMeasurement();
    // The second wait makes sure the exchange has fully ended, so the next call starts on an idle
    // link. Either timeout returns false and fails the caller's QVERIFY.
    return QTest::qWaitFor([&] { return p.FMain->StringGridD->RowCount() > rows || !p.FMain->link().busy(); },
                           5000)
           && QTest::qWaitFor([&] { return !p.FMain->link().busy(); }, 5000);
}

}  // namespace

// Drives the live page against the simulated meter held by Program through its buttons, timers and
// options window. It checks the grid, labels, charts, status text and the commands the meter
// counted.
class TestLiveSession : public QObject {
    Q_OBJECT
private slots:
    void startReadsOneIntervalLaterAndShowsTheRecord();
    void stopSendsAProbeAndResets();
    void startWithoutAnswer();
    void meterLostDuringTheSessionEndsIt();
    void ticksDuringAReadingRunOnceAfterwards();
    void chartsSlideWithTheNewestPoint();
    void tgBelowTaShowsTheMeasuredTg();
    void scheduledSessionStartsAndEndsInItsMinutes_data();
    void scheduledSessionStartsAndEndsInItsMinutes();
    void sameStartAndEndMinuteReadsNothing();
    void armingWithoutAnswer();
    void reachedLimitsSoundTheAlarm_data();
    void reachedLimitsSoundTheAlarm();
    void limitTextThatIsNotANumberIsMarked();
    void readingThatLandsAfterStopIsDropped();
    void vanishedPortIsClearedAndFoundAgain();
};

void TestLiveSession::readingThatLandsAfterStopIsDropped()
{
    Program p(withReadings({{500, 200, 250}}));
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    // A ten-minute interval keeps the timer from firing, so the only read is the one started by
    // hand below.
    m.TimerInterval.setInterval(600000);
    p.FOptions.CheckBoxT->setChecked(true);
    p.FOptions.CheckBoxBeep->setChecked(true);
    p.FOptions.EditTmin->setText("0");
    p.FOptions.EditTmax->setText("1");  // 20 °C would sound
    // The spy counts alarm requests. With limits of 0 and 1, a processed 20 °C reading would add
    // one.
    QSignalSpy alarms(m.Alarm, &velt::AlarmTone::requested);
    m.ButtonStartStop->click();
    QVERIFY2(QTest::qWaitFor([&] { return m.ButtonStartStop->text() == QStringLiteral("Стоп"); }, 5000),
             "waiting for the session to start");
    // A read cycle is on its way when Стоп is pressed.
    m.ReadMeasurement();
    // Стоп is pressed while that read is still on the line.
    m.ButtonStartStop->click();
    QVERIFY2(QTest::qWaitFor([&] { return !m.link().busy(); }, 5000), "waiting for the reading to come back");
    // The meter did get and answer the request. Yet the grid keeps the two rows it had before any
    // reading, every series stays empty and no alarm is requested, so the late answer is dropped.
    QCOMPARE(p.meter->commandCount(velt::CmdReadings), 1);
    QCOMPARE(m.StringGridD->RowCount(), 2);
    for (const velt::SeriesRef &series : m.TabSheet1->seriesInColumnOrder())
        QCOMPARE(series.chart->Count(series.index), 0);
    QCOMPARE(alarms.size(), 0);
}

void TestLiveSession::vanishedPortIsClearedAndFoundAgain()
{
    // The meter is reached through a path inside a temporary directory, which the port panel shows
    // and the missing-port text names.
    QTemporaryDir dir;
    Program p({}, {}, dir.filePath("meter"));
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    QVERIFY(!m.StatusBar->Text(velt::StatusPanel::Port).isEmpty() && !m.StatusBar->Text(velt::StatusPanel::Model).isEmpty());
    // A 300 ms interval brings a first reading quickly. A row count of 3 means one reading is in
    // the grid.
    m.TimerInterval.setInterval(300);
    m.ButtonStartStop->click();
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridD->RowCount() >= 3; }, 5000), "waiting for a first reading");
    p.meter->unplug();
    // The session ends as it does when the meter falls silent.
    QVERIFY2(QTest::qWaitFor([&] { return m.ButtonStartStop->text() == QStringLiteral("Старт"); }, 8000),
             qPrintable("waiting for the session to end; status: " + p.status()));
    // Silent in the middle of a reading, or missing at the next one.
    const QString alias = dir.filePath("meter");
    QVERIFY2(p.status() == velt::kTextNoReply || p.status() == velt::PortMissingText(alias), qPrintable(p.status()));
    // After the loss both status panels are emptied and Start is disabled, as there is no
    // identified meter to start on.
    QCOMPARE(m.StatusBar->Text(velt::StatusPanel::Port), QString());
    QCOMPARE(m.StatusBar->Text(velt::StatusPanel::Model), QString());
    QVERIFY(!m.ButtonStartStop->isEnabled());

    // Plugged back in: found and identified without a restart.
    QVERIFY(p.meter->replug());
    // The 15 s wait covers the program finding the port again and identifying the meter by itself;
    // nothing in the test triggers it.
    QVERIFY2(QTest::qWaitFor([&] { return m.ButtonStartStop->isEnabled() && !m.StatusBar->Text(velt::StatusPanel::Model).isEmpty(); },
                             15000),
             qPrintable("waiting for the meter to be found again; status: " + p.status()));
    QCOMPARE(m.StatusBar->Text(velt::StatusPanel::Port), alias);
}

void TestLiveSession::startReadsOneIntervalLaterAndShowsTheRecord()
{
    Program p(withReadings({{500, 200, 250}}));
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    QVERIFY(m.ButtonStartStop->isEnabled());
    // The interval is shortened to 300 ms. The spy on its timeout shows that the first read comes
    // from a tick, not from the click.
    m.TimerInterval.setInterval(300);
    QSignalSpy ticks(&m.TimerInterval, &QTimer::timeout);

    m.ButtonStartStop->click();
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), QStringLiteral("Чтение каналов"), 5000);
    QCOMPARE(m.ButtonStartStop->text(), QStringLiteral("Стоп"));
    QVERIFY(m.TimerInterval.isActive());
    // Nothing is read at the click itself: the first row waits for the tick.
    QCOMPARE(ticks.size(), 0);
    QCOMPARE(m.StringGridD->RowCount(), 2);
    QCOMPARE(p.meter->commandCount(velt::CmdReadings), 0);

    // A third row means the first reading is in, taken from the words {500, 200, 250}.
    QTRY_COMPARE_WITH_TIMEOUT(m.StringGridD->RowCount(), 3, 5000);
    QVERIFY(ticks.size() >= 1);
    QCOMPARE(p.status(), QStringLiteral("Чтение данных ..."));
    const QStringList row = liveRow(m, 1);
    QVERIFY2(QTime::fromString(row[0], "HH:mm:ss").isValid(), qPrintable(row[0]));
    // Columns 3 to 5 hold the three words divided by ten (50, 20, 25). The other columns are
    // worked out from them.
    QCOMPARE(row.mid(1), (QStringList{"17.5", "17", "50", "20", "25", "14.3", "9.3", "28.3", "49.7"}));
    const velt::LivePage &live = *m.TabSheet1;
    // Each readout label must match one grid column, e.g. Label21 with column 4's 20 and Label22
    // with column 5's 25.
    const std::pair<QLabel *, QString> labels[] = {
        {live.Label21, "20"},   {live.Label23, "50"}, {live.Label27, "14.3"}, {live.Label28, "9.3"},
        {live.Label22, "25"},   {live.Label25, "17.5"}, {live.Label26, "17"}, {live.Label29, "28.3"},
        {live.Label30, "49.7"}};
    for (const auto &[label, text] : labels)
        QCOMPARE(label->text(), text);
    // Every series has at least one point. LineSeries3's first Y matches column 1's 17.5, and
    // Series12's first label matches the row's time.
    for (const velt::SeriesRef &series : live.seriesInColumnOrder())
        QVERIFY(series.chart->Count(series.index) >= 1);
    QCOMPARE(live.LineSeries3.chart->YValue(live.LineSeries3.index, 0), 17.5);
    QCOMPARE(live.Series12.chart->Label(live.Series12.index, 0), row[0]);
    // The session is stopped before the final check. violations lists what the simulator recorded
    // against the dialogue.
    m.ButtonStartStop->click();
    QVERIFY(p.meter->violations().empty());
}

void TestLiveSession::stopSendsAProbeAndResets()
{
    Program p;
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    // A ten-minute interval means no read runs during the test.
    m.TimerInterval.setInterval(600000);
    m.ButtonStartStop->click();
    QTRY_COMPARE_WITH_TIMEOUT(m.ButtonStartStop->text(), QStringLiteral("Стоп"), 5000);
    // Probes are counted before Stop, so the later wait sees exactly the one that Stop adds.
    const int probes = p.meter->commandCount(velt::CmdProbe);
    m.ButtonStartStop->click();
    // The text, status and timer change at once on the click, while the probe reaches the meter
    // afterwards, hence the wait at the end.
    QCOMPARE(m.ButtonStartStop->text(), QStringLiteral("Старт"));
    QCOMPARE(p.status(), QStringLiteral(" "));
    QVERIFY(!m.TimerInterval.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(p.meter->commandCount(velt::CmdProbe), probes + 1, 5000);
}

void TestLiveSession::startWithoutAnswer()
{
    Program p;
    QVERIFY(p.identify());
    velt::sim::LineFaults dead;
    // A dead line answers nothing.
    dead.dead = true;
    p.meter->setFaults(dead);
    velt::TFMain &m = *p.FMain;
    m.ButtonStartStop->click();
    QVERIFY(!m.ButtonStartStop->isEnabled());  // until the probe has its answer
    // Once the probe times out the session never starts: Start comes back enabled and the timer
    // stays off.
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), velt::kTextNoReply, 5000);
    QCOMPARE(m.ButtonStartStop->text(), QStringLiteral("Старт"));
    QVERIFY(m.ButtonStartStop->isEnabled());
    QVERIFY(!m.TimerInterval.isActive());
}

void TestLiveSession::meterLostDuringTheSessionEndsIt()
{
    Program p;
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    m.TimerInterval.setInterval(200);
    m.ButtonStartStop->click();
    // The first reading must land before the faults are set, so it stays in the grid.
    QTRY_COMPARE_WITH_TIMEOUT(m.StringGridD->RowCount(), 3, 5000);
    // The meter falls silent inside the next reading's words.
    velt::sim::LineFaults faults;
    faults.silentAfterBytes = 4;
    p.meter->setFaults(faults);
    // The loss is reported with the no-reply text, and both the interval and schedule timers stop,
    // ending the session.
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), velt::kTextNoReply, 8000);
    QCOMPARE(m.ButtonStartStop->text(), QStringLiteral("Старт"));
    QVERIFY(!m.TimerInterval.isActive());
    QVERIFY(!m.TimerPeriod.isActive());
    QCOMPARE(m.StringGridD->RowCount(), 3);  // the first reading stays
}

void TestLiveSession::ticksDuringAReadingRunOnceAfterwards()
{
    velt::sim::LineFaults paced;
    // A paced line keeps the first read on the line while the ticks come.
    paced.paced = true;
    Program p({}, paced);
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    // With a ten-minute interval, every tick here is one of the direct calls.
    m.TimerInterval.setInterval(600000);
    m.ButtonStartStop->click();
    QTRY_COMPARE_WITH_TIMEOUT(m.ButtonStartStop->text(), QStringLiteral("Стоп"), 5000);
    // Three ticks while the first reading is still on the line.
    m.TimerIntervalTimer();
    m.TimerIntervalTimer();
    m.TimerIntervalTimer();
    QTRY_COMPARE_WITH_TIMEOUT(m.StringGridD->RowCount(), 4, 5000);
    QTRY_VERIFY(!m.link().busy());
    // The short wait gives any further read time to appear; the rows stay at 4.
    QTest::qWait(200);
    QCOMPARE(m.StringGridD->RowCount(), 4);
    QCOMPARE(p.meter->commandCount(velt::CmdReadings), 2);
}

void TestLiveSession::chartsSlideWithTheNewestPoint()
{
    Program p;
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    for (int i = 0; i < 4; ++i)
        QVERIFY(readOnce(p));
    // Four readings go in before the charts are cleared.
    m.Button2->click();  // "Очистить"
    for (int i = 0; i < 3; ++i)
        QVERIFY(readOnce(p));
    // After clearing, the three readings take X indices 0 to 2. Each chart shows a 100-point
    // window ending at the newest point: upper 2, lower 2 − 100 = −98.
    for (velt::ChartView *chart : m.TabSheet1->charts()) {
        QCOMPARE(chart->XRange().lower, -98.0);
        QCOMPARE(chart->XRange().upper, 2.0);
    }
    QCOMPARE(m.StringGridD->RowCount(), 9);  // the table was not cleared

    // Setting TrackBarXKol to 250 widens the window. The next reading is index 3, so the range
    // runs from 3 − 250 = −247 to 3.
    p.FOptions.TrackBarXKol->setValue(250);
    QVERIFY(readOnce(p));
    QCOMPARE(m.TabSheet1->Chart3->XRange().lower, -247.0);
    QCOMPARE(m.TabSheet1->Chart3->XRange().upper, 3.0);
}

void TestLiveSession::tgBelowTaShowsTheMeasuredTg()
{
    // ta is 30 and tg is 28, in tenths.
    Program p(withReadings({{1000, 300, 280}}));
    QVERIFY(p.identify());
    QVERIFY(readOnce(p));
    const velt::LivePage &live = *p.FMain->TabSheet1;
    // The measured tg of 28 appears as it is in Label22, grid column 5 and LineSeries5, while
    // Label29 and Label30 read 30 and 0.
    QCOMPARE(live.Label22->text(), QStringLiteral("28"));
    QCOMPARE(p.FMain->StringGridD->Cells(5, 1), QStringLiteral("28"));
    QCOMPARE(live.LineSeries5.chart->YValue(live.LineSeries5.index, 0), 28.0);
    QCOMPARE(live.Label29->text(), QStringLiteral("30"));
    QCOMPARE(live.Label30->text(), QStringLiteral("0"));
}

void TestLiveSession::scheduledSessionStartsAndEndsInItsMinutes_data()
{
    // The two rows use a one-digit hour and a two-digit hour, both passed through the options as
    // HH:mm text.
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QTime>("end");
    QTest::newRow("before ten") << QTime(9, 5) << QTime(9, 7);
    QTest::newRow("afternoon") << QTime(14, 5) << QTime(14, 7);
}

void TestLiveSession::scheduledSessionStartsAndEndsInItsMinutes()
{
    QFETCH(QTime, start);
    QFETCH(QTime, end);
    Program p;
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    p.FOptions.CheckBoxTimer->setChecked(true);
    p.FOptions.MaskEditTimeN->setText(start.toString("HH:mm"));
    p.FOptions.MaskEditTimeK->setText(end.toString("HH:mm"));
    m.TimerInterval.setInterval(600000);

    // p.clock is the time the program reads. Two minutes before the start, the click only arms the
    // schedule and waits.
    p.clock = start.addSecs(-120);
    m.ButtonStartStop->click();
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), QStringLiteral("Соединение прошло успешно, ожидание начала измерений "),
                              5000);
    QCOMPARE(m.ButtonStartStop->text(), QStringLiteral("Стоп"));
    QVERIFY(m.TimerPeriod.isActive());
    // TimerPeriod checks the schedule every 20 s. The test calls its handler directly instead of
    // waiting.
    QCOMPARE(m.TimerPeriod.interval(), 20000);
    m.TimerPeriodTimer();
    QVERIFY(!m.TimerInterval.isActive());

    // Forty seconds into the start minute, the interval timer starts and the schedule check keeps
    // running to watch for the end.
    p.clock = start.addSecs(40);
    m.TimerPeriodTimer();
    QVERIFY(m.TimerInterval.isActive());
    QVERIFY(m.TimerPeriod.isActive());

    // Twenty seconds into the end minute, both timers stop and the button returns to Старт.
    p.clock = end.addSecs(20);
    m.TimerPeriodTimer();
    QVERIFY(!m.TimerInterval.isActive());
    QVERIFY(!m.TimerPeriod.isActive());
    QCOMPARE(m.ButtonStartStop->text(), QStringLiteral("Старт"));
    // Nothing in the schedule tick talks to the meter.
    QCOMPARE(p.meter->commandCount(velt::CmdReadings), 0);
}

void TestLiveSession::sameStartAndEndMinuteReadsNothing()
{
    Program p;
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    p.FOptions.CheckBoxTimer->setChecked(true);
    p.FOptions.MaskEditTimeN->setText("08:30");
    p.FOptions.MaskEditTimeK->setText("08:30");
    m.ButtonStartStop->click();
    QTRY_VERIFY_WITH_TIMEOUT(m.TimerPeriod.isActive(), 5000);
    // At 8:30:10 the start and end minutes are the same. The first check ends the session without
    // starting the interval timer, and the grid keeps its 2 rows.
    p.clock = QTime(8, 30, 10);
    m.TimerPeriodTimer();
    QVERIFY(!m.TimerInterval.isActive());
    QVERIFY(!m.TimerPeriod.isActive());
    QCOMPARE(m.StringGridD->RowCount(), 2);
}

void TestLiveSession::armingWithoutAnswer()
{
    Program p;
    QVERIFY(p.identify());
    velt::sim::LineFaults dead;
    dead.dead = true;
    p.meter->setFaults(dead);
    // With the schedule on, Start still probes the meter first. The dead line leaves the probe
    // unanswered, so no schedule timer starts.
    p.FOptions.CheckBoxTimer->setChecked(true);
    p.FMain->ButtonStartStop->click();
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), QStringLiteral("Нет отклика от прибора..."), 5000);
    QCOMPARE(p.FMain->ButtonStartStop->text(), QStringLiteral("Старт"));
    QVERIFY(!p.FMain->TimerPeriod.isActive());
}

void TestLiveSession::reachedLimitsSoundTheAlarm_data()
{
    // tones is the expected count of alarm requests: 3 with sound on, since three of the five
    // readings reach a limit, and 0 with sound off.
    QTest::addColumn<bool>("beep");
    QTest::addColumn<int>("tones");
    QTest::newRow("sound on") << true << 3;
    QTest::newRow("sound off") << false << 0;
}

void TestLiveSession::reachedLimitsSoundTheAlarm()
{
    QFETCH(bool, beep);
    QFETCH(int, tones);
    // ta 9.5, 30.0, 29.9, 10.1, 10.0 against the limits 10 and 30.
    Program p(withReadings({{500, 95, 250}, {500, 300, 250}, {500, 299, 250}, {500, 101, 250}, {500, 100, 250}}));
    QVERIFY(p.identify());
    p.FOptions.CheckBoxT->setChecked(true);
    p.FOptions.EditTmin->setText("10");
    p.FOptions.EditTmax->setText("30");
    p.FOptions.CheckBoxBeep->setChecked(beep);
    QSignalSpy alarms(p.FMain->Alarm, &velt::AlarmTone::requested);
    // Without a sound device the tone is skipped without a word on the
    // terminal; the settings window says so instead.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("PulseAudio|QAudio")));
    // Seen as well as heard: the air temperature's digits framed while the
    // reading is at or beyond a limit.
    const bool framed[] = {true, true, false, false, true};
    QLabel *readout = p.FMain->TabSheet1->readoutOf(velt::AlarmQuantity::AirTemperature);
    for (int i = 0; i < 5; ++i) {
        QVERIFY(readOnce(p));
        QCOMPARE(readout->property("limitReached").toBool(), framed[i]);
    }
    // One request per reading that reaches a limit, or none with the sound off.
    QCOMPARE(alarms.size(), tones);
    // Humidity has no limit set here, so its readout stays unframed.
    QVERIFY(!p.FMain->TabSheet1->readoutOf(velt::AlarmQuantity::Humidity)->property("limitReached").toBool());
    // LabelNoSound shows only when SoundOutputAvailable reports no output device.
    QCOMPARE(p.FOptions.LabelNoSound->isVisibleTo(&p.FOptions), !velt::SoundOutputAvailable());
}

void TestLiveSession::limitTextThatIsNotANumberIsMarked()
{
    // ta 9.5, then 35.
    Program p(withReadings({{500, 95, 250}, {500, 350, 250}}));
    QVERIFY(p.identify());
    p.FOptions.CheckBoxT->setChecked(true);
    p.FOptions.CheckBoxBeep->setChecked(true);
    p.FOptions.EditTmin->setText("десять");
    p.FOptions.EditTmax->setText("30");
    // limitValid is set as each edit's text changes: false for a text that is not a number, true
    // for 30.
    QCOMPARE(p.FOptions.EditTmin->property("limitValid").toBool(), false);
    QCOMPARE(p.FOptions.EditTmax->property("limitValid").toBool(), true);
    QSignalSpy alarms(p.FMain->Alarm, &velt::AlarmTone::requested);
    QVERIFY(readOnce(p));
    // ta 9.5 is below 10, but with the minimum invalid it raises no alarm.
    QCOMPARE(alarms.size(), 0);
    // The maximum still guards its side.
    QVERIFY(readOnce(p));
    // 35 is above 30, so exactly one request is made.
    QCOMPARE(alarms.size(), 1);
    QCOMPARE(p.FOptions.EditTmin->property("limitValid").toBool(), false);
}

QTEST_MAIN(TestLiveSession)
#include "tst_live_session.moc"
