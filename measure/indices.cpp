#include "measure/indices.h"

#include <QLocale>

#include <cmath>

namespace velt {

namespace {

using Ext = long double;

// The constants as the meter's program holds them. Its compiler stores a
// floating constant that no shorter type holds exactly at the precision of
// the computation, extended, without rounding it to a double first; a double
// literal widened afterwards would be rounded twice and, on readings that land
// exactly between two single-precision values, show a tenth off (words RH 821,
// ta 234, tg 605 would show WBGT 29.4 instead of 29.3). Hence the L suffixes.
// Where long double is only a double (MSVC) these are double constants, and
// such ties may fall the other way there.
constexpr Ext kTenth = 0.1L;
constexpr Ext kTwRh = 0.00381L;
constexpr Ext kTwBase = 0.636L;
constexpr Ext kTwRhLinear = 0.0546L;
constexpr Ext kPercent = 0.01L;
constexpr Ext kTwOffset = 4.94L;
constexpr Ext kMagnusReciprocal = 1 / 17.5043L;
constexpr Ext kMagnusC = 241.2L;
constexpr Ext kKelvin = 273.2L;
constexpr Ext kConvection = 4.8e7L;
constexpr Ext kSigmaScale = 1e-8L;

// Exact in any type.
constexpr double kHalf = 0.5;
constexpr double kFour = 4;
constexpr double kSigmaHundredths = 567;

// Rounding for display works in double, as a double 0.1.
constexpr double kDoubleTenth = 0.1;
constexpr double kDoubleHundredth = 0.01;

}  // namespace

float DecodeTenths(std::uint16_t word) { return static_cast<float>(static_cast<Ext>(word) * kTenth); }

double RoundToTenth(float x)
{
    const double widened = x;
    return std::nearbyint(widened / kDoubleTenth) * kDoubleTenth;
}

double RoundToHundredth(double x) { return std::nearbyint(x / kDoubleHundredth) * kDoubleHundredth; }

DerivedIndices DeriveIndices(float RH, float ta, float tg)
{
    DerivedIndices d;
    const Ext rh = RH, air = ta, globe = tg;

    const Ext humidityTerm = kPercent * rh - kHalf;
    const auto twRaw = static_cast<float>((kTwRh * rh + kTwBase) * air + kTwRhLinear * rh
                                          - kFour * humidityTerm * humidityTerm - kTwOffset);
    d.tw = static_cast<float>(RoundToTenth(twRaw));

    if (RH != 0) {
        const Ext g = std::log1p(kPercent * rh - 1) * kMagnusReciprocal + air / (air + kMagnusC);
        d.td = static_cast<float>(kMagnusC * g / (1 - g));
    }

    const Ext wet = d.tw;
    d.THC = static_cast<float>(kTenth * (7 * wet + 3 * globe));
    d.WBGT = static_cast<float>(kTenth * (7 * wet + 2 * globe + air));

    d.tgPrime = tg >= ta ? tg : ta;
    const Ext raised = d.tgPrime;
    const double a = std::pow(static_cast<double>(raised + kKelvin), 4.0);
    const double b = std::sqrt(std::sqrt(std::pow(static_cast<double>(raised - air), 5.0)));
    d.tr = static_cast<float>(std::sqrt(std::sqrt(static_cast<double>(kConvection * b + a))) - kKelvin);

    const double radiant = std::pow(static_cast<double>(static_cast<Ext>(d.tr) + kKelvin), 4.0);
    const double ambient = std::pow(static_cast<double>(air + kKelvin), 4.0);
    d.W = static_cast<float>((static_cast<Ext>(radiant) - ambient) * kPercent * kSigmaHundredths * kSigmaScale);
    return d;
}

namespace {

// A whole number of tenths as 'g' formatting writes it: "12", "12.5",
// "-0.5", without a locale or a floating-point conversion.
QString tenthsText(long long tenths, const QString &point)
{
    char digits[24];
    char *end = digits + sizeof digits;
    char *at = end;
    unsigned long long magnitude = tenths < 0 ? 0ULL - static_cast<unsigned long long>(tenths)
                                              : static_cast<unsigned long long>(tenths);
    const unsigned fraction = static_cast<unsigned>(magnitude % 10);
    magnitude /= 10;
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (tenths < 0)
        *--at = '-';
    QString text = QString::fromLatin1(at, end - at);
    if (fraction != 0) {
        text += point;
        text += QLatin1Char(static_cast<char>('0' + fraction));
    }
    return text;
}

QString formatWith(double rounded, const QString &point)
{
    if (rounded == 0)
        rounded = 0;  // drops the sign of -0.0
    // A value rounded to tenths, as every shown value is: written from its
    // tenths. Other values, and very large ones, as 'g' with 15 digits.
    constexpr double kFastLimit = 1e7;
    if (std::isfinite(rounded) && std::abs(rounded) < kFastLimit) {
        const long long tenths = std::llround(rounded * 10);
        if (static_cast<double>(tenths) * kDoubleTenth == rounded || static_cast<double>(tenths) / 10 == rounded)
            return tenthsText(tenths, point);
    }
    QString text = QString::number(rounded, 'g', 15);
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

}  // namespace

QString FormatValue(double rounded, const QLocale &locale) { return formatWith(rounded, locale.decimalPoint()); }

QString FormatValue(double rounded)
{
    // The user's regional settings are read once: building the system
    // locale for every cell costs more than the cell.
    static const QString point = QLocale::system().decimalPoint();
    return formatWith(rounded, point);
}

QString ShownValue(float x) { return FormatValue(RoundToTenth(x)); }

std::optional<double> ReadTenths(const QString &text, QChar point)
{
    const qsizetype size = text.size();
    qsizetype at = 0;
    const bool negative = size > 0 && text[0] == QLatin1Char('-');
    if (negative)
        ++at;
    long long whole = 0;
    int digits = 0;
    for (; at < size && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9'); ++at, ++digits)
        whole = whole * 10 + (text[at].unicode() - '0');
    if (digits == 0 || digits > 15)
        return std::nullopt;
    if (at == size)
        return negative ? -static_cast<double>(whole) : static_cast<double>(whole);
    if (at + 2 != size || text[at] != point || text[at + 1] < QLatin1Char('0') || text[at + 1] > QLatin1Char('9'))
        return std::nullopt;
    const double value = static_cast<double>(whole * 10 + (text[at + 1].unicode() - '0')) / 10;
    return negative ? -value : value;
}

std::optional<double> ShownNumber(float x)
{
    const double tenths = std::nearbyint(static_cast<double>(x) / kDoubleTenth);
    // Up to 15 significant digits the text is the whole number of tenths
    // written out, which reads back as the double nearest to it; "-0" is
    // never written.
    if (std::abs(tenths) < 1e14)
        return tenths / 10 + 0.0;
    bool ok = false;
    const double value = QLocale::c().toDouble(FormatValue(RoundToTenth(x), QLocale::c()), &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

}  // namespace velt
