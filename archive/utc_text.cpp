#include "archive/utc_text.h"

#include <cstring>
#include <optional>

namespace velt {

QString UtcText(const QDateTime &moment)
{
    const QDateTime utc = moment.toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    if (!date.isValid() || date.year() < 1 || date.year() > 9999 || !time.isValid())
        return utc.toString(Qt::ISODateWithMs);
    // Each field's digits and the mark after it.
    const struct {
        int value, digits;
        char16_t after;
    } fields[] = {{date.year(), 4, u'-'},  {date.month(), 2, u'-'},  {date.day(), 2, u'T'},   {time.hour(), 2, u':'},
                  {time.minute(), 2, u':'}, {time.second(), 2, u'.'}, {time.msec(), 3, u'Z'}};
    char16_t text[24];
    int at = 0;
    for (const auto &field : fields) {
        int value = field.value;
        for (int i = field.digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = static_cast<char16_t>(u'0' + value % 10);
        at += field.digits;
        text[at++] = field.after;
    }
    return QString(reinterpret_cast<const QChar *>(text), 24);
}

namespace {

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a day of the Gregorian calendar, year 1 on
// (H. Hinnant's days_from_civil).
qint64 daysSinceEpoch(int year, int month, int day)
{
    year -= month <= 2;
    const int era = year / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

// A stamp as UtcText writes it, "2026-12-13T03:15:53.658Z", read field by
// field from its bytes: a run's rows are read by the ten thousand, and the
// general ISO reader costs more than the rest of a row. The instant is
// counted out here too: made from a QDate and a QTime it cost a third of
// the reading. Nothing, so that the ISO reader reads it, for any other
// form, and for a field out of its range (24:00:00 included, which the ISO
// reader takes for the next midnight).
constexpr int kStampLength = 24;

std::optional<qint64> msecsOfStamp(const unsigned char (&c)[kStampLength])
{
    if (c[4] != '-' || c[7] != '-' || c[10] != 'T' || c[13] != ':' || c[16] != ':' || c[19] != '.' || c[23] != 'Z')
        return std::nullopt;
    constexpr int kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22};
    for (int at : kDigits)
        if (unsigned(c[at] - '0') > 9)
            return std::nullopt;
    const auto number = [&c](int from, int digits) {
        int n = 0;
        for (int i = from; i < from + digits; ++i)
            n = n * 10 + (c[i] - '0');
        return n;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2), ms = number(20, 3);
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;
    return (daysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) * 1000 + ms;
}

QDateTime utcAt(qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC); }

}  // namespace

QDateTime UtcFromText(const QString &text)
{
    if (text.size() == kStampLength) {
        unsigned char c[kStampLength];
        bool ascii = true;
        for (int i = 0; i < kStampLength; ++i) {
            const char16_t ch = text[i].unicode();
            ascii = ascii && ch < 0x80;
            c[i] = static_cast<unsigned char>(ch);
        }
        if (const std::optional<qint64> msecs = ascii ? msecsOfStamp(c) : std::nullopt)
            return utcAt(*msecs);
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QDateTime UtcFromText(QLatin1String text)
{
    if (text.size() == kStampLength) {
        unsigned char c[kStampLength];
        std::memcpy(c, text.data(), kStampLength);
        if (const std::optional<qint64> msecs = msecsOfStamp(c))
            return utcAt(*msecs);
    }
    return QDateTime::fromString(QString(text), Qt::ISODateWithMs);
}

QString LocalText(const QDateTime &moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace velt
