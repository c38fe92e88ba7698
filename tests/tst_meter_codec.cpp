// The meter's bytes as tables: what each command puts on the line and what
// each answer means, both ways where the program writes them too (the
// archive keeps a logger record's 16 bytes).

#include "link/commands.h"
#include "link/meter_codec.h"

#include <QTest>

#include <vector>

using Bytes = std::vector<std::uint8_t>;
// Checks the meter codec against fixed byte tables, with one data-driven pair of slots for each
// message kind: high-first words, signed type codes, six-byte readings, sixteen-byte logger
// records, addressed read commands and the clock-setting message. Words and logger records are
// checked both ways: the bytes decode to the value, and the value encodes back to the same bytes.
// The other kinds are checked one way only. The metatype declarations let the custom byte and
// record types travel through QTest's data columns.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(velt::LoggerRecord)
Q_DECLARE_METATYPE(velt::ClockFields)

namespace {

// Copies a fixed-size encoder result into a vector, so QCOMPARE can match it against a row's
// bytes.
template <std::size_t N>
Bytes bytesOf(const std::array<std::uint8_t, N> &array)
{
    return Bytes(array.begin(), array.end());
}

// Packs a row's bytes into the fixed array a decoder takes; fewer than N bytes leave the tail
// zero, so each row gives at most N.
template <std::size_t N>
std::array<std::uint8_t, N> arrayOf(const Bytes &bytes)
{
    std::array<std::uint8_t, N> array{};
    std::copy(bytes.begin(), bytes.end(), array.begin());
    return array;
}

}  // namespace

class TestMeterCodec : public QObject {
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void typeCodes_data();
    void typeCodes();
    void readings_data();
    void readings();
    void loggerRecords_data();
    void loggerRecords();
    void addressedCommands_data();
    void addressedCommands();
    void clockMessages_data();
    void clockMessages();
};

void TestMeterCodec::words_data()
{
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<int>("word");
    QTest::newRow("zero") << Bytes{0x00, 0x00} << 0;
    QTest::newRow("low byte only") << Bytes{0x00, 0xEA} << 234;
    // The first byte is the high one: 0x01, 0x2C gives 1 × 256 + 44 = 300.
    QTest::newRow("high byte first") << Bytes{0x01, 0x2C} << 300;
    QTest::newRow("RH 82.1 %") << Bytes{0x03, 0x35} << 821;
    QTest::newRow("high bit of the low byte") << Bytes{0x12, 0x80} << 0x1280;
    QTest::newRow("erased") << Bytes{0xFF, 0xFF} << 0xFFFF;
}

void TestMeterCodec::words()
{
    QFETCH(Bytes, bytes);
    QFETCH(int, word);
    QCOMPARE(int(velt::DecodeWord(bytes[0], bytes[1])), word);
    // Encoding must give back the row's bytes, so every row here is a full round trip.
    QCOMPARE(bytesOf(velt::EncodeWord(static_cast<std::uint16_t>(word))), bytes);
}

void TestMeterCodec::typeCodes_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("code");
    QTest::newRow("ВИКС/24") << 24 << 24;
    QTest::newRow("sub-typed 65") << 65 << 65;
    QTest::newRow("127") << 127 << 127;
    // Bytes from 128 up read as two's complement: 128 − 256 = −128 and 255 − 256 = −1.
    QTest::newRow("128 reads -128") << 128 << -128;
    QTest::newRow("255 reads -1") << 255 << -1;
}

void TestMeterCodec::typeCodes()
{
    QFETCH(int, byte);
    QFETCH(int, code);
    QCOMPARE(int(velt::DecodeTypeCode(static_cast<std::uint8_t>(byte))), code);
}

void TestMeterCodec::readings_data()
{
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<int>("rh");
    QTest::addColumn<int>("ta");
    QTest::addColumn<int>("tg");
    // Six bytes hold three high-first words in the order RH, ta, tg: 0x01C2 = 450, 0x00D7 = 215,
    // 0x00F0 = 240, the tenths the row name shows.
    QTest::newRow("RH 45.0, ta 21.5, tg 24.0") << Bytes{0x01, 0xC2, 0x00, 0xD7, 0x00, 0xF0} << 450 << 215 << 240;
    QTest::newRow("RH 82.1, ta 23.4, tg 60.5") << Bytes{0x03, 0x35, 0x00, 0xEA, 0x02, 0x5D} << 821 << 234 << 605;
    QTest::newRow("the largest words") << Bytes{0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0x00} << 0xFFFF << 0xFFFE << 0x8000;
}

void TestMeterCodec::readings()
{
    QFETCH(Bytes, bytes);
    QFETCH(int, rh);
    QFETCH(int, ta);
    QFETCH(int, tg);
    const velt::ReadingWords words = velt::DecodeReading(arrayOf<velt::kReadingBytes>(bytes));
    QCOMPARE(int(words.RH), rh);
    QCOMPARE(int(words.ta), ta);
    QCOMPARE(int(words.tg), tg);
}

void TestMeterCodec::loggerRecords_data()
{
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<velt::LoggerRecord>("record");
    // Layout traced from this row: word1, RH, ta and tg as high-first words, then byte1, minute,
    // hour, date1, date2 and date3 one byte each, and word5 last, 16 bytes in all.
    velt::LoggerRecord morning;
    morning.address = 10;
    morning.word1 = 0x0102;
    morning.RH = 450;
    morning.ta = 215;
    morning.tg = 240;
    morning.byte1 = 0x07;
    morning.minute = 5;
    morning.hour = 7;
    morning.date1 = 17;
    morning.date2 = 3;
    morning.date3 = 9;
    morning.word5 = 0xA55A;
    QTest::newRow("7:5 9.3.17")
        << Bytes{0x01, 0x02, 0x01, 0xC2, 0x00, 0xD7, 0x00, 0xF0, 0x07, 5, 7, 17, 3, 9, 0xA5, 0x5A} << morning;
    velt::LoggerRecord erased;
    erased.address = 30000;
    erased.word1 = erased.RH = erased.ta = erased.tg = erased.word5 = 0xFFFF;
    erased.byte1 = erased.minute = erased.hour = erased.date1 = erased.date2 = erased.date3 = 0xFF;
    // Erased memory decodes field by field to all ones, with the address passed in unchanged.
    QTest::newRow("erased memory") << Bytes(16, 0xFF) << erased;
}

void TestMeterCodec::loggerRecords()
{
    QFETCH(Bytes, bytes);
    QFETCH(velt::LoggerRecord, record);
    // The address is not among the 16 bytes, so decoding takes it as a separate argument and
    // encoding leaves it out.
    QCOMPARE(velt::DecodeLoggerRecord(record.address, arrayOf<velt::kLoggerRecordBytes>(bytes)), record);
    QCOMPARE(bytesOf(velt::EncodeLoggerRecord(record)), bytes);
}

void TestMeterCodec::addressedCommands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("address");
    QTest::addColumn<Bytes>("bytes");
    // A command is its code byte, then the address as a high-first word: 3000 = 0x0BB8. The logger
    // rows use ten times the record number.
    QTest::newRow("first logger record") << int(velt::CmdLoggerRecord) << 10 << Bytes{0xAD, 0x00, 0x0A};
    QTest::newRow("logger record 300") << int(velt::CmdLoggerRecord) << 3000 << Bytes{0xAD, 0x0B, 0xB8};
    QTest::newRow("last logger record") << int(velt::CmdLoggerRecord) << 30000 << Bytes{0xAD, 0x75, 0x30};
    QTest::newRow("cell 1, velocity") << int(velt::CmdReadMemory) << 0x70 << Bytes{0x05, 0x00, 0x70};
    // 9 × 0x78 = 1080 = 0x0438.
    QTest::newRow("cell 9, humidity") << int(velt::CmdReadMemory) << 9 * 0x78 << Bytes{0x05, 0x04, 0x38};
}

void TestMeterCodec::addressedCommands()
{
    QFETCH(int, command);
    QFETCH(int, address);
    QFETCH(Bytes, bytes);
    const auto at = static_cast<std::uint16_t>(address);
    // The command column only picks the builder; anything but CmdLoggerRecord goes to
    // MemoryWordCommand.
    QCOMPARE(bytesOf(command == velt::CmdLoggerRecord ? velt::LoggerRecordCommand(at) : velt::MemoryWordCommand(at)),
             bytes);
}

void TestMeterCodec::clockMessages_data()
{
    QTest::addColumn<velt::ClockFields>("fields");
    QTest::addColumn<Bytes>("bytes");
    // ClockFields run hour, minute, day, month, year, but after 0xAF the message puts minute
    // before hour and sends the year less 2000: 2017 gives 17.
    QTest::newRow("14:07 9.3.2017") << velt::ClockFields{14, 7, 9, 3, 2017} << Bytes{0xAF, 7, 14, 9, 3, 17};
    QTest::newRow("midnight 1.1.2000") << velt::ClockFields{0, 0, 1, 1, 2000} << Bytes{0xAF, 0, 0, 1, 1, 0};
    QTest::newRow("23:59 31.12.2100") << velt::ClockFields{23, 59, 31, 12, 2100} << Bytes{0xAF, 59, 23, 31, 12, 100};
    QTest::newRow("2255, the last year a byte holds") << velt::ClockFields{8, 30, 15, 6, 2255}
                                                      << Bytes{0xAF, 30, 8, 15, 6, 255};
}

void TestMeterCodec::clockMessages()
{
    QFETCH(velt::ClockFields, fields);
    QFETCH(Bytes, bytes);
    QCOMPARE(bytesOf(velt::ClockMessage(fields)), bytes);
}

// No QApplication is created, since these slots touch no widgets.
QTEST_APPLESS_MAIN(TestMeterCodec)
#include "tst_meter_codec.moc"
