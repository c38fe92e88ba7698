#include "link/meter_codec.h"

#include <QRegularExpression>

#include "link/commands.h"

namespace velt {

namespace {

std::uint8_t high(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
std::uint8_t low(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }

std::array<std::uint8_t, 3> addressed(std::uint8_t command, std::uint16_t address)
{
    return {command, high(address), low(address)};
}

}  // namespace

std::uint16_t DecodeWord(std::uint8_t high, std::uint8_t low) { return static_cast<std::uint16_t>(high * 256 + low); }

std::array<std::uint8_t, 2> EncodeWord(std::uint16_t word) { return {high(word), low(word)}; }

std::int8_t DecodeTypeCode(std::uint8_t byte) { return static_cast<std::int8_t>(byte); }

ReadingWords DecodeReading(const std::array<std::uint8_t, kReadingBytes> &b)
{
    return {DecodeWord(b[0], b[1]), DecodeWord(b[2], b[3]), DecodeWord(b[4], b[5])};
}

LoggerRecord DecodeLoggerRecord(std::uint16_t address, const std::array<std::uint8_t, kLoggerRecordBytes> &b)
{
    LoggerRecord r;
    r.address = address;
    r.word1 = DecodeWord(b[0], b[1]);
    r.RH = DecodeWord(b[2], b[3]);
    r.ta = DecodeWord(b[4], b[5]);
    r.tg = DecodeWord(b[6], b[7]);
    r.byte1 = b[8];
    r.minute = b[9];
    r.hour = b[10];
    r.date1 = b[11];
    r.date2 = b[12];
    r.date3 = b[13];
    r.word5 = DecodeWord(b[14], b[15]);
    return r;
}

std::array<std::uint8_t, kLoggerRecordBytes> EncodeLoggerRecord(const LoggerRecord &r)
{
    return {high(r.word1), low(r.word1), high(r.RH), low(r.RH), high(r.ta), low(r.ta), high(r.tg), low(r.tg),
            r.byte1,       r.minute,     r.hour,     r.date1,   r.date2,    r.date3,   high(r.word5), low(r.word5)};
}

std::array<std::uint8_t, 3> LoggerRecordCommand(std::uint16_t address) { return addressed(CmdLoggerRecord, address); }

std::array<std::uint8_t, 3> MemoryWordCommand(std::uint16_t address) { return addressed(CmdReadMemory, address); }

std::array<std::uint8_t, 6> ClockMessage(const ClockFields &fields)
{
    const auto lowByte = [](int value) { return static_cast<std::uint8_t>(value & 0xFF); };
    // The year's low byte plus 48, modulo 256: the year minus 2000 for the
    // years 2000 to 2255.
    const auto year = static_cast<std::uint8_t>((lowByte(fields.year) + 48) % 256);
    return {CmdSetClock, lowByte(fields.minute), lowByte(fields.hour), lowByte(fields.day), lowByte(fields.month), year};
}

std::optional<ClockFields> ClockFieldsFromText(const QString &text, QString *problem)
{
    static const QRegularExpression shape(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch match = shape.match(text.trimmed());
    if (!match.hasMatch()) {
        *problem = QStringLiteral("ожидается «ГГГГ-ММ-ДД ЧЧ:ММ»");
        return std::nullopt;
    }
    const ClockFields fields{match.captured(4).toInt(), match.captured(5).toInt(), match.captured(3).toInt(),
                             match.captured(2).toInt(), match.captured(1).toInt()};
    const struct {
        int value, low, high;
        const char *name;
    } ranges[] = {{fields.year, kClockFirstYear, kClockLastYear, "год"},
                  {fields.month, 1, kClockLastMonth, "месяц"},
                  {fields.day, 1, kClockLastDay, "день"},
                  {fields.hour, 0, kClockLastHour, "час"},
                  {fields.minute, 0, kClockLastMinute, "минута"}};
    for (const auto &range : ranges)
        if (range.value < range.low || range.value > range.high) {
            *problem = QStringLiteral("%1: от %2 до %3").arg(QString::fromUtf8(range.name)).arg(range.low).arg(range.high);
            return std::nullopt;
        }
    return fields;
}

}  // namespace velt
