// How the dashboard names a station's state from its newest run: recording,
// silent for N seconds, then minutes, once its last reading is older than two intervals,
// or ended; and the interval read from a run's settings.

#include "web/station_state.h"

#include <QTest>

class TestWebStationState : public QObject {
    Q_OBJECT
private slots:
    void stateOfAStation_data();
    void stateOfAStation();
    void intervalOfSettings_data();
    void intervalOfSettings();
    void categoryOfSettings_data();
    void categoryOfSettings();
};

void TestWebStationState::stateOfAStation_data()
{
    QTest::addColumn<bool>("ended");
    QTest::addColumn<int>("lastReadingAgo");  // seconds; -1: no reading yet
    QTest::addColumn<int>("startedAgo");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("text");
    QTest::newRow("fresh reading") << false << 5 << 3600 << 60 << "на связи";
    // Silence up to two intervals counts as live: 120 s with a 60 s interval is fine, 121 s is
    // not.
    QTest::newRow("exactly two intervals") << false << 120 << 3600 << 60 << "на связи";
    QTest::newRow("past two intervals") << false << 121 << 3600 << 60 << "нет данных 2 мин";
    // Past two intervals of 3 s but under a minute, the silence is shown in seconds.
    QTest::newRow("silent under a minute") << false << 46 << 3600 << 3 << "нет данных 46 с";
    QTest::newRow("silent a minute") << false << 60 << 3600 << 3 << "нет данных 1 мин";
    // 10859 s is shown as 180 min, so minutes are truncated, not rounded.
    QTest::newRow("silent a long time") << false << 3 * 3600 + 59 << 5 * 3600 << 60 << "нет данных 180 мин";
    // With no reading, silence is measured from the start: 4 s is inside 2 × 3 s.
    QTest::newRow("no reading yet, just started") << false << -1 << 4 << 3 << "на связи";
    QTest::newRow("no reading since the start") << false << -1 << 600 << 3 << "нет данных 10 мин";
    // An ended run reports its end whatever its times.
    QTest::newRow("ended long ago") << true << 9000 << 90000 << 60 << "завершено";
}

void TestWebStationState::stateOfAStation()
{
    QFETCH(bool, ended);
    QFETCH(int, lastReadingAgo);
    QFETCH(int, startedAgo);
    QFETCH(int, interval);
    QFETCH(QString, text);
    const QDateTime now(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC);
    // Maps the -1 of the data column to no reading at all.
    const std::optional<QDateTime> last =
        lastReadingAgo < 0 ? std::nullopt : std::optional<QDateTime>(now.addSecs(-lastReadingAgo));
    QCOMPARE(velt::StateOfStation(ended, now.addSecs(-startedAgo), last, interval, now).text(), text);
}

void TestWebStationState::intervalOfSettings_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("seconds");  // 0: none
    QTest::newRow("alone") << "interval=60" << 60;
    QTest::newRow("with limits") << "interval=3 ta=on:0:35" << 3;
    QTest::newRow("the window's form") << "interval=3; ta=0..35; category=IIа" << 3;
    QTest::newRow("after another item") << "category=III; interval=10" << 10;
    QTest::newRow("later in the text") << "ta=on interval=600" << 600;
    // value_or(0) makes "none" and a returned 0 look alike, so these rows show only that no
    // positive interval was found.
    QTest::newRow("none") << "" << 0;
    QTest::newRow("not a number") << "interval=abc" << 0;
    // The name must stand at the start of a word; a longer name that ends in it does not count.
    QTest::newRow("part of another name") << "xinterval=5" << 0;
    QTest::newRow("zero") << "interval=0" << 0;
}

void TestWebStationState::intervalOfSettings()
{
    QFETCH(QString, settings);
    QFETCH(int, seconds);
    QCOMPARE(velt::IntervalOfSettings(settings).value_or(0), seconds);
}

void TestWebStationState::categoryOfSettings_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("category");
    QTest::newRow("Cyrillic") << "interval=3; category=IIа" << int(velt::WorkCategory::IIa);
    // Matched case-insensitively in Latin letters, wherever it stands in the text.
    QTest::newRow("Latin, first") << "category=iib interval=3" << int(velt::WorkCategory::IIb);
    QTest::newRow("absent") << "interval=3" << int(velt::WorkCategory::None);
    QTest::newRow("no such category") << "category=V" << int(velt::WorkCategory::None);
    QTest::newRow("empty value") << "category=; interval=3" << int(velt::WorkCategory::None);
}

void TestWebStationState::categoryOfSettings()
{
    QFETCH(QString, settings);
    QFETCH(int, category);
    QCOMPARE(int(velt::CategoryOfSettings(settings)), category);
}

QTEST_MAIN(TestWebStationState)
#include "tst_web_station_state.moc"
