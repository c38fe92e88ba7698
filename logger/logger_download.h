#pragma once

#include "link/meter_codec.h"
#include "measure/measurement_record.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

namespace velt {

class SerialLink;

// The logger's records are read at addresses 10, 20, ... 30000.
inline constexpr std::uint16_t kFirstLoggerAddress = 10;
inline constexpr std::uint16_t kLoggerAddressStep = 10;
inline constexpr std::uint16_t kLastLoggerAddress = 30000;
inline constexpr int kMaxLoggerRecords = kLastLoggerAddress / kLoggerAddressStep;

inline const QString kCaptionDownload = QStringLiteral("Загрузить");
inline const QString kCaptionDownloading = QStringLiteral("Загрузка данных, ждите ....");

// "hour:minute date3.date2.date1", every number without leading zeros:
// hour 7, minute 5 and the date bytes 17, 3, 9 read 7:5 9.3.17.
QString LoggerTimeLabel(const LoggerRecord &record);

// The record as a row of the logger table: tg' in the tg column.
MeasurementRecord LoggerRow(const LoggerRecord &record);
// When the record was taken, by the meter's own clock; invalid where its
// bytes name no such day or time.
QDateTime LoggerRecordTime(const LoggerRecord &record);

// Whether a record's hour breaks the sequence: it is neither the hour before
// nor the next one (no wrap but 23 to 0). The first record is never tested.
bool BreaksHourSequence(std::uint16_t address, std::uint8_t previousHour, std::uint8_t hour);

// Whether a record is erased memory past the last record: its time bytes
// read 0xFF and its three measured words 0xFFFF. The bytes the layout does
// not settle (word1, byte1, word5) are not looked at: some loggers leave
// other values in them.
bool IsErasedRecord(const LoggerRecord &record);

// Why a record cannot be data, naming the field: "час 24", "минута 60",
// "день 0", "месяц 13", "RH 0xFFFF" (a measured word no sensor gives); empty
// for a record that can be. The meter's clock never holds a field outside
// the ranges it is set in, so such a record is garbled, on the line or in
// the memory. Day 31 of any month can be: the clock is set without a check
// that the day exists.
QString NotDataReason(const LoggerRecord &record);

// Reads the record at one address: the command and both address bytes
// acknowledged, all 16 bytes echoed. Throws MeterSilent.
LoggerRecord ReadLoggerRecord(SerialLink &link, std::uint16_t address);

enum class DownloadEnd {
    LastAddress,  // the record at 30000 was read
    HourBreak,    // a record broke the hour sequence; it was dropped
    Cancelled,    // the user ended it
    Erased,       // the memory past the last record was reached
    NotData,      // a record that cannot be data; it was dropped
};

struct DownloadOutcome {
    DownloadEnd end = DownloadEnd::LastAddress;
    QString notData;  // for NotData: NotDataReason() of the record
};

inline const QString kTextLoggerEmpty = QStringLiteral("Логгер пуст");

// Why a download that brought records of this download ended, for the
// status bar and velt-cli: "Загрузка завершена, записей: 57 (дальше память
// стёрта, адрес 580)", "Логгер пуст", "Загрузка отменена, записей: 5",
// "Загрузка завершена, записей: 7 (запись по адресу 80 не может быть
// данными: минута 60)".
QString DownloadEndText(const DownloadOutcome &outcome, int records);

// Reads records from address 10 on until the hour sequence breaks, erased
// memory or a record that cannot be data is reached, the last address is
// read or cancel is set (looked at between records). A record that would
// end the download is read a second time first: one byte garbled on the
// line must not cut the logger short. onRecord sees every record kept, as
// soon as it is in. Throws MeterSilent.
DownloadOutcome DownloadLogger(SerialLink &link, const std::atomic<bool> &cancel,
                           const std::function<void(const LoggerRecord &)> &onRecord);

}  // namespace velt
