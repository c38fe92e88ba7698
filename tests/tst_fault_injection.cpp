// Every way a meter and its cable can fail, over every exchange, through the
// real serial code against the simulated meter: silence after each byte
// position, the pseudo-terminal pulled away, any type code, any
// acknowledgement byte.

#include "link/exchange.h"
#include "link/identification.h"
#include "link/status_texts.h"
#include "logger/device_clock.h"
#include "logger/logger_download.h"
#include "logger/memory_cells.h"
#include "link/live_reading.h"
#include "tests/support/meter_fixture.h"
#include "tests/support/test_shard.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

using velt::ExchangeResult;
using velt::SerialLink;

namespace {

enum class Exchange { Identification, Reading, Clock, Memory, Logger };

// One exchange as the program runs it; units counts what it handed over
// (type codes, words of a reading, memory cells, logger records).
ExchangeResult runExchange(SerialLink &link, Exchange exchange, int &units)
{
    units = 0;
    std::atomic<bool> cancel{false};
    switch (exchange) {
    case Exchange::Identification:
        return velt::RunExchange(
            link, [&](SerialLink &l) { velt::IdentifyMeter(l, [&](std::int8_t) { ++units; }); }, false);
    case Exchange::Reading:
        return velt::RunExchange(link, [&](SerialLink &l) {
            velt::ReadMeasurement(l);
            units = 3;
        });
    case Exchange::Clock:
        return velt::RunExchange(link, [&](SerialLink &l) {
            velt::SetMeterClock(l, {14, 7, 9, 3, 2017});
            units = 1;
        });
    case Exchange::Memory:
        return velt::RunExchange(link, [&](SerialLink &l) {
            velt::ReadMemoryCells(l, 24, [&](int, int column, const QString &) { units += column == 2; });
        });
    case Exchange::Logger:
        return velt::RunExchange(link, [&](SerialLink &l) {
            velt::DownloadLogger(l, cancel, [&](const velt::LoggerRecord &) { ++units; });
        });
    }
    return {};
}

velt::sim::MeterModel meterFor(Exchange exchange)
{
    velt::sim::MeterModel model;
    model.typeCode = 65;  // so that the identification asks for the sub-type too
    if (exchange != Exchange::Identification)
        model.typeCode = 24;
    model.logger.count = 3000;
    model.logger.minutesPerRecord = 0;
    return model;
}

}  // namespace

Q_DECLARE_METATYPE(Exchange)

class TestFaultInjection : public QObject {
    Q_OBJECT
private slots:
    // Each function in one of the shards ctest runs side by side.
    void init()
    {
        if (!velt::test::InThisShard(QTest::currentTestFunction()))
            QSKIP("run by another shard");
    }
    void meterFallsSilentAfterEachBytePosition_data();
    void meterFallsSilentAfterEachBytePosition();
    void cablePulledMidExchange_data();
    void cablePulledMidExchange();
    void chattyLineIsNeverTakenForAReply_data();
    void chattyLineIsNeverTakenForAReply();
    void everyTypeCodeAndSubType();
    void acknowledgementsOfAnyValue();
    void loggerWithAllHoursEqualRunsToTheLastAddress_data();
    void loggerWithAllHoursEqualRunsToTheLastAddress();
};

void TestFaultInjection::meterFallsSilentAfterEachBytePosition_data()
{
    QTest::addColumn<Exchange>("exchange");
    QTest::addColumn<int>("position");  // bytes the meter sends before it falls silent
    QTest::addColumn<int>("keptUnits");
    QTest::addColumn<int>("silenceLimitMs");
    // The sweep waits out a short silence limit of the link; one case the
    // meter's real 2 s.
    const int sweep = 300;
    QTest::addRow("reading after 3, the real limit") << Exchange::Reading << 3 << 0 << SerialLink::kSilenceLimitMs;
    // Identification of type 65: ack, type, ack, sub-type.
    for (int p = 0; p < 4; ++p)
        QTest::addRow("identification after %d", p) << Exchange::Identification << p << (p >= 2 ? 1 : 0) << sweep;
    // A reading: the probe's reply, the ack, six data bytes.
    for (int p = 0; p < 8; ++p)
        QTest::addRow("reading after %d", p) << Exchange::Reading << p << 0 << sweep;
    // The clock: the probe's reply and six acks.
    for (int p = 0; p < 7; ++p)
        QTest::addRow("clock after %d", p) << Exchange::Clock << p << 0 << sweep;
    // Memory cells: the probe's reply, then 45 bytes a cell (9 words of
    // 3 acks and 2 data bytes): every position of the first word, and the
    // last bytes of cells 4 and 9.
    for (int p = 0; p <= 6; ++p)
        QTest::addRow("memory after %d", p) << Exchange::Memory << p << 0 << sweep;
    for (int p : {1 + 4 * 45 - 1, 1 + 4 * 45, 1 + 9 * 45 - 1})
        QTest::addRow("memory after %d", p) << Exchange::Memory << p << (p - 1) / 45 << sweep;
    // Logger records: the probe's reply, then 19 bytes a record; every
    // position of the first record and some of the 51st.
    for (int p = 0; p <= 19; ++p)
        QTest::addRow("logger after %d", p) << Exchange::Logger << p << 0 << sweep;
    for (int p : {1 + 50 * 19, 1 + 50 * 19 + 3, 1 + 50 * 19 + 18})
        QTest::addRow("logger after %d", p) << Exchange::Logger << p << 50 << sweep;
}

void TestFaultInjection::meterFallsSilentAfterEachBytePosition()
{
    QFETCH(Exchange, exchange);
    QFETCH(int, position);
    QFETCH(int, keptUnits);
    QFETCH(int, silenceLimitMs);
    // The sweep's short limit can pass on a starved machine while the meter
    // is still talking, before the byte it falls silent after: then it never
    // fell silent, the silence was the machine's, and the case is tried
    // again. A link that gives up early by itself does so every time.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        velt::sim::LineFaults faults;
        faults.silentAfterBytes = position;
        velt::test::MeterFixture f(meterFor(exchange), faults);
        QVERIFY(f.started());
        f.link.SilenceLimitMs = silenceLimitMs;

        int units = 0;
        QElapsedTimer timer;
        timer.start();
        const auto exchangeStart = std::chrono::steady_clock::now();
        const ExchangeResult result = runExchange(f.link, exchange, units);
        const auto gaveUp = std::chrono::steady_clock::now();
        if (position > 0 && !f.meter->fellSilentAt() && attempt < kAttempts) {
            qInfo("attempt %d: the link's %d ms passed before the meter fell silent; tried again", attempt,
                  silenceLimitMs);
            continue;
        }
        const bool probed = exchange != Exchange::Identification;
        QCOMPARE(result.kind, probed && position == 0 ? ExchangeResult::Kind::NoAnswer : ExchangeResult::Kind::Silent);
        // A silence is given up once it passed the link's limit, never sooner,
        // and the exchange never hangs: the host lets go within a second past
        // the limit of the moment the meter fell silent (counted from there, so
        // that the records before it, slow on a busy machine, do not count).
        const auto silentFrom = f.meter->fellSilentAt().value_or(exchangeStart);
        const qint64 waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(gaveUp - silentFrom).count();
        QVERIFY2((result.kind != ExchangeResult::Kind::Silent || timer.elapsed() >= silenceLimitMs)
                     && waitedMs < silenceLimitMs + 1000,
                 qPrintable(QStringLiteral("%1 ms in all, %2 ms from the silence").arg(timer.elapsed()).arg(waitedMs)));
        QCOMPARE(result.statusText, velt::kTextNoReply);
        QCOMPARE(units, keptUnits);
        QVERIFY(!f.port.isOpen());

        // The meter answers again: the next try runs to its end, at the
        // link's real limit (the sweep's short one is for the silence above;
        // a starved machine can delay a healthy answer past it).
        f.meter->setFaults({});
        f.link.SilenceLimitMs = SerialLink::kSilenceLimitMs;
        if (exchange == Exchange::Logger) {
            // A short logger this time, to keep the suite quick.
            f.meter->stop();
            f.meter->model().logger.count = 3;
            QVERIFY(f.meter->start());
            f.link.setCandidates({f.path()});
        }
        QVERIFY(runExchange(f.link, exchange, units).ok());
        QVERIFY(units > 0);
        break;
    }
}

void TestFaultInjection::cablePulledMidExchange_data()
{
    QTest::addColumn<Exchange>("exchange");
    QTest::newRow("memory cells") << Exchange::Memory;
    QTest::newRow("logger download") << Exchange::Logger;
}

void TestFaultInjection::cablePulledMidExchange()
{
    QFETCH(Exchange, exchange);
    QTemporaryDir dir;
    const QString alias = dir.filePath("meter");
    velt::sim::LineFaults paced;
    paced.paced = true;
    velt::test::MeterFixture f(meterFor(exchange), paced);
    QVERIFY(f.started());
    QVERIFY(f.meter->setAlias(alias.toStdString()));
    f.link.setCandidates({alias});

    std::thread pull([&f] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        f.meter->unplug();
    });
    int units = 0;
    QElapsedTimer timer;
    timer.start();
    const ExchangeResult result = runExchange(f.link, exchange, units);
    pull.join();
    QCOMPARE(result.kind, ExchangeResult::Kind::PortLost);
    QVERIFY(result.portGone());
    QCOMPARE(result.statusText, velt::kTextNoReply);
    QVERIFY2(timer.elapsed() < 400 + SerialLink::kSilenceLimitMs + 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(units > 0);
    QVERIFY(!f.port.isOpen());

    // Plugged in again: the next exchange works through the same name.
    f.meter->setFaults({});
    f.meter->model().logger.count = 5;
    QVERIFY(f.meter->replug());
    QVERIFY(runExchange(f.link, exchange, units).ok());
    QVERIFY(units > 0);
}

void TestFaultInjection::chattyLineIsNeverTakenForAReply_data()
{
    QTest::addColumn<Exchange>("exchange");
    QTest::newRow("reading") << Exchange::Reading;
    QTest::newRow("clock") << Exchange::Clock;
    QTest::newRow("memory cells") << Exchange::Memory;
    QTest::newRow("logger download") << Exchange::Logger;
}

void TestFaultInjection::chattyLineIsNeverTakenForAReply()
{
    // After every dialogue the line brings bytes nobody asked for: a probe
    // reply, an acknowledgement and a data byte. They wait for the next
    // exchange, which must not take them for its answers.
    QFETCH(Exchange, exchange);
    velt::sim::MeterModel model = meterFor(exchange);
    model.logger.count = 3;
    velt::sim::LineFaults chatty;
    chatty.strayBytes = {0x37, 0x06, 0x42};
    velt::test::MeterFixture f(model, chatty);
    QVERIFY(f.started());
    for (int round = 0; round < 3; ++round) {
        // The line's chatter comes in the pause after a dialogue, before the
        // next exchange begins: on a starved machine the meter can be late
        // with it, and chatter that comes after the host's first byte is an
        // answer no host could tell from the meter's.
        QVERIFY2(QTest::qWaitFor([&] { return f.meter->strayBursts() >= round; }, 10000),
                 qPrintable(QStringLiteral("the meter's stray bytes after dialogue %1 within 10 s").arg(round)));
        QTest::qWait(50);
        int units = 0;
        const ExchangeResult result = runExchange(f.link, exchange, units);
        QVERIFY2(result.ok(), qPrintable(result.statusText));
        QVERIFY(units > 0);
    }
    const auto violations = f.meter->violations();
    QVERIFY2(violations.empty(), violations.empty() ? "" : violations.front().c_str());
}

void TestFaultInjection::everyTypeCodeAndSubType()
{
    auto identify = [](int type, int subType, velt::Identification &id) {
        velt::sim::MeterModel model;
        model.typeCode = static_cast<std::uint8_t>(type);
        model.subType = static_cast<std::uint8_t>(subType);
        velt::test::MeterFixture f(model);
        if (!f.started())
            return false;
        return velt::RunExchange(f.link, [&](SerialLink &l) { id = velt::IdentifyMeter(l); }, false).ok()
               && f.meter->violations().empty();
    };
    for (int type = 0; type < 256; ++type) {
        velt::Identification id;
        QVERIFY2(identify(type, 1, id), qPrintable(QString::number(type)));
        const velt::IdentificationView view = velt::ViewOf(id);
        const int signedType = type < 128 ? type : type - 256;
        QCOMPARE(int(id.DeviceType), signedType);
        QCOMPARE(view.typeText, type == 65 ? QStringLiteral("гол.2") : QString::number(signedType));
        QCOMPARE(view.modelText.has_value(), type == 24);
        QCOMPARE(view.supported, type == 24);
        QCOMPARE(id.DeviceSubType.has_value(), type == 65);
    }
    for (int subType = 0; subType < 256; ++subType) {
        velt::Identification id;
        QVERIFY2(identify(65, subType, id), qPrintable(QString::number(subType)));
        const QString expected = subType == 0   ? QStringLiteral("нет")
                                 : subType == 1 ? QStringLiteral("гол.2")
                                 : subType == 2 ? QStringLiteral("гол.1")
                                                : QStringLiteral("65");
        QCOMPARE(velt::ViewOf(id).typeText, expected);
        QVERIFY(!velt::ViewOf(id).supported);
    }
}

void TestFaultInjection::acknowledgementsOfAnyValue()
{
    velt::sim::MeterModel model;
    model.readings = {{500, 200, 250}};
    velt::test::MeterFixture f(model);
    QVERIFY(f.started());
    for (int ack = 0; ack < 256; ++ack) {
        f.meter->setAckByte(static_cast<std::uint8_t>(ack));
        velt::ReadingWords words;
        const ExchangeResult result =
            velt::RunExchange(f.link, [&](SerialLink &l) { words = velt::ReadMeasurement(l); });
        QVERIFY2(result.ok(), qPrintable(QStringLiteral("acknowledgement %1: kind %2, \"%3\"")
                                             .arg(ack)
                                             .arg(int(result.kind))
                                             .arg(result.statusText)));
        QCOMPARE(int(words.ta), 200);
    }
    QVERIFY(f.meter->violations().empty());
}

void TestFaultInjection::loggerWithAllHoursEqualRunsToTheLastAddress_data()
{
    QTest::addColumn<int>("hour");
    QTest::newRow("hour 0") << 0;
    QTest::newRow("hour 23") << 23;
}

void TestFaultInjection::loggerWithAllHoursEqualRunsToTheLastAddress()
{
    QFETCH(int, hour);
    velt::sim::MeterModel model;
    model.logger.count = 3000;
    model.logger.minutesPerRecord = 0;
    model.logger.startHour = hour;
    velt::test::MeterFixture f(model);
    QVERIFY(f.started());
    int units = 0;
    QVERIFY(runExchange(f.link, Exchange::Logger, units).ok());
    QCOMPARE(units, 3000);
    QCOMPARE(int(f.meter->loggerAddresses().back()), 30000);
}

QTEST_GUILESS_MAIN(TestFaultInjection)
#include "tst_fault_injection.moc"
