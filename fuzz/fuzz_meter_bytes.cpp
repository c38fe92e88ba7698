// The meter's bytes: live readings (6 bytes) and logger records (16 bytes)
// as the line delivers them, through decoding, the judgement of whether a
// record can be data, and the row the table shows.

#include "link/meter_codec.h"
#include "logger/logger_download.h"
#include "measure/measurement_record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint16_t address = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    data += 2;
    size -= 2;
    for (; size >= velt::kLoggerRecordBytes; data += velt::kLoggerRecordBytes, size -= velt::kLoggerRecordBytes) {
        std::array<std::uint8_t, velt::kLoggerRecordBytes> bytes{};
        std::memcpy(bytes.data(), data, bytes.size());
        const velt::LoggerRecord record = velt::DecodeLoggerRecord(address, bytes);
        // Every byte is kept: the archive stores the record as it came.
        if (velt::EncodeLoggerRecord(record) != bytes)
            std::abort();
        const bool erased = velt::IsErasedRecord(record);
        const QString notData = velt::NotDataReason(record);
        if (erased && notData.isEmpty())
            std::abort();  // erased memory is never data
        if (!erased && notData.isEmpty()) {
            const velt::MeasurementRecord row = velt::LoggerRow(record);
            (void)row;
            (void)velt::LoggerRecordTime(record);
        }
        (void)velt::LoggerTimeLabel(record);
    }
    if (size >= velt::kReadingBytes) {
        std::array<std::uint8_t, velt::kReadingBytes> bytes{};
        std::memcpy(bytes.data(), data, bytes.size());
        const velt::ReadingWords words = velt::DecodeReading(bytes);
        (void)velt::MakeRecord(QStringLiteral("12:00:00"), words.RH, words.ta, words.tg, velt::TgShown::Measured);
    }
    return 0;
}
