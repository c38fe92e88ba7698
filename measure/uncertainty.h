#pragma once

#include <QString>

#include <optional>

namespace velt {

// The measurement uncertainty of a reading and of what is derived from it,
// by the GUM (JCGM 100): the meter's stated accuracy of RH, ta and tg as
// type B standard uncertainties, carried through the very derivation the
// program shows its values by.

// How a stated accuracy ±a is spread: rectangular (u = a/√3, the default
// for a maker's limits), triangular (u = a/√6), or normal with ±a at 95 %
// (u = a/2).
enum class Distribution { Rectangular, Triangular, Normal };

struct StatedAccuracy {
    double halfWidth = 0;  // a, in the quantity's unit
    Distribution distribution = Distribution::Rectangular;

    double standardUncertainty() const;
    bool operator==(const StatedAccuracy &) const = default;
};

// The meter's stated accuracy of the three quantities it measures, and the
// coverage factor k of the expanded uncertainty U = k·u.
struct InstrumentAccuracy {
    std::optional<StatedAccuracy> rh, ta, tg;
    double coverage = 2;

    // Uncertainty is stated only where all three are given: it is never
    // invented for the ones missing.
    bool complete() const { return rh && ta && tg; }
    bool operator==(const InstrumentAccuracy &) const = default;
};

// Standard uncertainties of one reading's quantities. td is none where the
// dew point is not computed.
struct ReadingUncertainty {
    double RH = 0, ta = 0, tg = 0;
    double tw = 0, THC = 0, WBGT = 0, tr = 0, W = 0;
    std::optional<double> td;
};

// The law of propagation of uncertainty (GUM 5.1.2) for independent inputs,
// its sensitivity coefficients taken from DeriveIndices by central
// differences (GUM 5.1.3): no second formula of any quantity. Where the
// derivation rounds the wet-bulb temperature to tenths, the differences of
// tw, ТНС and WBGT are taken over a span wide enough that one rounding step
// is a small part of it; tw being of the second degree in RH and ta, a
// central difference gives its slope exactly over any span. None where the
// accuracy is not complete.
std::optional<ReadingUncertainty> PropagateUncertainty(float RH, float ta, float tg,
                                                       const InstrumentAccuracy &accuracy);

// A mean's standard uncertainty: its type B part (the instrument's, the
// same for every reading) with the type A part of the readings' spread,
// the experimental standard deviation of the mean (GUM 4.2.3).
double MeanUncertainty(double typeB, double readingsStandardDeviation, int readings);

// An expanded uncertainty as it is stated: in tenths, rounded up, so that
// what is stated never claims more than was found.
double StatedExpanded(double expanded);
// "ТНС = 26.8 ± 0.4 °C (k = 2)": the value in tenths, U as stated.
QString WithUncertaintyText(const QString &name, double value, double expanded, const QString &unit, double coverage);

// What every output says where no accuracy is given.
inline const QString kNoUncertaintyText = QStringLiteral("неопределённость не задана");

}  // namespace velt
