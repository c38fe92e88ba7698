#include "logger/logger_download.h"

#include "link/serial_link.h"

namespace velt {

QString LoggerTimeLabel(const LoggerRecord &r)
{
    return QString::number(r.hour) + QLatin1Char(':') + QString::number(r.minute) + QLatin1Char(' ')
           + QString::number(r.date3) + QLatin1Char('.') + QString::number(r.date2) + QLatin1Char('.')
           + QString::number(r.date1);
}

MeasurementRecord LoggerRow(const LoggerRecord &record)
{
    return MakeRecord(LoggerTimeLabel(record), record.RH, record.ta, record.tg, TgShown::Raised);
}

QDateTime LoggerRecordTime(const LoggerRecord &r)
{
    return QDateTime(QDate(2000 + r.date1, r.date2, r.date3), QTime(r.hour, r.minute));
}

bool BreaksHourSequence(std::uint16_t address, std::uint8_t previousHour, std::uint8_t hour)
{
    if (address <= kFirstLoggerAddress)
        return false;
    const int previous = previousHour;
    return hour != previous && hour != previous + 1 && !(previous == 23 && hour == 0);
}

bool IsErasedRecord(const LoggerRecord &r)
{
    return r.RH == 0xFFFF && r.ta == 0xFFFF && r.tg == 0xFFFF && r.minute == 0xFF && r.hour == 0xFF && r.date1 == 0xFF
           && r.date2 == 0xFF && r.date3 == 0xFF;
}

QString NotDataReason(const LoggerRecord &r)
{
    const auto field = [](const char *name, int value) {
        return QString::fromUtf8(name) + QLatin1Char(' ') + QString::number(value);
    };
    if (r.hour > kClockLastHour)
        return field("час", r.hour);
    if (r.minute > kClockLastMinute)
        return field("минута", r.minute);
    if (r.date3 < 1 || r.date3 > kClockLastDay)
        return field("день", r.date3);
    if (r.date2 < 1 || r.date2 > kClockLastMonth)
        return field("месяц", r.date2);
    const std::pair<const char *, std::uint16_t> words[] = {{"RH", r.RH}, {"ta", r.ta}, {"tg", r.tg}};
    for (const auto &[name, word] : words)
        if (word == 0xFFFF)
            return QString::fromUtf8(name) + QStringLiteral(" 0xFFFF");
    return {};
}

QString DownloadEndText(const DownloadOutcome &outcome, int records)
{
    // Records are read from address 10 on, one every 10: the one that ended
    // the download sat just past the last one kept.
    const int endAddress = (records + 1) * kLoggerAddressStep;
    const QString done = QStringLiteral("Загрузка завершена, записей: %1").arg(records);
    switch (outcome.end) {
    case DownloadEnd::LastAddress:
        return done + QStringLiteral(" (прочитан последний адрес %1)").arg(kLastLoggerAddress);
    case DownloadEnd::HourBreak:
        return done + QStringLiteral(" (запись по адресу %1 нарушает последовательность часов)").arg(endAddress);
    case DownloadEnd::Erased:
        return records == 0 ? kTextLoggerEmpty
                            : done + QStringLiteral(" (дальше память стёрта, адрес %1)").arg(endAddress);
    case DownloadEnd::NotData:
        return done
               + QStringLiteral(" (запись по адресу %1 не может быть данными: %2)").arg(endAddress).arg(outcome.notData);
    case DownloadEnd::Cancelled:
        break;
    }
    return QStringLiteral("Загрузка отменена, записей: %1").arg(records);
}

LoggerRecord ReadLoggerRecord(SerialLink &link, std::uint16_t address)
{
    for (std::uint8_t byte : LoggerRecordCommand(address))
        link.SendCommand(byte);
    std::array<std::uint8_t, kLoggerRecordBytes> bytes{};
    for (std::uint8_t &byte : bytes)
        byte = link.ReceiveEchoed();
    return DecodeLoggerRecord(address, bytes);
}

namespace {

// One record, read once more after the line fell silent inside its dialogue:
// a host held up for a moment on a busy machine, or a byte lost on the line,
// makes the meter give up the dialogue and wait for a new command, and the
// host then hears nothing. A probe finds the meter in step again; the record
// is asked for anew. A meter that stays silent, a port gone or a program that
// ends still ends the download.
LoggerRecord readRecordOnce(SerialLink &link, std::uint16_t address)
{
    try {
        return ReadLoggerRecord(link, address);
    } catch (const MeterSilent &) {
        if (link.Aborted.load() || !link.ProbeDevice())
            throw;
    }
    return ReadLoggerRecord(link, address);
}

}  // namespace

DownloadOutcome DownloadLogger(SerialLink &link, const std::atomic<bool> &cancel,
                               const std::function<void(const LoggerRecord &)> &onRecord)
{
    std::uint8_t previousHour = 0;
    for (int address = kFirstLoggerAddress; address <= kLastLoggerAddress; address += kLoggerAddressStep) {
        if (cancel.load())
            return {DownloadEnd::Cancelled, {}};
        const auto address16 = static_cast<std::uint16_t>(address);
        const auto endsHere = [previousHour](const LoggerRecord &r) {
            return IsErasedRecord(r) || !NotDataReason(r).isEmpty()
                   || BreaksHourSequence(r.address, previousHour, r.hour);
        };
        LoggerRecord record = readRecordOnce(link, address16);
        if (endsHere(record)) {
            record = readRecordOnce(link, address16);
            if (IsErasedRecord(record))
                return {DownloadEnd::Erased, {}};
            if (QString reason = NotDataReason(record); !reason.isEmpty())
                return {DownloadEnd::NotData, reason};
            if (BreaksHourSequence(record.address, previousHour, record.hour))
                return {DownloadEnd::HourBreak, {}};
        }
        previousHour = record.hour;
        onRecord(record);
    }
    return {DownloadEnd::LastAddress, {}};
}

}  // namespace velt
