/*
 * Appends numbers, ISO 8601 instants and JSON strings straight to a byte buffer; the functions
 * share no state and can be called in any order. Each writes the common case by hand into a small
 * local array or into room reserved in the buffer, then appends or keeps only what was written.
 * AppendShortestNumber and AppendTimeWithOffset handle the cases outside that path (numbers that
 * are not whole tenths, zero, years outside 1 to 9999, offsets not whole minutes) by calling Qt's
 * own formatting instead.
 */
#include "text/number_text.h"

#include <QDateTime>
#include <QLocale>

#include <charconv>
#include <cmath>

namespace velt {

void AppendInteger(QByteArray &out, long long value)
{
    // 24 characters hold any long long, whose longest text is 20 characters with its sign.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

void AppendShortestNumber(QByteArray &out, double value)
{
    // The bound keeps llround in range and the digits within the buffer.
    const double scaled = value * 10;
    if (std::abs(scaled) < 1e9 && value != 0) {
        const long long tenths = std::llround(scaled);
        // Only values that are exactly a whole number of tenths take this path: 0.15 rounds to 2
        // tenths, 0.2 differs from 0.15, and Qt writes it.
        if (static_cast<double>(tenths) / 10 == value) {
            char text[24];
            char *at = text;
            const long long whole = tenths / 10;
            const long long tenth = std::abs(tenths % 10);
            // Integer division truncates toward zero, so -0.3 gives tenths -3, whole 0 and tenth
            // 3; the sign is written here, and the result is "-0.3".
            if (tenths < 0 && whole == 0)
                *at++ = '-';
            at = std::to_chars(at, text + sizeof text, whole).ptr;
            if (tenth != 0) {
                *at++ = '.';
                *at++ = static_cast<char>('0' + tenth);
            }
            out.append(text, at - text);
            return;
        }
    }
    out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

void AppendTimeWithOffset(QByteArray &out, qint64 utcMSecs, int offset)
{
    // The civil date of a day count (days from 1970-01-01), after Howard
    // Hinnant's days-to-civil: the overview and a page of rows write
    // thousands of these, and a QDateTime each costs more than the rest.
    const qint64 wallSecs = (utcMSecs - ((utcMSecs % 1000) + 1000) % 1000) / 1000 + offset;
    // Floors both the milliseconds and the division into days for instants before 1970: a wallSecs
    // of -1 gives days -1 and secondOfDay 86399.
    const qint64 days = (wallSecs >= 0 ? wallSecs : wallSecs - 86399) / 86400;
    const qint64 secondOfDay = wallSecs - days * 86400;
    const qint64 z = days + 719468;
    // Floors in the same way for eras of 146097 days, the 400-year cycle.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shifted = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // Anything out of the ordinary goes to Qt's own writer.
    if (year < 1 || year > 9999 || offset % 60 != 0) {
        out += QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::OffsetFromUTC, offset).toString(Qt::ISODate).toLatin1();
        return;
    }
    // 25 characters fit the longest form, "YYYY-MM-DDTHH:MM:SS+HH:MM".
    char text[25];
    int at = 0;
    // Writes count digits right to left, zero-padded, so month 3 becomes "03".
    const auto digits = [&](qint64 number, int count) {
        for (int i = count - 1; i >= 0; --i, number /= 10)
            text[at + i] = static_cast<char>('0' + number % 10);
        at += count;
    };
    const auto mark = [&](char c) { text[at++] = c; };
    digits(year, 4), mark('-'), digits(month, 2), mark('-'), digits(day, 2), mark('T');
    digits(secondOfDay / 3600, 2), mark(':'), digits(secondOfDay / 60 % 60, 2), mark(':'), digits(secondOfDay % 60, 2);
    if (offset == 0) {
        mark('Z');
    } else {
        // The offset is in seconds: -12600 gives 210 minutes and "-03:30".
        const int minutes = std::abs(offset) / 60;
        mark(offset < 0 ? '-' : '+'), digits(minutes / 60, 2), mark(':'), digits(minutes % 60, 2);
    }
    out.append(text, at);
}

void AppendJsonString(QByteArray &out, QStringView text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    // Room for the worst (six bytes a character escaped), written in place
    // and cut to what was written: a page of rows writes thousands.
    const qsizetype start = out.size();
    out.resize(start + text.size() * 6 + 2);
    char *at = out.data() + start;
    *at++ = '"';
    const auto escaped = [&at](char16_t c) {
        *at++ = '\\';
        *at++ = 'u';
        for (const int shift : {12, 8, 4, 0})
            *at++ = kHex[(c >> shift) & 0xf];
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Printable ASCII, 0x7f included, is copied as is.
        if (c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\') {
            *at++ = static_cast<char>(c);
        } else if (c < 0x80) {
            switch (c) {
            case u'"': *at++ = '\\', *at++ = '"'; break;
            case u'\\': *at++ = '\\', *at++ = '\\'; break;
            case u'\b': *at++ = '\\', *at++ = 'b'; break;
            case u'\f': *at++ = '\\', *at++ = 'f'; break;
            case u'\n': *at++ = '\\', *at++ = 'n'; break;
            case u'\r': *at++ = '\\', *at++ = 'r'; break;
            case u'\t': *at++ = '\\', *at++ = 't'; break;
            default: escaped(c);
            }
        } else if (c < 0x800) {
            *at++ = static_cast<char>(0xc0 | (c >> 6));
            *at++ = static_cast<char>(0x80 | (c & 0x3f));
        } else if (!QChar::isSurrogate(c)) {
            *at++ = static_cast<char>(0xe0 | (c >> 12));
            *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            *at++ = static_cast<char>(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // The ++i consumes the low half, so the loop does not see it again.
            const char32_t code = QChar::surrogateToUcs4(c, text[++i].unicode());
            *at++ = static_cast<char>(0xf0 | (code >> 18));
            *at++ = static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            *at++ = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            *at++ = static_cast<char>(0x80 | (code & 0x3f));
        } else {
            // A surrogate without its other half, escaped as Qt's writer
            // escapes it.
            escaped(c);
        }
    }
    *at++ = '"';
    // Shrinks the buffer to the bytes actually written, dropping the unused reserve.
    out.resize(at - out.constData());
}

}  // namespace velt
