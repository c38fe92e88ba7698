#include "text/number_text.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace velt {

void AppendInteger(QByteArray &out, long long value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

void AppendShortestNumber(QByteArray &out, double value)
{
    const double scaled = value * 10;
    if (std::abs(scaled) < 1e9 && value != 0) {
        const long long tenths = std::llround(scaled);
        if (static_cast<double>(tenths) / 10 == value) {
            const long long whole = tenths / 10;
            const long long tenth = std::abs(tenths % 10);
            if (tenths < 0 && whole == 0)
                out += '-';
            AppendInteger(out, whole);
            if (tenth != 0) {
                out += '.';
                out += static_cast<char>('0' + tenth);
            }
            return;
        }
    }
    out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

void AppendJsonString(QByteArray &out, QStringView text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    qsizetype plainFrom = 0;
    const auto flush = [&](qsizetype to) {
        if (to > plainFrom)
            out += text.mid(plainFrom, to - plainFrom).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        flush(i);
        plainFrom = i + 1;
        out += '\\';
        switch (c) {
        case u'"': out += '"'; break;
        case u'\\': out += '\\'; break;
        case u'\b': out += 'b'; break;
        case u'\f': out += 'f'; break;
        case u'\n': out += 'n'; break;
        case u'\r': out += 'r'; break;
        case u'\t': out += 't'; break;
        default:
            out += "u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    flush(text.size());
    out += '"';
}

}  // namespace velt
