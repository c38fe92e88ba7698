#include "measure/uncertainty.h"

#include "measure/indices.h"

#include <QLocale>

#include <cmath>
#include <functional>

namespace velt {

namespace {

// How much wider than an input's standard uncertainty the difference of a
// quantity the derivation rounds is taken: a rounding step of tw (0.1 °C)
// is then at most a few hundredths of the change over the span.
constexpr double kRoundedSpan = 20;

using Quantity = std::function<std::optional<double>(const DerivedIndices &)>;

struct Inputs {
    float rh, ta, tg;
};

// ∂quantity/∂input by a central difference over ±step; none where the
// quantity is not computed on either side.
std::optional<double> sensitivity(const Inputs &at, int input, double step, const Quantity &quantity)
{
    Inputs below = at, above = at;
    float *low = input == 0 ? &below.rh : input == 1 ? &below.ta : &below.tg;
    float *high = input == 0 ? &above.rh : input == 1 ? &above.ta : &above.tg;
    *low = static_cast<float>(*low - step);
    *high = static_cast<float>(*high + step);
    const std::optional<double> down = quantity(DeriveIndices(below.rh, below.ta, below.tg));
    const std::optional<double> up = quantity(DeriveIndices(above.rh, above.ta, above.tg));
    if (!down || !up)
        return std::nullopt;
    return (*up - *down) / (double(*high) - double(*low));
}

// u of a quantity from the inputs' standard uncertainties.
std::optional<double> propagate(const Inputs &at, const double (&u)[3], bool rounded, const Quantity &quantity)
{
    double variance = 0;
    for (int input = 0; input < 3; ++input) {
        if (u[input] == 0)
            continue;
        const std::optional<double> c = sensitivity(at, input, rounded ? kRoundedSpan * u[input] : u[input], quantity);
        if (!c)
            return std::nullopt;
        variance += (*c * u[input]) * (*c * u[input]);
    }
    return std::sqrt(variance);
}

}  // namespace

double StatedAccuracy::standardUncertainty() const
{
    switch (distribution) {
    case Distribution::Triangular: return halfWidth / std::sqrt(6.0);
    case Distribution::Normal: return halfWidth / 2;
    case Distribution::Rectangular: break;
    }
    return halfWidth / std::sqrt(3.0);
}

std::optional<ReadingUncertainty> PropagateUncertainty(float RH, float ta, float tg, const InstrumentAccuracy &accuracy)
{
    if (!accuracy.complete())
        return std::nullopt;
    ReadingUncertainty result;
    result.RH = accuracy.rh->standardUncertainty();
    result.ta = accuracy.ta->standardUncertainty();
    result.tg = accuracy.tg->standardUncertainty();
    const double u[3] = {result.RH, result.ta, result.tg};
    const Inputs at{RH, ta, tg};
    const auto of = [](float DerivedIndices::*field) {
        return Quantity([field](const DerivedIndices &d) { return std::optional<double>(d.*field); });
    };
    // tw is rounded to tenths inside the derivation, and ТНС and WBGT are
    // made from the rounded tw.
    result.tw = *propagate(at, u, true, of(&DerivedIndices::tw));
    result.THC = *propagate(at, u, true, of(&DerivedIndices::THC));
    result.WBGT = *propagate(at, u, true, of(&DerivedIndices::WBGT));
    result.tr = *propagate(at, u, false, of(&DerivedIndices::tr));
    result.W = *propagate(at, u, false, of(&DerivedIndices::W));
    if (DeriveIndices(RH, ta, tg).td)
        result.td = propagate(at, u, false, [](const DerivedIndices &d) {
            return d.td ? std::optional<double>(*d.td) : std::nullopt;
        });
    return result;
}

double MeanUncertainty(double typeB, double readingsStandardDeviation, int readings)
{
    const double typeA = readings > 1 ? readingsStandardDeviation / std::sqrt(double(readings)) : 0.0;
    return std::sqrt(typeB * typeB + typeA * typeA);
}

double StatedExpanded(double expanded) { return std::ceil(expanded * 10 - 1e-9) / 10; }

QString WithUncertaintyText(const QString &name, double value, double expanded, const QString &unit, double coverage)
{
    const QLocale c = QLocale::c();
    return QStringLiteral("%1 = %2 ± %3 %4 (k = %5)")
        .arg(name, c.toString(value, 'f', 1), c.toString(StatedExpanded(expanded), 'f', 1), unit,
             c.toString(coverage, 'g', 3));
}

}  // namespace velt
