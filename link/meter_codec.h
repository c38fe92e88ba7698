#pragma once

#include <QString>

#include <array>
#include <optional>
#include <cstdint>

namespace velt {

// The meter's bytes: what the host puts on the line for a command, and what
// the meter's answers mean. Pure functions over bytes; the dialogues that
// send and receive them one at a time, each acknowledged or echoed, are
// built on these (link/serial_link.h), and the archive keeps a logger
// record in the same 16-byte layout.

// A word on the line: the high byte first.
std::uint16_t DecodeWord(std::uint8_t high, std::uint8_t low);
std::array<std::uint8_t, 2> EncodeWord(std::uint16_t word);

// The type and sub-type codes are signed 8-bit fields: bytes 128..255 read
// as -128..-1.
std::int8_t DecodeTypeCode(std::uint8_t byte);

// The three measured words of one live reading, in tenths.
struct ReadingWords {
    std::uint16_t RH = 0;
    std::uint16_t ta = 0;
    std::uint16_t tg = 0;
};
inline constexpr int kReadingBytes = 6;
// RH, ta and tg, each word high byte first.
ReadingWords DecodeReading(const std::array<std::uint8_t, kReadingBytes> &bytes);

// One logger record as the meter sends it after its address.
struct LoggerRecord {
    std::uint16_t address = 0;
    std::uint16_t word1 = 0;
    std::uint16_t RH = 0, ta = 0, tg = 0;  // tenths
    std::uint8_t byte1 = 0;
    std::uint8_t minute = 0;
    std::uint8_t hour = 0;
    std::uint8_t date1 = 0, date2 = 0, date3 = 0;  // shown last, middle, first
    std::uint16_t word5 = 0;

    bool operator==(const LoggerRecord &) const = default;
};
inline constexpr int kLoggerRecordBytes = 16;
// The 16 bytes: word1, RH, ta, tg (words, high byte first), byte1, minute,
// hour, date1, date2, date3, word5.
LoggerRecord DecodeLoggerRecord(std::uint16_t address, const std::array<std::uint8_t, kLoggerRecordBytes> &bytes);
std::array<std::uint8_t, kLoggerRecordBytes> EncodeLoggerRecord(const LoggerRecord &record);

// The commands that carry an address: the command byte, then the address
// high byte first; the meter acknowledges each byte.
std::array<std::uint8_t, 3> LoggerRecordCommand(std::uint16_t address);
std::array<std::uint8_t, 3> MemoryWordCommand(std::uint16_t address);

// The five clock fields: hour, minute, day, month, four-digit year.
struct ClockFields {
    int hour = 0, minute = 0, day = 1, month = 1, year = 2009;
};
// What each field may hold, as the window's fields offer it: a day up to
// 31 in any month (the meter is sent what the fields say).
inline constexpr int kClockFirstYear = 2009, kClockLastYear = 2100;
inline constexpr int kClockLastDay = 31, kClockLastMonth = 12, kClockLastHour = 23, kClockLastMinute = 59;
// "YYYY-MM-DD HH:MM" within those ranges; none, with why, otherwise.
std::optional<ClockFields> ClockFieldsFromText(const QString &text, QString *problem);
// The six bytes of the clock-setting message: the command, minute, hour,
// day, month, year - 2000, each the low eight bits of its value.
std::array<std::uint8_t, 6> ClockMessage(const ClockFields &fields);

}  // namespace velt
