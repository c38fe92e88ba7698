// The measurement uncertainty of a reading: the law of propagation through
// the program's own derivation, checked against the derivation's slopes
// worked out by hand and against a Monte Carlo of the same derivation
// (GUM Supplement 1) across the meter's range.

#include "measure/indices.h"
#include "measure/uncertainty.h"

#include <QTest>

#include <cmath>
#include <random>

using velt::Distribution;
using velt::InstrumentAccuracy;

namespace {

// A typical meter: ±2 % RH, ±0.2 °C air, ±0.5 °C globe, each rectangular.
InstrumentAccuracy typicalMeter()
{
    InstrumentAccuracy accuracy;
    accuracy.rh = velt::StatedAccuracy{2.0, Distribution::Rectangular};
    accuracy.ta = velt::StatedAccuracy{0.2, Distribution::Rectangular};
    accuracy.tg = velt::StatedAccuracy{0.5, Distribution::Rectangular};
    return accuracy;
}

// The standard deviation of a quantity over draws of the inputs from their
// rectangular distributions, through DeriveIndices.
struct MonteCarlo {
    double tw = 0, td = 0, THC = 0, WBGT = 0, tr = 0, W = 0;
};

MonteCarlo monteCarlo(float rh, float ta, float tg, const InstrumentAccuracy &accuracy, int draws)
{
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    double sums[6] = {}, squares[6] = {};
    for (int i = 0; i < draws; ++i) {
        const velt::DerivedIndices d =
            velt::DeriveIndices(static_cast<float>(rh + accuracy.rh->halfWidth * unit(random)),
                                static_cast<float>(ta + accuracy.ta->halfWidth * unit(random)),
                                static_cast<float>(tg + accuracy.tg->halfWidth * unit(random)));
        const double values[6] = {d.tw, d.td.value_or(0), d.THC, d.WBGT, d.tr, d.W};
        for (int q = 0; q < 6; ++q) {
            sums[q] += values[q];
            squares[q] += values[q] * values[q];
        }
    }
    double spread[6];
    for (int q = 0; q < 6; ++q) {
        const double mean = sums[q] / draws;
        spread[q] = std::sqrt(std::max(0.0, squares[q] / draws - mean * mean) * draws / (draws - 1));
    }
    return {spread[0], spread[1], spread[2], spread[3], spread[4], spread[5]};
}

}  // namespace

class TestUncertainty : public QObject {
    Q_OBJECT
private slots:
    void standardUncertaintyOfEachDistribution_data();
    void standardUncertaintyOfEachDistribution();
    void handWorkedReading();
    void agreesWithMonteCarlo_data();
    void agreesWithMonteCarlo();
    void noneWithoutAStatedAccuracy();
    void meanAddsTheReadingsSpread();
    void statedAsALabWritesIt();
};

void TestUncertainty::standardUncertaintyOfEachDistribution_data()
{
    QTest::addColumn<int>("distribution");
    QTest::addColumn<double>("u");
    QTest::newRow("rectangular ±0.6: a/√3") << int(Distribution::Rectangular) << 0.6 / std::sqrt(3.0);
    QTest::newRow("triangular ±0.6: a/√6") << int(Distribution::Triangular) << 0.6 / std::sqrt(6.0);
    QTest::newRow("normal ±0.6 at 95 %: a/2") << int(Distribution::Normal) << 0.3;
}

void TestUncertainty::standardUncertaintyOfEachDistribution()
{
    QFETCH(int, distribution);
    QFETCH(double, u);
    QCOMPARE(velt::StatedAccuracy({0.6, Distribution(distribution)}).standardUncertainty(), u);
}

void TestUncertainty::handWorkedReading()
{
    // RH 45 %, ta 30 °C, tg 39 °C. The derivation's tw is
    // (0.00381·RH + 0.636)·ta + 0.0546·RH − 4·(0.01·RH − 0.5)² − 4.94, so
    // ∂tw/∂ta = 0.80745 and ∂tw/∂RH = 0.1143 + 0.0546 + 0.004 = 0.1729;
    // ТНС = 0.7·tw + 0.3·tg, WBGT = 0.7·tw + 0.2·tg + 0.1·ta.
    const double uRh = 2 / std::sqrt(3.0), uTa = 0.2 / std::sqrt(3.0), uTg = 0.5 / std::sqrt(3.0);
    const double uTw = std::hypot(0.80745 * uTa, 0.1729 * uRh);
    const double uThc = std::hypot(0.7 * uTw, 0.3 * uTg);
    const double uWbgt = std::sqrt(std::pow((0.7 * 0.80745 + 0.1) * uTa, 2) + std::pow(0.7 * 0.1729 * uRh, 2)
                                   + std::pow(0.2 * uTg, 2));
    const std::optional<velt::ReadingUncertainty> u = velt::PropagateUncertainty(45.0f, 30.0f, 39.0f, typicalMeter());
    QVERIFY(u);
    const auto near = [](double found, double worked) { return std::abs(found - worked) <= 0.02 * worked; };
    QVERIFY2(near(u->tw, uTw), qPrintable(QStringLiteral("u(tw) %1, by hand %2").arg(u->tw).arg(uTw)));
    QVERIFY2(near(u->THC, uThc), qPrintable(QStringLiteral("u(ТНС) %1, by hand %2").arg(u->THC).arg(uThc)));
    QVERIFY2(near(u->WBGT, uWbgt), qPrintable(QStringLiteral("u(WBGT) %1, by hand %2").arg(u->WBGT).arg(uWbgt)));
    // U of the ТНС index with k = 2: 0.35 °C, as a typical meter gives.
    QVERIFY2(std::abs(2 * u->THC - 0.354) < 0.01, qPrintable(QString::number(2 * u->THC)));
}

void TestUncertainty::agreesWithMonteCarlo_data()
{
    QTest::addColumn<float>("rh");
    QTest::addColumn<float>("ta");
    QTest::addColumn<float>("tg");
    QTest::newRow("dry and cool") << 15.0f << 10.0f << 14.0f;
    QTest::newRow("office") << 45.0f << 22.0f << 25.0f;
    QTest::newRow("hot shop") << 45.0f << 30.0f << 39.0f;
    QTest::newRow("humid and warm") << 85.0f << 28.0f << 31.0f;
    QTest::newRow("foundry") << 25.0f << 40.0f << 80.0f;
    QTest::newRow("by a furnace") << 20.0f << 45.0f << 104.0f;
    QTest::newRow("cold store") << 70.0f << 5.0f << 8.0f;
}

void TestUncertainty::agreesWithMonteCarlo()
{
    QFETCH(float, rh);
    QFETCH(float, ta);
    QFETCH(float, tg);
    const InstrumentAccuracy accuracy = typicalMeter();
    const std::optional<velt::ReadingUncertainty> u = velt::PropagateUncertainty(rh, ta, tg, accuracy);
    QVERIFY(u && u->td);
    const MonteCarlo drawn = monteCarlo(rh, ta, tg, accuracy, 100000);
    const struct {
        const char *name;
        double propagated, drawn;
    } quantities[] = {{"tw", u->tw, drawn.tw},       {"td", *u->td, drawn.td}, {"ТНС", u->THC, drawn.THC},
                      {"WBGT", u->WBGT, drawn.WBGT}, {"tr", u->tr, drawn.tr},  {"W", u->W, drawn.W}};
    for (const auto &q : quantities) {
        // U = k·u against k times the draws' standard deviation: within 5 %.
        const double k = accuracy.coverage;
        QVERIFY2(std::abs(k * q.propagated - k * q.drawn) <= 0.05 * k * q.drawn,
                 qPrintable(QStringLiteral("%1: U %2 by propagation, %3 by Monte Carlo")
                                .arg(QString::fromUtf8(q.name))
                                .arg(k * q.propagated)
                                .arg(k * q.drawn)));
    }
}

void TestUncertainty::noneWithoutAStatedAccuracy()
{
    InstrumentAccuracy partial = typicalMeter();
    partial.tg.reset();
    QVERIFY(!velt::PropagateUncertainty(45.0f, 30.0f, 39.0f, partial));
    QVERIFY(!velt::PropagateUncertainty(45.0f, 30.0f, 39.0f, InstrumentAccuracy{}));
    QCOMPARE(velt::kNoUncertaintyText, QStringLiteral("неопределённость не задана"));
}

void TestUncertainty::meanAddsTheReadingsSpread()
{
    // Type B 0.177 with readings spread by 0.5 over 25 readings: type A 0.1.
    QCOMPARE(std::round(velt::MeanUncertainty(0.177, 0.5, 25) * 10000) / 10000, 0.2033);
    QCOMPARE(velt::MeanUncertainty(0.177, 0.5, 1), 0.177);
}

void TestUncertainty::statedAsALabWritesIt()
{
    QCOMPARE(velt::WithUncertaintyText(QStringLiteral("ТНС"), 26.84, 0.354, QStringLiteral("°C"), 2),
             QStringLiteral("ТНС = 26.8 ± 0.4 °C (k = 2)"));
    // U is stated rounded up, never down.
    QCOMPARE(velt::StatedExpanded(0.31), 0.4);
    QCOMPARE(velt::StatedExpanded(0.3), 0.3);
}

QTEST_APPLESS_MAIN(TestUncertainty)
#include "tst_uncertainty.moc"
