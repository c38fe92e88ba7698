// Readings out to the plant's systems: alarms with their delay and margin,
// a real mosquitto broker receiving velt-cli's readings, status, last will
// and Home Assistant's configs, the broker restarted under a running
// monitor, the metrics checked by promtool, and the alarm program.

#include "archive/archive_store.h"
#include "publish/alarm_program.h"
#include "publish/alarm_tracker.h"
#include "publish/published_reading.h"
#include "publish/mqtt_address.h"
#include "publish/metrics_server.h"
#include "tests/support/cli_runner.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_shard.h"
#include "ui/form_options.h"
#include "ui/publishing_settings.h"
#include "tools/sim/meter_simulator.h"
#include "text/number_text.h"
#include "measure/norms.h"

#include <QDir>
#include <QMutex>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <memory>

// Registers PublishedReading so the readings test can carry whole readings as a data column.
Q_DECLARE_METATYPE(velt::PublishedReading)

using velt::sim::MeterSimulator;
using velt::test::MosquittoBroker;
using velt::test::MqttMessage;
using velt::test::MqttSubscriber;

namespace {

// Starts a meter simulator with the given model. It returns null when the simulator cannot start,
// which every caller turns into a failed QVERIFY.
std::unique_ptr<MeterSimulator> startMeter(velt::sim::MeterModel model = {})
{
    auto meter = std::make_unique<MeterSimulator>(std::move(model));
    return meter->start() ? std::move(meter) : nullptr;
}

// The simulator's device path as a QString, the form passed to velt-cli's --port.
QString pathOf(const MeterSimulator &meter) { return QString::fromStdString(meter.devicePath()); }

// A payload that is not a JSON object gives an empty object. Later value() lookups then yield
// undefined values, and the comparisons fail instead of crashing.
QJsonObject jsonOf(const QByteArray &payload) { return QJsonDocument::fromJson(payload).object(); }

// velt-cli monitor running in the background, its standard error kept.
struct Monitor {
    QProcess process;
    // Standard error read so far. readAllStandardError empties Qt's buffer, so each read is
    // appended here to keep the whole text.
    QByteArray err;

    // Extra variables are laid over the environment prepare() set up; the process is started but
    // not waited for.
    void start(const QStringList &arguments, const QProcessEnvironment &extra = {})
    {
        velt::test::cli::prepare(process, {});
        QProcessEnvironment env = process.processEnvironment();
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VELT_CLI_PATH), arguments);
    }
    QString errText()
    {
        err += process.readAllStandardError();
        return QString::fromUtf8(err);
    }
    // peek leaves standard output in the buffer, so every call counts again from the start, up to
    // 1 MiB. Before the header arrives the count is -1.
    int rows()
    {
        // Standard output is the table: a header and a line a reading.
        return static_cast<int>(process.peek(1 << 20).count('\n')) - 1;
    }
    // Drains standard error after the wait, so errText holds everything the process wrote before
    // it ended.
    bool finish(int ms)
    {
        const bool ended = process.waitForFinished(ms);
        errText();
        return ended;
    }
    // A monitor still running when its test ends or fails is killed, so no velt-cli outlives its
    // test.
    ~Monitor()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

}  // namespace

class TestPublishing : public QObject {
    Q_OBJECT
private slots:
    // Each function in one of the shards ctest runs side by side.
    void init()
    {
        // init runs before each test function. A function that belongs to another shard is
        // skipped, so shards running side by side never run the same test twice.
        if (!velt::test::InThisShard(QTest::currentTestFunction()))
            QSKIP("run by another shard");
    }
    void timesAreWrittenAsQtWritesThem_data();
    void timesAreWrittenAsQtWritesThem();
    void readingsAreWrittenAsQtWritesThem_data();
    void readingsAreWrittenAsQtWritesThem();
    void numbersAreWrittenAsQtWritesThem();
    void alarmsFollowTheirLimits_data();
    void alarmsFollowTheirLimits();
    void alarmProgramThatHangsIsEnded();
    void stationNamesMapOneToOne();
    void readingsStatusAndDiscoveryReachTheBroker();
    void homeAssistantRestartAndAKilledStation();
    void brokerRestartNeverStopsMeasuring();
    void brokerAwayAtTheStartIsFoundLater();
    void metricsPassPromtool();
    void alarmProgramArchiveAndBroker();
    void windowPublishesItsSession();
};

void TestPublishing::alarmsFollowTheirLimits_data()
{
    QTest::addColumn<double>("delay");
    QTest::addColumn<QList<double>>("values");  // one a second
    QTest::addColumn<QStringList>("events");    // "second:raised" / "second:cleared"
    // Limit: at or above 30, or at or below 10; margin 0.2.
    QTest::newRow("raised at the limit itself") << 0.0 << QList<double>{29.9, 30.0, 29.9, 29.8} << QStringList{"1:raised", "3:cleared"};
    QTest::newRow("hovering inside the margin stays raised")
        << 0.0 << QList<double>{31, 29.9, 30.1, 29.85, 29.81} << QStringList{"0:raised"};
    QTest::newRow("low limit") << 0.0 << QList<double>{12, 10, 10.1, 10.2} << QStringList{"1:raised", "3:cleared"};
    QTest::newRow("delay: too short a spell raises nothing")
        << 2.0 << QList<double>{31, 31, 29, 31, 31, 31} << QStringList{"5:raised"};
    QTest::newRow("delay: raised once the spell has lasted")
        << 2.0 << QList<double>{31, 31, 31, 31, 25} << QStringList{"2:raised", "4:cleared"};
}

void TestPublishing::alarmsFollowTheirLimits()
{
    QFETCH(double, delay);
    QFETCH(QList<double>, values);
    QFETCH(QStringList, events);
    // Delay first, margin second. rh 99 is fed with each reading but has no limit, so it never
    // adds an event.
    velt::AlarmTracker tracker(delay, 0.2);
    velt::AlarmLimit limit;
    limit.quantity = QStringLiteral("ta");
    limit.minimum = 10;
    limit.maximum = 30;
    tracker.SetLimits({limit});
    // Readings are spaced one second apart from this start, matching the seconds in the expected
    // events.
    const QDateTime start(QDate(2026, 7, 1), QTime(12, 0));
    QStringList seen;
    for (int second = 0; second < values.size(); ++second)
        for (const velt::AlarmEvent &event : tracker.Feed(start.addSecs(second), {{"ta", values[second]}, {"rh", 99}}))
            seen << QStringLiteral("%1:%2").arg(second).arg(event.raised ? "raised" : "cleared");
    QCOMPARE(seen, events);
}

// A program that does not end within its limit is ended, said once, and
// the next alarm's program still runs.
void TestPublishing::alarmProgramThatHangsIsEnded()
{
    // The script logs each run's VELT_STATE and records its background child's pid. It then
    // replaces itself with a 30 s sleep, far past the 1000 ms limit given below.
    QTemporaryDir dir;
    const QString program = dir.filePath("hangs");
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // It starts a child of its own and passes on what it was given.
    script.write(QStringLiteral("#!/bin/sh\necho \"$VELT_STATE\" >> '%1'\n"
                                "echo \"[$VELT_MQTT_PASSWORD][$PGPASSWORD]\" > '%2'\n"
                                "sleep 300 &\necho $! >> '%3'\nexec sleep 30\n")
                     .arg(dir.filePath("ran"), dir.filePath("secrets"), dir.filePath("children"))
                     .toUtf8());
    // Both passwords are set in this process's environment, so the bracketed line shows whether
    // the runner passes them on to the program.
    const velt::test::ScopedEnv mqttPassword("VELT_MQTT_PASSWORD", "broker-secret");
    const velt::test::ScopedEnv pgPassword("PGPASSWORD", "archive-secret");
    script.close();
    // Owner read, write and execute only; the file is closed before this so it can be run.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStringList reports;
    // reports is shared by the callback and the waits below, so both sides lock the same mutex.
    QMutex mutex;
    {
        // Station "s5", reports collected into the list, and a run-time limit of 1000 ms, the "1
        // с" the report names.
        velt::AlarmProgram runner(program, "s5", [&](const QString &text) {
            QMutexLocker lock(&mutex);
            reports << text;
        }, 1000);
        const QDateTime now = QDateTime::currentDateTime();
        // Two events for ta, the first raised and the second cleared, handed to the runner one
        // after the other.
        runner.Run({"ta", 31, 30, true, now});
        runner.Run({"ta", 29, 30, false, now});
        const auto reported = [&] {
            QMutexLocker lock(&mutex);
            return !reports.isEmpty();
        };
        QVERIFY2(QTest::qWaitFor(reported, 10000), "the hanging program was never reported");
        // The first sleeps for 30 s: the second runs only once it is ended.
        const auto ranTwice = [&] {
            QFile ran(dir.filePath("ran"));
            // Each run appends one line, so two newlines mean both programs ran.
            return ran.open(QIODevice::ReadOnly) && ran.readAll().count('\n') == 2;
        };
        QVERIFY2(QTest::qWaitFor(ranTwice, 10000), "the second alarm's program did not run after the first was ended");
    }
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].contains(QStringLiteral("работала дольше 1 с и остановлена")), qPrintable(reports[0]));
    // No secret of the station reached it.
    QFile secrets(dir.filePath("secrets"));
    QVERIFY(secrets.open(QIODevice::ReadOnly));
    QCOMPARE(secrets.readAll(), QByteArray("[][]\n"));
    // What it started was ended with it: no orphan sleeps on.
    QFile children(dir.filePath("children"));
    QVERIFY(children.open(QIODevice::ReadOnly));
    // One pid a line; the trailing newline leaves an empty last entry, which is skipped below.
    const QList<QByteArray> pids = children.readAll().split('\n');
    for (const QByteArray &pid : pids) {
        if (pid.isEmpty())
            continue;
        // A process counts as gone once its /proc entry has disappeared; the wait allows up to 10
        // s.
        const auto gone = [&pid] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(QString::fromLatin1(pid))); };
        QVERIFY2(QTest::qWaitFor(gone, 10000), qPrintable("the program's child " + pid + " outlived it by 10 s"));
    }
}

// Runs velt-cli for two readings with a station name that needs transliteration, publishing under
// the "plant" base. The subscriber connects before the run, so it also sees messages that are not
// retained.
void TestPublishing::readingsStatusAndDiscoveryReachTheBroker()
{
    MosquittoBroker broker;
    QVERIFY2(broker.Start(), qPrintable(broker.error()));
    MqttSubscriber plant;
    QVERIFY2(plant.Connect(broker.port(), {"plant/#", "homeassistant/#"}), "the subscriber did not connect");
    velt::sim::MeterModel model;
    model.readings = {{500, 200, 250}};
    auto meter = startMeter(model);
    QVERIFY(meter);
    // runCli returns after velt-cli has exited, so the exit code is final here.
    const velt::test::cli::CliRun run = velt::test::cli::runCli(
        {"--port", pathOf(*meter), "--no-archive", "monitor", "--interval", "3", "--count", "2", "--station", "печь-2",
         "--category", "IIа", "--mqtt", broker.url("plant")},
        velt::test::cli::CliSetting{});
    QVERIFY2(run.exitCode == 0, run.err.constData());

    // The station "печь-2" becomes the topic level "pech-2-35ae3c", the mapping
    // stationNamesMapOneToOne checks.
    const QString readingTopic = QStringLiteral("plant/pech-2-35ae3c/reading");
    // Waiting for seq 2 means both readings have arrived; the first message kept for the topic
    // must then be seq 1.
    QVERIFY2(plant.WaitFor(readingTopic, [](const MqttMessage &m) { return jsonOf(m.payload).value("seq").toInt() == 2; }, 10000),
             qPrintable(plant.seen()));
    const QJsonObject reading = jsonOf(plant.messages(readingTopic).first().payload);
    QCOMPARE(reading.value("station").toString(), QStringLiteral("печь-2"));
    QCOMPARE(reading.value("seq").toInt(), 1);
    // The values shown in the table, as numbers.
    const QList<QPair<QString, double>> shown = {{"thc", 17.5}, {"wbgt", 17}, {"rh", 50}, {"ta", 20}, {"tg", 25},
                                                 {"tw", 14.3}, {"td", 9.3}, {"tr", 28.3}, {"w", 49.7}};
    for (const auto &[key, value] : shown) {
        QVERIFY2(reading.value(key).isDouble(), qPrintable(key));
        QCOMPARE(reading.value(key).toDouble(), value);
    }
    // The verdict and class the table printed for the same reading.
    const QStringList firstRow = QString::fromUtf8(run.out).split(QLatin1Char('\n')).value(1).split(QLatin1Char('\t'));
    QCOMPARE(reading.value("verdict").toString(), firstRow.value(firstRow.size() - 2));
    QCOMPARE(reading.value("class").toString(), firstRow.value(firstRow.size() - 1));
    QVERIFY(!reading.value("class").toString().isEmpty());
    // The time is written in ISO form and must be within a minute of now.
    const QDateTime time = QDateTime::fromString(reading.value("time").toString(), Qt::ISODate);
    QVERIFY2(time.isValid() && qAbs(time.secsTo(QDateTime::currentDateTime())) < 60,
             qPrintable(reading.value("time").toString()));

    // Online while it ran, offline once it ended cleanly; both retained.
    const QString statusTopic = QStringLiteral("plant/pech-2-35ae3c/status");
    QVERIFY2(plant.WaitFor(statusTopic, [](const MqttMessage &m) { return m.payload == "offline"; }, 10000),
             qPrintable(plant.seen()));
    QCOMPARE(plant.messages(statusTopic).first().payload, QByteArray("online"));
    // A subscriber that connects after the run has ended can receive only retained messages, so
    // these waits prove retention.
    MqttSubscriber later;
    QVERIFY(later.Connect(broker.port(), {"plant/pech-2-35ae3c/status", "plant/pech-2-35ae3c/reading"}));
    QVERIFY2(later.WaitFor(statusTopic, [](const MqttMessage &m) { return m.retained && m.payload == "offline"; }, 5000),
             qPrintable(later.seen()));
    QVERIFY2(later.WaitFor(readingTopic, [](const MqttMessage &m) { return m.retained; }, 5000), qPrintable(later.seen()));

    // One retained config a quantity, each naming its state, unit and device.
    const QList<MqttMessage> all = plant.messages();
    QSet<QString> configs;
    // Only configs under this station's device are counted; the set counts a topic sent more than
    // once a single time.
    for (const MqttMessage &message : all) {
        if (!message.topic.startsWith(QStringLiteral("homeassistant/sensor/velt_pech-2-35ae3c/")))
            continue;
        configs.insert(message.topic);
        const QJsonObject config = jsonOf(message.payload);
        QVERIFY2(config.value("unique_id").toString().startsWith(QStringLiteral("velt_pech-2-35ae3c_")), message.payload.constData());
        QCOMPARE(config.value("state_topic").toString(), readingTopic);
        QCOMPARE(config.value("availability_topic").toString(), statusTopic);
        QCOMPARE(config.value("state_class").toString(), QStringLiteral("measurement"));
        QVERIFY(config.value("value_template").toString().contains(QStringLiteral("value_json.")));
        QVERIFY(!config.value("unit_of_measurement").toString().isEmpty());
        QCOMPARE(config.value("device").toObject().value("sw_version").toString(), QStringLiteral(VELT_VERSION));
        QVERIFY(!config.value("device").toObject().value("model").toString().isEmpty());
    }
    // Nine configs, one for each quantity in the shown list above.
    QCOMPARE(configs.size(), 9);
    const QJsonObject humidity =
        jsonOf(plant.messages(QStringLiteral("homeassistant/sensor/velt_pech-2-35ae3c/rh/config")).first().payload);
    QCOMPARE(humidity.value("device_class").toString(), QStringLiteral("humidity"));
    // The station keeps its own name where people read it.
    QCOMPARE(humidity.value("device").toObject().value("name").toString(), QStringLiteral("ВЕЛТ печь-2"));
    const QJsonObject irradiance =
        jsonOf(plant.messages(QStringLiteral("homeassistant/sensor/velt_pech-2-35ae3c/w/config")).first().payload);
    QCOMPARE(irradiance.value("device_class").toString(), QStringLiteral("irradiance"));
}

// Every station name must map to a topic level of ASCII letters, digits, '_' and '-' only, and no
// two names may share one. Plain ASCII is kept as it is. Other names are changed and get a hash
// suffix, so "a b" cannot collide with a literal "a_b".
void TestPublishing::stationNamesMapOneToOne()
{
    // Names that once all became "a_b", and kept kicking each other off the broker.
    const QStringList names = {"a b", "a/b", "a+b", "a_b", "a#b", "печь-2", "Печь-2", "цех \"3\"\\", "s1", ""};
    QSet<QString> levels;
    static const QRegularExpression idCharacters(QStringLiteral("^[A-Za-z0-9_-]+$"));
    for (const QString &name : names) {
        const QString level = velt::TopicLevel(name);
        QVERIFY2(idCharacters.match(level).hasMatch(), qPrintable(name + " -> " + level));
        levels.insert(level);
    }
    QCOMPARE(levels.size(), names.size());
    QCOMPARE(velt::TopicLevel(QStringLiteral("a_b")), QStringLiteral("a_b"));    // ASCII as it is
    QCOMPARE(velt::TopicLevel(QStringLiteral("a b")), QStringLiteral("a_b-7dbde9"));
    QCOMPARE(velt::TopicLevel(QStringLiteral("печь-2")), QStringLiteral("pech-2-35ae3c"));
    // A missed reading: its values null, not absent, for value_json templates.
    velt::PublishedReading gap;
    gap.station = QStringLiteral("s1");
    gap.time = QDateTime::currentDateTime();
    const QJsonObject object = jsonOf(velt::ReadingJson(gap));
    QVERIFY(object.value("gap").toBool());
    for (const velt::PublishedQuantity &quantity : velt::PublishedQuantities())
        QVERIFY2(object.contains(QLatin1String(quantity.key)) && object.value(QLatin1String(quantity.key)).isNull(),
                 quantity.key);
}

// Uses "ha" as the discovery prefix instead of the "homeassistant" seen in the broker test above.
// Configs must be sent again when Home Assistant announces itself. A monitor killed without
// warning must be marked offline by the broker.
void TestPublishing::homeAssistantRestartAndAKilledStation()
{
    MosquittoBroker broker;
    QVERIFY2(broker.Start(), qPrintable(broker.error()));
    MqttSubscriber plant;
    QVERIFY(plant.Connect(broker.port(), {"velt/#", "ha/#"}));
    auto meter = startMeter();
    QVERIFY(meter);
    Monitor monitor;
    monitor.start({"--port", pathOf(*meter), "--no-archive", "monitor", "--interval", "3", "--station", "s1", "--mqtt",
                   broker.url(), "--ha-prefix", "ha"});
    const QString config = QStringLiteral("ha/sensor/velt_s1/thc/config");
    QVERIFY2(plant.WaitFor(config, [](const MqttMessage &) { return true; }, 15000),
             qPrintable(plant.seen() + "\n" + monitor.errText()));
    // Configs seen so far; a larger count after the announcement means they were published again.
    const qsizetype before = plant.messages(config).size();
    // Home Assistant started again: it asks, by its status, for the configs.
    plant.Publish(QStringLiteral("ha/status"), "online");
    QVERIFY2(QTest::qWaitFor([&] { return plant.messages(config).size() > before; }, 10000), qPrintable(plant.seen()));

    // Killed outright: the broker says "offline" for it by its last will.
    ::kill(static_cast<pid_t>(monitor.process.processId()), SIGKILL);
    QVERIFY(monitor.finish(5000));
    QVERIFY2(plant.WaitFor(QStringLiteral("velt/s1/status"), [](const MqttMessage &m) { return m.payload == "offline"; }, 15000),
             qPrintable(plant.seen()));
}

// With --keep-going, stopping and restarting the broker must not interrupt the table: rows keep
// coming, and the loss and the return are each reported once on standard error. SIGTERM then ends
// the monitor with exit code 0.
void TestPublishing::brokerRestartNeverStopsMeasuring()
{
    MosquittoBroker broker;
    QVERIFY2(broker.Start(), qPrintable(broker.error()));
    auto meter = startMeter();
    QVERIFY(meter);
    Monitor monitor;
    monitor.start({"--port", pathOf(*meter), "--no-archive", "monitor", "--interval", "3", "--keep-going", "--station",
                   "s2", "--mqtt", broker.url()});
    // The first row means readings are flowing before the broker is stopped.
    QVERIFY2(QTest::qWaitFor([&] { return monitor.rows() >= 1; }, 15000), qPrintable(monitor.errText()));
    broker.Stop();
    const int rowsWhenStopped = monitor.rows();
    // The readings go on while the broker is away, and it is said once.
    QVERIFY2(QTest::qWaitFor([&] { return monitor.rows() >= rowsWhenStopped + 2; }, 15000),
             qPrintable(QStringLiteral("rows: %1, then %2\n%3").arg(rowsWhenStopped).arg(monitor.rows()).arg(monitor.errText())));
    // At a 3 s interval two more rows take about 6 s. "недоступен" must appear once, however many
    // reconnect attempts fail.
    QVERIFY2(monitor.errText().count(QStringLiteral("недоступен")) == 1, qPrintable(monitor.errText()));

    QVERIFY2(broker.Start(), qPrintable(broker.error()));
    MqttSubscriber plant;
    QVERIFY(plant.Connect(broker.port(), {"velt/#"}));
    // Back within the back-off: the status and the latest reading, and it
    // is said once.
    QVERIFY2(plant.WaitFor(QStringLiteral("velt/s2/status"), [](const MqttMessage &m) { return m.payload == "online"; }, 40000),
             qPrintable(plant.seen() + "\n" + monitor.errText()));
    QVERIFY2(plant.WaitFor(QStringLiteral("velt/s2/reading"), [](const MqttMessage &) { return true; }, 10000),
             qPrintable(plant.seen()));
    QVERIFY2(QTest::qWaitFor([&] { return monitor.errText().contains(QStringLiteral("снова доступен")); }, 10000),
             qPrintable(monitor.errText()));
    // Exactly one "снова доступен", even if reconnecting took several attempts.
    QCOMPARE(monitor.errText().count(QStringLiteral("снова доступен")), 1);
    // The broker's loss has not ended the monitor.
    QCOMPARE(monitor.process.state(), QProcess::Running);
    monitor.process.terminate();
    // terminate sends SIGTERM; the monitor must end within 30 s and exit with code 0.
    QVERIFY2(monitor.finish(30000), "velt-cli did not end on SIGTERM");
    QCOMPARE(monitor.process.exitCode(), 0);
}

// The broker is not listening when the monitor starts; the monitor must report that and keep
// trying. Once the broker appears it must publish "online", report "снова доступен" and go on to
// its first row and reading.
void TestPublishing::brokerAwayAtTheStartIsFoundLater()
{
    MosquittoBroker broker;  // its port chosen, not yet listening
    auto meter = startMeter();
    QVERIFY(meter);
    Monitor monitor;
    monitor.start({"--port", pathOf(*meter), "--no-archive", "monitor", "--interval", "3", "--station", "s4", "--mqtt",
                   broker.url()});
    QVERIFY2(QTest::qWaitFor([&] { return monitor.errText().contains(QStringLiteral("недоступен")); }, 10000),
             qPrintable(monitor.errText()));
    QVERIFY2(broker.Start(), qPrintable(broker.error()));
    MqttSubscriber plant;
    QVERIFY(plant.Connect(broker.port(), {"velt/#"}));
    QVERIFY2(plant.WaitFor(QStringLiteral("velt/s4/status"), [](const MqttMessage &m) { return m.payload == "online"; }, 40000),
             qPrintable(plant.seen() + "\n" + monitor.errText()));
    QVERIFY2(QTest::qWaitFor([&] { return monitor.errText().contains(QStringLiteral("снова доступен")); }, 5000),
             qPrintable(monitor.errText()));
    QVERIFY2(QTest::qWaitFor([&] { return monitor.rows() >= 1; }, 10000), qPrintable(monitor.errText()));
    QVERIFY2(plant.WaitFor(QStringLiteral("velt/s4/reading"), [](const MqttMessage &) { return true; }, 10000),
             qPrintable(plant.seen()));
}

// Serves the metrics on a free local port and checks the text before and after the first reading,
// its label escaping and the cap on idle connections. Last, promtool must accept the text. The
// station name holds double quotes.
void TestPublishing::metricsPassPromtool()
{
    velt::sim::MeterModel model;
    model.readings = {{500, 200, 250}};
    auto meter = startMeter(model);
    QVERIFY(meter);
    const int port = velt::test::FreeLocalPort();
    Monitor monitor;
    // "ta=:35" sets only an upper limit for ta, in the same form as "ta=:29,5" in the alarm test
    // below.
    monitor.start({"--port", pathOf(*meter), "--no-archive", "monitor", "--interval", "5", "--station", "shop \"A\"",
                   "--category", "IIа", "--limit", "ta=:35", "--metrics", QStringLiteral("127.0.0.1:%1").arg(port)});
    QNetworkAccessManager network;
    // Fetches /metrics once, allowing 5 s before aborting. Any error gives an empty body, so the
    // waits below retry until the server answers.
    const auto scrape = [&]() -> QByteArray {
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port))));
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000)) {
            reply->abort();
        }
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        reply->deleteLater();
        return body;
    };
    QByteArray text;
    // The assignment inside the wait keeps the last body scraped for the checks that follow.
    QVERIFY2(QTest::qWaitFor([&] { return !(text = scrape()).isEmpty(); }, 10000), qPrintable(monitor.errText()));
    // Before the first reading there is no value to be stale.
    QVERIFY2(!text.contains("velt_air_temperature_celsius{"), text.constData());
    // In the label value each double quote is preceded by a backslash, as the exposition format
    // requires.
    QVERIFY(text.contains("velt_readings_total{station=\"shop \\\"A\\\"\"} 0"));
    QVERIFY2(QTest::qWaitFor([&] { return (text = scrape()).contains("velt_readings_total{station=\"shop \\\"A\\\"\"} 1"); }, 15000),
             text.constData());
    for (const char *family :
         {"velt_relative_humidity_ratio", "velt_air_temperature_celsius", "velt_globe_temperature_celsius",
          "velt_wet_bulb_temperature_celsius", "velt_dew_point_celsius", "velt_thc_index_celsius", "velt_wbgt_celsius",
          "velt_mean_radiant_temperature_celsius", "velt_radiant_irradiance_watts_per_square_metre",
          "velt_last_reading_timestamp_seconds", "velt_archive_backlog_rows", "velt_alarm_active",
          "velt_missed_readings_total"})
        QVERIFY2(text.contains(QByteArray("# TYPE ") + family), family);
    // rh 500 is written as the ratio 0.5, and the ТНС alarm gauge is present and reads 0.
    QVERIFY(text.contains("velt_relative_humidity_ratio{station=\"shop \\\"A\\\"\"} 0.5\n"));
    QVERIFY(text.contains("velt_alarm_active{station=\"shop \\\"A\\\"\",quantity=\"thc\"} 0\n"));

    // A hundred idle connections neither take the station's file handles
    // nor lock the scraper out: those silent longest are closed for newer ones.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        QVERIFY2(idle.back()->waitForConnected(5000), "waiting to connect to the metrics");
    }
    QVERIFY2(!scrape().isEmpty(), "a scrape while a hundred idle connections were made");
    const auto stillOpen = [&idle] {
        return std::count_if(idle.begin(), idle.end(), [](const std::unique_ptr<QTcpSocket> &socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        });
    };
    // The server may close the longest-silent connections to stay within
    // kMetricsLimits.maxConnections; this waits until no more than that many remain open.
    QVERIFY2(QTest::qWaitFor([&] { return stillOpen() <= velt::kMetricsLimits.maxConnections; }, 10000),
             qPrintable(QStringLiteral("%1 idle connections still open").arg(stillOpen())));
    // Closes the test's sockets before promtool runs.
    idle.clear();

    // promtool reads the metrics from standard input. The check passes only with exit code 0 and
    // nothing at all written to either output.
    QProcess promtool;
    promtool.start(QStringLiteral("promtool"), {"check", "metrics"});
    QVERIFY2(promtool.waitForStarted(10000), "promtool (package prometheus) did not start");
    promtool.write(text);
    promtool.closeWriteChannel();
    QVERIFY2(promtool.waitForFinished(20000), "promtool did not finish");
    const QByteArray said = promtool.readAllStandardOutput() + promtool.readAllStandardError();
    QVERIFY2(promtool.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
}

// One velt-cli run with an archive, an upper ta limit of 29.5 written with a decimal comma, an
// alarm program and a broker. The same raised and cleared alarm must reach standard error, the
// program, the broker and the archive.
void TestPublishing::alarmProgramArchiveAndBroker()
{
    QTemporaryDir dir;
    const QString log = dir.filePath("alarms.log");
    const QString program = dir.filePath("on-alarm");
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The program appends its environment variables on one line each time it runs, then exits with
    // code 3.
    script.write(QStringLiteral("#!/bin/sh\necho \"$VELT_STATE $VELT_QUANTITY $VELT_VALUE $VELT_LIMIT $VELT_STATION $VELT_TIME\" >> '%1'\n"
                                "exit 3\n").arg(log).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    MosquittoBroker broker;
    QVERIFY2(broker.Start(), qPrintable(broker.error()));
    MqttSubscriber plant;
    QVERIFY(plant.Connect(broker.port(), {"velt/+/alarm"}));
    // ta 30.0, 31.0, then 25.0: raised at once, cleared by the third.
    velt::sim::MeterModel model;
    model.readings = {{450, 300, 320}, {450, 310, 320}, {450, 250, 320}};
    auto meter = startMeter(model);
    QVERIFY(meter);
    const QString archive = dir.filePath("archive.sqlite");
    const velt::test::cli::CliRun run = velt::test::cli::runCli(
        {"--port", pathOf(*meter), "--archive", archive, "monitor", "--interval", "3", "--count", "3", "--station", "s3",
         "--limit", "ta=:29,5", "--on-alarm", program, "--mqtt", broker.url()},
        velt::test::cli::CliSetting{});
    // The alarm program's failures do not change velt-cli's own exit code, which must still be 0.
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString err = QString::fromUtf8(run.err);
    // The limit typed as "29,5" is printed as 29.5.
    QVERIFY2(err.contains(QStringLiteral("Тревога: Температура воздуха 30 °C при пределе 29.5 °C")), run.err.constData());
    QVERIFY2(err.contains(QStringLiteral("Тревога снята: Температура воздуха 25 °C при пределе 29.5 °C")), run.err.constData());
    // The program failed twice and is reported once.
    QVERIFY2(err.count(QStringLiteral("завершилась с кодом 3")) == 1, run.err.constData());

    QFile lines(log);
    // The log is waited for rather than read at once.
    QVERIFY2(QTest::qWaitFor([&] { return lines.exists() && lines.size() > 0; }, 5000), "the alarm program never ran");
    QVERIFY(lines.open(QIODevice::ReadOnly));
    const QStringList calls = QString::fromUtf8(lines.readAll()).trimmed().split(QLatin1Char('\n'));
    QCOMPARE(calls.size(), 2);
    // Only the start of each line is checked, since VELT_TIME changes from run to run and only its
    // leading characters are fixed.
    QVERIFY2(calls[0].startsWith(QStringLiteral("raised ta 30 29.5 s3 20")), qPrintable(calls[0]));
    QVERIFY2(calls[1].startsWith(QStringLiteral("cleared ta 25 29.5 s3 20")), qPrintable(calls[1]));

    // Waiting for "cleared" means both messages have arrived; the first one kept is then the
    // raised alarm.
    QVERIFY2(plant.WaitFor(QStringLiteral("velt/s3/alarm"), [](const MqttMessage &m) {
        return jsonOf(m.payload).value("state").toString() == QLatin1String("cleared"); }, 10000), qPrintable(plant.seen()));
    const QJsonObject raised = jsonOf(plant.messages(QStringLiteral("velt/s3/alarm")).first().payload);
    QCOMPARE(raised.value("quantity").toString(), QStringLiteral("ta"));
    QCOMPARE(raised.value("value").toDouble(), 30.0);
    QCOMPARE(raised.value("limit").toDouble(), 29.5);
    QCOMPARE(raised.value("state").toString(), QStringLiteral("raised"));
    // Alarm messages are not retained, unlike the readings and the status.
    QVERIFY(!plant.messages(QStringLiteral("velt/s3/alarm")).first().retained);

    // Kept in the run, in order.
    QString reason;
    auto store = velt::ArchiveStore::Open(archive, &reason);
    QVERIFY2(store, qPrintable(reason));
    const QList<velt::RunSummary> runs = store->ListRuns();
    QCOMPARE(runs.size(), 1);
    const QList<velt::RunEvent> events = store->Events(runs.first().id);
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0].kind, QStringLiteral("alarm"));
    QVERIFY(events[0].text.startsWith(QStringLiteral("Тревога: ")));
    QVERIFY(events[1].text.startsWith(QStringLiteral("Тревога снята: ")));
    // Two events may share a time, hence <= rather than <.
    QVERIFY(events[0].utc <= events[1].utc);
}

// The window's settings name the broker; a session's readings and the
// alarm its limits raise go there, and the status bar says the broker's
// state.
void TestPublishing::windowPublishesItsSession()
{
    MosquittoBroker broker;
    QVERIFY2(broker.Start(), qPrintable(broker.error()));
    MqttSubscriber plant;
    QVERIFY(plant.Connect(broker.port(), {"velt/#"}));
    QTemporaryDir home;
    QSettings settings(home.filePath("velt-monitor.conf"), QSettings::IniFormat);
    velt::sim::MeterModel model;
    model.readings = {{500, 200, 250}};
    velt::test::Program p(model);
    // Remember ties the options to these settings, so the edits below are saved to the file.
    p.FOptions.Remember(&settings);
    velt::PublishingSettings &publishing = *p.FOptions.GroupPublishing;
    publishing.EditBroker->setText(broker.url());
    // setText does not emit editingFinished, which a user's Return or loss of focus would, so the
    // test emits it to have the value saved.
    emit publishing.EditBroker->editingFinished();
    publishing.EditPassword->setText("secret");
    emit publishing.EditPassword->editingFinished();
    QCOMPARE(settings.value("publishing/broker").toString(), broker.url());
    // The password is kept where only the user can read it.
    QCOMPARE(QFile::permissions(settings.fileName()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    p.FOptions.CheckBoxT->setChecked(true);
    p.FOptions.EditTmax->setText("19,5");  // the reading's 20 °C is beyond it
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    m.ButtonStartStop->click();
    QVERIFY2(QTest::qWaitFor([&] { return m.ButtonStartStop->text() == QStringLiteral("Стоп"); }, 5000),
             "waiting for the session to start");
    // Reads a measurement directly rather than waiting for the session's timer.
    m.ReadMeasurement();
    // Each wait matches any topic by its end, so the station's level in the topic needs no name
    // here.
    const auto onTopic = [&](const QString &end) {
        return plant.WaitFor({}, [end](const MqttMessage &message) { return message.topic.endsWith(end); }, 10000);
    };
    QVERIFY2(onTopic("/reading"), qPrintable(plant.seen()));
    QVERIFY2(onTopic("/alarm"), qPrintable(plant.seen()));
    QLabel *state = m.findChild<QLabel *>("PublishingState");
    QVERIFY(state);
    QVERIFY2(QTest::qWaitFor([&] { return state->text() == QStringLiteral("MQTT: подключено"); }, 10000),
             qPrintable(state->text()));
    QVERIFY2(p.status().startsWith(QStringLiteral("Тревога: Температура воздуха 20 °C при пределе 19.5 °C")), qPrintable(p.status()));
    m.ButtonStartStop->click();
    QVERIFY2(plant.WaitFor({}, [](const MqttMessage &message) {
        return message.topic.endsWith("/status") && message.payload == "offline"; }, 10000), qPrintable(plant.seen()));
}

// Rows cover UTC, whole-hour and half-hour offsets, an offset that moves the day forward, and the
// local clock in winter and summer. They also cover an offset of 37 seconds, the year 1, the last
// instant of four-digit years and the first five-digit one, a time just before the epoch, and
// leap-year edges.
void TestPublishing::timesAreWrittenAsQtWritesThem_data()
{
    QTest::addColumn<QDateTime>("time");
    const QDateTime utc(QDate(2026, 3, 1), QTime(10, 5, 7, 123), Qt::UTC);
    QTest::newRow("UTC") << utc;
    QTest::newRow("Moscow") << utc.toOffsetFromUtc(3 * 3600);
    QTest::newRow("half an hour west") << utc.toOffsetFromUtc(-(5 * 3600 + 30 * 60));
    QTest::newRow("the next day") << utc.toOffsetFromUtc(14 * 3600);
    QTest::newRow("the local clock") << utc.toLocalTime();
    QTest::newRow("local, in summer") << QDateTime(QDate(2026, 7, 1), QTime(0, 0), Qt::UTC).toLocalTime();
    QTest::newRow("an offset of seconds") << QDateTime(QDate(2026, 3, 1), QTime(10, 5, 7), Qt::OffsetFromUTC, 37);
    QTest::newRow("the year 1") << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("past 9999") << QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("the last of 9999") << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    QTest::newRow("half a second before 1970") << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC);
    QTest::newRow("the 29th of February") << QDateTime(QDate(2028, 2, 29), QTime(23, 30), Qt::UTC).toOffsetFromUtc(3600);
    QTest::newRow("1900, no leap year") << QDateTime(QDate(1900, 2, 28), QTime(23, 59, 59), Qt::UTC).toOffsetFromUtc(60);
}

void TestPublishing::timesAreWrittenAsQtWritesThem()
{
    QFETCH(QDateTime, time);
    // The expected text is Qt's own ISO form of the same instant at the time's own offset, so a
    // local time is compared as a fixed offset.
    QCOMPARE(velt::TimeWithOffset(time), time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate));
}


// Readings built from raw words with one time and sequence number, judged by the built-in norms
// where a category is given, plus a gap. labelled says whether a label is passed to the writer.
void TestPublishing::readingsAreWrittenAsQtWritesThem_data()
{
    QTest::addColumn<velt::PublishedReading>("reading");
    QTest::addColumn<bool>("labelled");
    const QDateTime time = QDateTime(QDate(2026, 3, 1), QTime(10, 5, 7), Qt::UTC).toOffsetFromUtc(3 * 3600);
    const auto measured = [&](std::uint16_t rh, std::uint16_t ta, std::uint16_t tg, const QString &station,
                              velt::WorkCategory category) {
        velt::PublishedReading reading;
        reading.time = time;
        reading.station = station;
        reading.seq = 4711;
        reading.record = velt::MakeRecord(QStringLiteral("10:05:07"), rh, ta, tg, velt::TgShown::Measured);
        reading.judgement = velt::JudgeThc(*reading.record, category, velt::BuiltInNorms());
        return reading;
    };
    QTest::newRow("judged") << measured(452, 231, 305, QStringLiteral("Цех 3"), velt::WorkCategory::IIa) << true;
    QTest::newRow("no category") << measured(452, 231, 305, QStringLiteral("a"), velt::WorkCategory::None) << false;
    // RH of 0: the dew point is not computed and goes out as null.
    QTest::newRow("no dew point") << measured(0, 231, 305, QStringLiteral("a"), velt::WorkCategory::Ia) << true;
    // The negative tenths -3 and -125 reach the 16-bit words through static_cast's wrap, giving ta
    // -0.3 and tg -12.5.
    QTest::newRow("below zero") << measured(952, static_cast<std::uint16_t>(-3), static_cast<std::uint16_t>(-125),
                                            QStringLiteral("холод"), velt::WorkCategory::III) << false;
    QTest::newRow("a name to escape")
        << measured(452, 231, 305, QStringLiteral("\"кв\\2\"\n\t\x01 \u00e9 \U0001F321"), velt::WorkCategory::Ib) << true;
    QTest::newRow("a broken surrogate")
        << measured(452, 231, 305, QChar(0xDC00) + QStringLiteral("ж") + QChar(0xD800) + QStringLiteral("y") + QChar(0xD83D), velt::WorkCategory::Ib) << false;
    velt::PublishedReading gap;
    gap.time = time;
    gap.station = QStringLiteral("Цех 3");
    // A gap has no record or judgement, and its seq is -1.
    gap.seq = -1;
    QTest::newRow("a gap") << gap << true;
}

// Qt's reader and writer are the oracle: what the program writes by hand
// must read back and be written again byte for byte the same (the order of
// keys, the numbers' shortest form, the escapes).
void TestPublishing::readingsAreWrittenAsQtWritesThem()
{
    QFETCH(velt::PublishedReading, reading);
    QFETCH(bool, labelled);
    const QByteArray time = velt::TimeWithOffset(reading.time).toLatin1();
    const QString label = QStringLiteral("10:05:07 \"01.03\"");
    QByteArray written;
    // The time is passed already formatted, and the label only for labelled rows.
    velt::AppendReadingJson(written, reading, &time, labelled ? &label : nullptr);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(written, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + QLatin1Char(' ') + written));
    QCOMPARE(document.toJson(QJsonDocument::Compact), written);
    const QJsonObject object = document.object();
    // The station's name as Qt's writer writes it (a broken surrogate as
    // its replacement).
    const QByteArray quotedByQt = QJsonDocument(QJsonArray{reading.station}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    QByteArray quoted;
    velt::AppendJsonString(quoted, reading.station);
    QCOMPARE(quoted, quotedByQt);
    QCOMPARE(object.value(QLatin1String("station")).toString(),
             QJsonDocument::fromJson("[" + quotedByQt + "]").array().at(0).toString());
    QCOMPARE(object.value(QLatin1String("time")).toString(), QString::fromLatin1(time));
    QCOMPARE(object.contains(QLatin1String("label")), labelled);
    // gap is true exactly when the reading has no record.
    QCOMPARE(object.value(QLatin1String("gap")).toBool(), !reading.record);
    QCOMPARE(object.contains(QLatin1String("verdict")), reading.judgement.has_value());
    for (const velt::PublishedQuantity &quantity : velt::PublishedQuantities()) {
        const std::optional<double> value = reading.record ? quantity.value(*reading.record) : std::nullopt;
        QVERIFY2(object.contains(QLatin1String(quantity.key)), quantity.key);
        const QJsonValue read = object.value(QLatin1String(quantity.key));
        // Each quantity is either a number equal to its computed value or null, when there is no
        // record or the value is not computed.
        QVERIFY2(value ? read.isDouble() && read.toDouble() == *value : read.isNull(), quantity.key);
    }
    // ReadingJson writes the same bytes without the label, so the label's escaped text is cut out
    // of the hand-written form before comparing.
    QCOMPARE(velt::ReadingJson(reading), written.replace(",\"label\":\"10:05:07 \\\"01.03\\\"\"", ""));
}

void TestPublishing::numbersAreWrittenAsQtWritesThem()
{
    // Signed zero, large and small magnitudes, and sums with binary rounding error, then every
    // tenth from -300.0 to 300.0: 6001 more values.
    QList<double> values = {0.0, -0.0, 1e9, -1e9, 123456789.5, 1e21, 1e-7, 0.05, -0.05, 1.0 / 3, 2.25, -17.25, 0.1 + 0.2};
    for (int tenths = -3000; tenths <= 3000; ++tenths)
        values.append(tenths / 10.0);
    for (const double value : values) {
        QByteArray written;
        velt::AppendShortestNumber(written, value);
        // The expected bytes are Qt's shortest round-trip form of the double.
        QCOMPARE(written, QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
    }
}

// Runs every private slot, each preceded by init's shard check.
QTEST_MAIN(TestPublishing)
#include "tst_publishing.moc"
