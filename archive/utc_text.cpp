#include "archive/utc_text.h"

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
// field: a run's rows are read by the ten thousand, and the general ISO
// reader costs more than the rest of a row. The instant is counted out
// here too: made from a QDate and a QTime it cost a third of the reading.
// Any other form, and any field out of its range (24:00:00 included, which
// the ISO reader takes for the next midnight), goes to the ISO reader.
template <typename Text>
QDateTime utcFromChars(const Text &text)
{
    const auto at = [&text](int i) { return QChar(text[i]).unicode(); };
    const auto number = [&at](int from, int digits, int *value) {
        int n = 0;
        for (int i = from; i < from + digits; ++i) {
            const char16_t ch = at(i);
            if (ch < u'0' || ch > u'9')
                return false;
            n = n * 10 + (ch - u'0');
        }
        *value = n;
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    if (text.size() == 24 && at(4) == u'-' && at(7) == u'-' && at(10) == u'T' && at(13) == u':' && at(16) == u':'
        && at(19) == u'.' && at(23) == u'Z' && number(0, 4, &year) && number(5, 2, &month)
        && number(8, 2, &day) && number(11, 2, &hour) && number(14, 2, &minute) && number(17, 2, &second)
        && number(20, 3, &ms) && year >= 1 && month >= 1 && month <= 12 && day >= 1
        && day <= daysInMonth(year, month) && hour < 24 && minute < 60 && second < 60) {
        const qint64 seconds = daysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
        return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + ms, Qt::UTC);
    }
    return QDateTime::fromString(QString(text), Qt::ISODateWithMs);
}

}  // namespace

QDateTime UtcFromText(const QString &text) { return utcFromChars(text); }
QDateTime UtcFromText(QLatin1String text) { return utcFromChars(text); }

QString LocalText(const QDateTime &moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace velt
