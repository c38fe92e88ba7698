// The logger download's dialogue and end rule against the simulated meter.

#include "link/commands.h"
#include "link/exchange.h"
#include "link/status_texts.h"
#include "logger/logger_download.h"
#include "tests/support/meter_fixture.h"

#include <QTest>

using velt::test::MeterFixture;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Holds what one download produced: the exchange result, why it ended, the reason text when a
// record could not be data, and the records in callback order.
struct Download {
    velt::ExchangeResult result;
    // This stays as set here if the exchange body does not reach the assignment below.
    velt::DownloadEnd end = velt::DownloadEnd::LastAddress;
    QString notData;
    std::vector<velt::LoggerRecord> records;
};

// Runs DownloadLogger inside one RunExchange on the fixture's link, collecting each record. With
// cancelAfter n, the flag is raised as the n-th record arrives; the default −1 never equals a size
// of one or more.
Download download(MeterFixture &f, int cancelAfter = -1)
{
    Download d;
    std::atomic<bool> cancel{false};
    d.result = velt::RunExchange(f.link, [&](velt::SerialLink &link) {
        const velt::DownloadOutcome outcome = velt::DownloadLogger(link, cancel, [&](const velt::LoggerRecord &r) {
            d.records.push_back(r);
            if (static_cast<int>(d.records.size()) == cancelAfter)
                cancel = true;
        });
        // end and notData are copied out inside the body, since the outcome exists only there.
        d.end = outcome.end;
        d.notData = outcome.notData;
    });
    return d;
}

}  // namespace

// Tests the logger download: the hour-sequence rule, time labels and rows, the exact bytes
// exchanged, each way a download ends, and recovery from garbled, abandoned or silent records.
class TestLoggerDownload : public QObject {
    Q_OBJECT
private slots:
    void hourSequence_data();
    void hourSequence();
    void timeLabelsHaveNoLeadingZeros();
    void loggerRowShowsTgRaisedToTa();
    void firstRecordByteForByte();
    void allInOneHourRunsToTheLastAddress();
    void breakAfterRecord57KeepsFiftySeven();
    void erasedMemoryIsNoRecord_data();
    void erasedMemoryIsNoRecord();
    void recordsThatCannotBeDataEndTheDownload_data();
    void recordsThatCannotBeDataEndTheDownload();
    void endTextSaysWhy_data();
    void endTextSaysWhy();
    void oneGarbledRecordIsReadAgain_data();
    void oneGarbledRecordIsReadAgain();
    void dialogueGivenUpMidRecordIsReadAgain();
    void cancelEndsBetweenRecords();
    void meterFallingSilentKeepsTheRecordsRead();
};

void TestLoggerDownload::hourSequence_data()
{
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("hour");
    QTest::addColumn<bool>("breaks");
    // Each row gives the previous record's hour, the next record's hour, and whether the pair
    // breaks the sequence. An hour may repeat, rise by one, or wrap from 23 to 0.
    QTest::newRow("5 then 5") << 5 << 5 << false;
    QTest::newRow("5 then 6") << 5 << 6 << false;
    QTest::newRow("23 then 0") << 23 << 0 << false;
    QTest::newRow("5 then 7") << 5 << 7 << true;
    QTest::newRow("6 then 5") << 6 << 5 << true;
    QTest::newRow("23 then 1") << 23 << 1 << true;
    QTest::newRow("0 then 23") << 0 << 23 << true;
    // 24 after 23 is no break here; the tests below reject hour 24 as not data instead.
    QTest::newRow("23 then 24") << 23 << 24 << false;
    // 255 is not treated as 23, so a 0 after it breaks the sequence.
    QTest::newRow("255 then 0 has no wrap") << 255 << 0 << true;
}

void TestLoggerDownload::hourSequence()
{
    QFETCH(int, previous);
    QFETCH(int, hour);
    QFETCH(bool, breaks);
    const auto p = static_cast<std::uint8_t>(previous);
    const auto h = static_cast<std::uint8_t>(hour);
    // Any address past the first gives the same answer, checked at 20 and at the last address,
    // 30000.
    QCOMPARE(velt::BreaksHourSequence(20, p, h), breaks);
    QCOMPARE(velt::BreaksHourSequence(30000, p, h), breaks);
    // The record at address 10 is never tested.
    QCOMPARE(velt::BreaksHourSequence(10, p, h), false);
}

void TestLoggerDownload::timeLabelsHaveNoLeadingZeros()
{
    velt::LoggerRecord r;
    r.hour = 7;
    r.minute = 5;
    r.date1 = 17;
    r.date2 = 3;
    r.date3 = 9;
    // LoggerTimeLabel writes hour:minute, then date3.date2.date1, all without padding, so 7, 5 and
    // 17/3/9 give 7:5 9.3.17.
    QCOMPARE(velt::LoggerTimeLabel(r), QStringLiteral("7:5 9.3.17"));
    r.hour = 0;
    r.minute = 0;
    r.date1 = 9;
    r.date2 = 1;
    r.date3 = 1;
    QCOMPARE(velt::LoggerTimeLabel(r), QStringLiteral("0:0 1.1.9"));
}

void TestLoggerDownload::loggerRowShowsTgRaisedToTa()
{
    velt::LoggerRecord r;
    r.RH = 1000;
    r.ta = 300;
    r.tg = 280;
    // ta 300 and tg 280 are 30 and 28 in tenths. In the logger row columns 4 to 8 all show 30,
    // with tg raised to ta, unlike the live page's measured 28.
    const QStringList cells = velt::LoggerRow(r).cells();
    QCOMPARE(cells.mid(1), (QStringList{"29.4", "29.6", "100", "30", "30", "30", "30", "30", "0"}));
}

void TestLoggerDownload::firstRecordByteForByte()
{
    // One record at address 10; the erased memory begins at 20.
    MeterFixture f(velt::test::LoggerModel(1, 1));
    QVERIFY(f.started());
    const Download d = download(f);
    QVERIFY(d.result.ok());
    QCOMPARE(d.records.size(), std::size_t(1));
    const velt::sim::LoggerRecordBytes bytes = f.meter->model().loggerRecord(10);
    // The meter hears the probe, then the record command with address 10 as two bytes, high byte
    // first, then the record's bytes.
    Bytes expected{velt::CmdProbe, velt::CmdLoggerRecord, 0x00, 0x0A};
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    // Then the record at 20, erased memory, read twice before it ends the
    // download.
    for (int twice = 0; twice < 2; ++twice) {
        // 0x00, 0x14 is address 20.
        expected.insert(expected.end(), {velt::CmdLoggerRecord, 0x00, 0x14});
        expected.insert(expected.end(), 16, 0xFF);
    }
    // heard waits until the meter has received that many bytes, so the compare does not race the
    // link.
    QVERIFY2(f.heard(expected.size()), "waited for the meter to hear every byte sent");
    QCOMPARE(f.meter->received(), expected);
    QCOMPARE(d.end, velt::DownloadEnd::Erased);
    QCOMPARE(velt::LoggerTimeLabel(d.records[0]), QStringLiteral("8:0 9.3.17"));
    QVERIFY(f.meter->violations().empty());
}

void TestLoggerDownload::allInOneHourRunsToTheLastAddress()
{
    // 3000 records all in hour 0 never break the sequence or reach erased memory, so the download
    // stops at the last address, 3000 × 10 = 30000, asking for each address once.
    MeterFixture f(velt::test::LoggerModel(3000, 0));
    QVERIFY(f.started());
    const Download d = download(f);
    QVERIFY(d.result.ok());
    QCOMPARE(d.end, velt::DownloadEnd::LastAddress);
    QCOMPARE(d.records.size(), std::size_t(3000));
    const auto addresses = f.meter->loggerAddresses();
    QCOMPARE(addresses.size(), std::size_t(3000));
    QCOMPARE(int(addresses.front()), 10);
    QCOMPARE(int(addresses.back()), 30000);
    QVERIFY(f.meter->violations().empty());
}

void TestLoggerDownload::breakAfterRecord57KeepsFiftySeven()
{
    MeterFixture f(velt::test::LoggerModel(3000, 1, 57));
    QVERIFY(f.started());
    const Download d = download(f);
    QCOMPARE(d.end, velt::DownloadEnd::HourBreak);
    // The record at 580 breaks the sequence, so the 57 records kept end at address 570.
    QCOMPARE(d.records.size(), std::size_t(57));
    QCOMPARE(int(d.records.back().address), 570);
    // The breaking record is read twice, then dropped.
    const auto addresses = f.meter->loggerAddresses();
    // 59 requests: the 57 kept records plus the breaking one twice.
    QCOMPARE(addresses.size(), std::size_t(59));
    QCOMPARE(int(addresses[57]), 580);
    QCOMPARE(int(addresses[58]), 580);
}

void TestLoggerDownload::erasedMemoryIsNoRecord_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("empty logger") << 0;
    QTest::newRow("one record") << 1;
    QTest::newRow("all in one hour, then erased") << 120;
}

void TestLoggerDownload::erasedMemoryIsNoRecord()
{
    // All in one minute: erased memory keeps the hour sequence (255 after
    // 255), only its bytes, all 0xFF, tell it from a record.
    QFETCH(int, count);
    MeterFixture f(velt::test::LoggerModel(count, 0));
    QVERIFY(f.started());
    const Download d = download(f);
    QVERIFY(d.result.ok());
    QCOMPARE(d.end, velt::DownloadEnd::Erased);
    QCOMPARE(int(d.records.size()), count);
    // The erased address is read twice after the kept records: 120 records give 122 requests, and
    // an empty logger asks for address 10 twice.
    QCOMPARE(int(f.meter->loggerAddresses().size()), count + 2);
}

void TestLoggerDownload::recordsThatCannotBeDataEndTheDownload_data()
{
    // Five records stamped 8:00 to 8:04 (or 23:00 on) 9.3.17, then erased
    // memory; patches change bytes of the memory: record (1 at address 10),
    // offset, byte; repeated.
    QTest::addColumn<int>("startHour");
    QTest::addColumn<QList<int>>("patch");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("notData");
    const int notData = int(velt::DownloadEnd::NotData);
    QTest::newRow("minute 60 as the third of five")
        << 8 << QList<int>{3, 9, 60} << QStringList{"8:0", "8:1"} << notData << "минута 60";
    QTest::newRow("hours 23 then 24")
        << 23 << QList<int>{4, 10, 24, 5, 10, 24} << QStringList{"23:0", "23:1", "23:2"} << notData << "час 24";
    QTest::newRow("a first record at hour 24") << 8 << QList<int>{1, 10, 24} << QStringList{} << notData << "час 24";
    QTest::newRow("month 13") << 8 << QList<int>{4, 12, 13} << QStringList{"8:0", "8:1", "8:2"} << notData
                              << "месяц 13";
    QTest::newRow("day 0") << 8 << QList<int>{2, 13, 0} << QStringList{"8:0"} << notData << "день 0";
    QTest::newRow("RH of 0xFFFF") << 8 << QList<int>{3, 2, 0xFF, 3, 3, 0xFF} << QStringList{"8:0", "8:1"} << notData
                                  << "RH 0xFFFF";
    QTest::newRow("tg of 0xFFFF") << 8 << QList<int>{5, 6, 0xFF, 5, 7, 0xFF}
                                  << QStringList{"8:0", "8:1", "8:2", "8:3"} << notData << "tg 0xFFFF";
    QTest::newRow("0xFF in every time byte but one")
        << 8 << QList<int>{2, 9, 0xFF, 2, 10, 0xFF, 3, 10, 0xFF} << QStringList{"8:0"} << notData << "час 255";
    // Day 31 of February is what the clock holds when it was set so: it can be.
    QTest::newRow("31.02 can be") << 8 << QList<int>{2, 12, 2, 2, 13, 31}
                                  << QStringList{"8:0", "8:1", "8:2", "8:3", "8:4"} << int(velt::DownloadEnd::Erased)
                                  << "";
    // Erased memory whose unsettled bytes (word1, byte1, word5) are not 0xFF
    // is still erased memory, not a record of 255:255 255.255.255.
    QTest::newRow("erased memory with other unsettled bytes")
        << 8 << QList<int>{6, 0, 0, 6, 1, 6, 6, 8, 0, 6, 14, 0, 6, 15, 0}
        << QStringList{"8:0", "8:1", "8:2", "8:3", "8:4"} << int(velt::DownloadEnd::Erased) << "";
}

void TestLoggerDownload::recordsThatCannotBeDataEndTheDownload()
{
    QFETCH(int, startHour);
    QFETCH(QList<int>, patch);
    QFETCH(QStringList, labels);
    QFETCH(int, end);
    // Five records plus a chosen start hour; each patch triple sets one byte of one record in the
    // simulated memory.
    velt::sim::MeterModel model = velt::test::LoggerModel(5, 1);
    model.logger.startHour = startHour;
    // The condition i + 2 < size keeps only complete triples.
    for (int i = 0; i + 2 < patch.size(); i += 3)
        model.logger.patches[{patch[i], patch[i + 1]}] = static_cast<std::uint8_t>(patch[i + 2]);
    MeterFixture f(model);
    QVERIFY(f.started());
    const Download d = download(f);
    QVERIFY(d.result.ok());
    QStringList seen;
    for (const velt::LoggerRecord &r : d.records)
        seen << velt::LoggerTimeLabel(r).section(' ', 0, 0);
    QCOMPARE(seen, labels);
    QCOMPARE(int(d.end), end);
    QTEST(d.notData, "notData");
    // The record that cannot be data was read twice before it ended the
    // download, and nothing past it was asked for.
    const auto addresses = f.meter->loggerAddresses();
    // For minute 60 in record 3, two labels give the requests 10, 20, 30 and 30: four in all, the
    // last being (2 + 1) × 10 = 30.
    QCOMPARE(int(addresses.size()), labels.size() + 2);
    QCOMPARE(int(addresses.back()), (labels.size() + 1) * 10);
}

void TestLoggerDownload::endTextSaysWhy_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("notData");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("text");
    // The address in each text follows from the count. The last address is count × 10, and a
    // breaking, erased or not-data record is the next one, (count + 1) × 10, so 57 gives 580 and
    // 20 gives 210.
    QTest::newRow("last address") << int(velt::DownloadEnd::LastAddress) << QString() << 3000
                                  << "Загрузка завершена, записей: 3000 (прочитан последний адрес 30000)";
    QTest::newRow("hour sequence") << int(velt::DownloadEnd::HourBreak) << QString() << 57
                                   << "Загрузка завершена, записей: 57 (запись по адресу 580 нарушает последовательность часов)";
    QTest::newRow("erased memory") << int(velt::DownloadEnd::Erased) << QString() << 20
                                   << "Загрузка завершена, записей: 20 (дальше память стёрта, адрес 210)";
    // Erased memory with no records gets its own text, and a cancelled download names no address.
    QTest::newRow("empty logger") << int(velt::DownloadEnd::Erased) << QString() << 0 << "Логгер пуст";
    QTest::newRow("a record that cannot be data")
        << int(velt::DownloadEnd::NotData) << "минута 60" << 7
        << "Загрузка завершена, записей: 7 (запись по адресу 80 не может быть данными: минута 60)";
    QTest::newRow("cancelled") << int(velt::DownloadEnd::Cancelled) << QString() << 5 << "Загрузка отменена, записей: 5";
}

void TestLoggerDownload::endTextSaysWhy()
{
    QFETCH(int, end);
    QFETCH(QString, notData);
    QFETCH(int, records);
    // The end kind and reason text go in as one braced value, with the record count beside them.
    QTEST(velt::DownloadEndText({static_cast<velt::DownloadEnd>(end), notData}, records), "text");
}

void TestLoggerDownload::oneGarbledRecordIsReadAgain_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    // Record 50 of 100 stamped 8:49; one byte of it garbled on the line.
    QTest::newRow("hour 10 breaks the sequence") << 10 << 10;
    QTest::newRow("hour 0xFF looks erased") << 10 << 0xFF;
    QTest::newRow("minute 0x7F cannot be") << 9 << 0x7F;
}

void TestLoggerDownload::oneGarbledRecordIsReadAgain()
{
    QFETCH(int, offset);
    QFETCH(int, value);
    velt::sim::LineFaults noise;
    // Only the reply for address 500 is garbled, and only once, so the second request gets the
    // true bytes.
    noise.garbledAddress = 500;
    noise.garbledOffset = offset;
    noise.garbledValue = static_cast<std::uint8_t>(value);
    MeterFixture f(velt::test::LoggerModel(100, 1), noise);
    QVERIFY(f.started());
    const Download d = download(f);
    QVERIFY(d.result.ok());
    QCOMPARE(int(d.records.size()), 100);
    QCOMPARE(velt::LoggerTimeLabel(d.records[49]), QStringLiteral("8:49 9.3.17"));
    const auto addresses = f.meter->loggerAddresses();
    // Address 500 is asked for twice, all 100 records are kept with the 50th's stamp intact, and
    // the end still comes from the erased memory.
    QCOMPARE(std::count(addresses.begin(), addresses.end(), 500), 2);
    QCOMPARE(d.end, velt::DownloadEnd::Erased);
}

void TestLoggerDownload::dialogueGivenUpMidRecordIsReadAgain()
{
    // The meter stops sending record 43 after 8 bytes: the host hears
    // nothing for its 2 s, finds the meter again, and asks for 43 anew.
    velt::sim::LineFaults faults;
    faults.abandonedAddress = 430;
    faults.abandonedAfter = 8;
    MeterFixture f(velt::test::LoggerModel(100, 1), faults);
    QVERIFY(f.started());
    const Download d = download(f);
    QVERIFY2(d.result.ok(), qPrintable(d.result.statusText));
    QCOMPARE(d.end, velt::DownloadEnd::Erased);
    QCOMPARE(int(d.records.size()), 100);
    QCOMPARE(velt::LoggerTimeLabel(d.records[42]), QStringLiteral("8:42 9.3.17"));
    const auto addresses = f.meter->loggerAddresses();
    // Address 430 is asked for twice, and the download still ends on erased memory with all 100
    // records and no violations.
    QCOMPARE(std::count(addresses.begin(), addresses.end(), 430), 2);
    QVERIFY(f.meter->violations().empty());
}

void TestLoggerDownload::cancelEndsBetweenRecords()
{
    MeterFixture f(velt::test::LoggerModel(3000, 0));
    QVERIFY(f.started());
    const Download d = download(f, 5);
    QVERIFY(d.result.ok());
    QCOMPARE(d.end, velt::DownloadEnd::Cancelled);
    QCOMPARE(d.records.size(), std::size_t(5));
    // Only five addresses were asked for. The flag set in the fifth record's callback is seen
    // before a sixth request, and the result stays ok.
    QCOMPARE(f.meter->loggerAddresses().size(), std::size_t(5));
}

void TestLoggerDownload::meterFallingSilentKeepsTheRecordsRead()
{
    velt::sim::LineFaults faults;
    // 1 + 99 × 19 + 10 = 1892 bytes; at 19 bytes a record, the meter stops 10 bytes into the
    // 100th.
    faults.silentAfterBytes = 1 + 99 * 19 + 10;  // the probe's reply, 99 records, into the 100th
    MeterFixture f(velt::test::LoggerModel(3000, 0), faults);
    QVERIFY(f.started());
    const Download d = download(f);
    // The exchange ends Silent with the no-reply text, yet the 99 records read are kept, and the
    // port is closed afterwards.
    QCOMPARE(d.result.kind, velt::ExchangeResult::Kind::Silent);
    QCOMPARE(d.result.statusText, velt::kTextNoReply);
    QCOMPARE(d.records.size(), std::size_t(99));
    QVERIFY(!f.port.isOpen());
}

QTEST_GUILESS_MAIN(TestLoggerDownload)
#include "tst_logger_download.moc"
