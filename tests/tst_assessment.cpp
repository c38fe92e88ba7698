// The assessment by the norms: the class of working conditions by the ТНС
// index at every corner of the table, where the index does not apply, the
// time-weighted shift value, ISO 7243's reference WBGT, and a lab's own
// norms file laid over the installed one.

#include "archive/archive_store.h"
#include "archive/run_recorder.h"
#include "measure/instrument_record.h"
#include "measure/norms.h"
#include "measure/shift_assessment.h"
#include "measure/thc_class.h"
#include "measure/thc_judgement.h"
#include "measure/uncertainty.h"
#include "measure/wbgt_reference.h"
#include "reports/protocol_summary.h"
#include "reports/run_assessment.h"
#include "tests/support/archive_rows.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/cli_runner.h"
#include "tests/support/protocol_fixture.h"
#include "tests/support/xlsx_reader.h"
#include "tools/sim/meter_simulator.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <vector>

using velt::ConditionsClass;
using velt::WorkCategory;

// Both enums are carried in QTest data columns and read back with QFETCH; without these two
// declarations the data-driven tests that use them would not compile.
Q_DECLARE_METATYPE(velt::ConditionsClass)
Q_DECLARE_METATYPE(velt::WorkCategory)

namespace {

// The table as the hygienist reads it: lower bound of class 2, then the
// upper bounds of 2, 3.1, 3.2, 3.3 and 3.4, in tenths of a degree.
struct TableRow {
    // The category that each generated row passes to the classifier.
    WorkCategory category;
    // The category's name, used only to label the generated test rows.
    const char *name;
    // This is the inclusive lower bound of class 2, in tenths. One tenth below it the classifier
    // must give no class at all, not a lower one.
    int low;
    // Each upper[i] is the highest value still in kClasses[i]. One tenth above it belongs to
    // kClasses[i + 1].
    int upper[5];
};
// Bounds are kept in tenths so that the row tags print whole numbers and each exact bound is made
// by dividing by 10.0. For example, Ia's 264 becomes 26.4, which is class 2, and 265 becomes 26.5,
// which is 3.1.
constexpr TableRow kTable[] = {
    {WorkCategory::Ia, "Ia", 222, {264, 266, 274, 286, 310}},
    {WorkCategory::Ib, "Ib", 215, {258, 261, 269, 279, 303}},
    {WorkCategory::IIa, "IIa", 205, {251, 255, 262, 273, 299}},
    {WorkCategory::IIb, "IIb", 195, {239, 242, 250, 264, 291}},
    {WorkCategory::III, "III", 180, {218, 220, 234, 257, 279}},
};
// There are six classes for five bounds. kClasses[i] is the class at upper[i], and the last entry,
// C4, is reached only one tenth above upper[4].
constexpr ConditionsClass kClasses[] = {ConditionsClass::C2, ConditionsClass::C31, ConditionsClass::C32,
                                        ConditionsClass::C33, ConditionsClass::C34, ConditionsClass::C4};

// Every synthetic reading is placed on one fixed base time, so the durations between readings are
// exact multiples of a minute and the time weights in the tests below can be worked by hand.
QDateTime at(int minutes) { return QDateTime(QDate(2026, 7, 1), QTime(8, 0)).addSecs(minutes * 60); }

// The fourth value, thc − 0.5, is the reading's WBGT: shiftLeavesOutWhereThcDoesNotApply averages
// 25.0, 31.0 and 26.0 as 24.5, 30.5 and 25.5. The default irradiance of 100 is under the 1200 W/m²
// limit, so the index applies. The last two values, RH and tg, are left empty, so these readings
// give no uncertainty.
velt::AssessedSample reading(int minutes, double thc, double irradiance = 100, double ta = 25.0)
{
    return {at(minutes), thc, irradiance, thc - 0.5, ta, std::nullopt, std::nullopt};
}

// A row with every value empty counts as no reading. It ends the weight of the reading before it:
// in shiftValueWeighsTime the 27.0 at minute 10 weighs only up to the gap at 40.
velt::AssessedSample gap(int minutes)
{
    return {at(minutes), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

}  // namespace

// This is a QtTest object. Each private slot is one test, and a slot ending in _data supplies the
// rows for the test of the same name.
class TestAssessment : public QObject {
    Q_OBJECT
private slots:
    void classAtEveryCorner_data();
    void classAtEveryCorner();
    void thcOutOfScope_data();
    void thcOutOfScope();
    void shiftValueWeighsTime();
    void shiftLeavesOutWhereThcDoesNotApply();
    void shiftJudgesEachReadingByItsOwnValues();
    void decisionRuleAtTheBandEdges_data();
    void decisionRuleAtTheBandEdges();
    void shiftStatesItsUncertainty();
    void longShiftsSpreadKeepsItsDigits_data();
    void longShiftsSpreadKeepsItsDigits();
    void stayTimeByTheTable_data();
    void stayTimeByTheTable();
    void wbgtReference_data();
    void wbgtReference();
    void wbgtWithClothing();
    void labFileOverridesOneValue();
    void malformedFileIsNamedWithItsLine_data();
    void malformedFileIsNamedWithItsLine();
    void instrumentsFileQuotesAtMostAnExcerpt_data();
    void instrumentsFileQuotesAtMostAnExcerpt();
    void protocolStatesTheAirSpeed_data();
    void protocolStatesTheAirSpeed();
    void cliAssessesARecordedRun();
    void cliRefusesWhatItCannotAssess_data();
    void cliRefusesWhatItCannotAssess();
    void cliTakesTheAirSpeed();
    void cliSaysWhereThcDoesNotApplyApart();
    void cliTakesTheInstrumentAndTheRule();
    void liveRunPastMidnightIsDatedRowByRow();
    void labNormsJudgeTheRowAndTheAlarmAlike();
};

// For each category this builds twelve rows: the lower bound (class 2), one tenth below it (no
// class), and each of the five upper bounds together with one tenth above it. For Ia these run
// from 26.4 as 2 and 26.5 as 3.1 up to 31.0 as 3.4 and 31.1 as 4.
void TestAssessment::classAtEveryCorner_data()
{
    QTest::addColumn<WorkCategory>("category");
    QTest::addColumn<double>("thc");
    QTest::addColumn<ConditionsClass>("expected");
    for (const TableRow &row : kTable) {
        QTest::addRow("%s low bound %d", row.name, row.low) << row.category << row.low / 10.0 << ConditionsClass::C2;
        // Below the lower bound of class 2 the result is None, not some milder class.
        QTest::addRow("%s under the range %d", row.name, row.low - 1)
            << row.category << (row.low - 1) / 10.0 << ConditionsClass::None;
        for (int i = 0; i < 5; ++i) {
            QTest::addRow("%s bound %d", row.name, row.upper[i])
                << row.category << row.upper[i] / 10.0 << kClasses[i];
            // With i = 4 this row expects C4, the sixth entry of kClasses.
            QTest::addRow("%s above %d", row.name, row.upper[i])
                << row.category << (row.upper[i] + 1) / 10.0 << kClasses[i + 1];
        }
    }
    // A value is classed as shown: 26.44 shows as 26.4.
    QTest::newRow("Ia 26.44 shown as 26.4") << WorkCategory::Ia << 26.44 << ConditionsClass::C2;
    // The value is rounded to one decimal before it is compared: 26.45 shows as 26.5, which is
    // over Ia's 26.4, so it is 3.1, while 26.44 stays at 26.4 and class 2.
    QTest::newRow("Ia 26.45 shown as 26.5") << WorkCategory::Ia << 26.45 << ConditionsClass::C31;
    // Without a category no class is given, however high the value.
    QTest::newRow("no category") << WorkCategory::None << 30.0 << ConditionsClass::None;
}

void TestAssessment::classAtEveryCorner()
{
    QFETCH(WorkCategory, category);
    QFETCH(double, thc);
    QFETCH(ConditionsClass, expected);
    // Only the ТНС and the built-in norms are passed, with no irradiance or air speed, so these
    // rows test the table alone.
    const velt::ThcClassing classing = velt::ClassOfThc(thc, category, velt::BuiltInNorms());
    // The classes are compared as text so that a failing row prints readable class names rather
    // than enum numbers.
    QCOMPARE(velt::ConditionsClassText(classing.cls), velt::ConditionsClassText(expected));
}

// Category Ia is fixed in the test. The irradiance limit of 1200 W/m² is inclusive, and so is the
// air speed of 0.6 m/s. An air speed at or over 0.6 raises the class to at least 3.1, unless the
// ТНС already gives a higher class.
void TestAssessment::thcOutOfScope_data()
{
    QTest::addColumn<double>("thc");
    QTest::addColumn<double>("irradiance");
    QTest::addColumn<double>("airSpeed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("reason");
    // The reason travels as an int because ClassReason has no declared metatype. The test casts
    // its result the same way before it compares.
    const int byThc = int(velt::ClassReason::ByThc);
    QTest::newRow("W at the limit") << 25.0 << 1200.0 << 0.1 << "2" << byThc;
    // One tenth of a watt over the limit gives no class, shown as "—", and the reason says why.
    QTest::newRow("W above the limit") << 25.0 << 1200.1 << 0.1 << "—" << int(velt::ClassReason::IrradianceTooHigh);
    // Even a ТНС that would be class 4 gets no class: the irradiance check comes before the table.
    QTest::newRow("W far above, hot") << 32.0 << 3000.0 << 0.1 << "—" << int(velt::ClassReason::IrradianceTooHigh);
    QTest::newRow("air under 0.6") << 25.0 << 100.0 << 0.5 << "2" << byThc;
    // As entered, never rounded first: 0.55 and 0.59 are under 0.6.
    QTest::newRow("air 0.55") << 25.0 << 100.0 << 0.55 << "2" << byThc;
    QTest::newRow("air 0.59") << 25.0 << 100.0 << 0.59 << "2" << byThc;
    // Here 25.0 alone would be class 2, but an air speed of exactly 0.6 gives 3.1 with AirTooFast
    // as the reason.
    QTest::newRow("air at 0.6") << 25.0 << 100.0 << 0.6 << "3.1" << int(velt::ClassReason::AirTooFast);
    // In Ia, 28.0 lies between 27.4 and 28.6, so it is 3.3. That is above 3.1, so the fast air
    // changes neither the class nor the reason, which stays ByThc.
    QTest::newRow("air fast, class already higher") << 28.0 << 100.0 << 1.0 << "3.3" << byThc;
}

void TestAssessment::thcOutOfScope()
{
    QFETCH(double, thc);
    QFETCH(double, irradiance);
    QFETCH(double, airSpeed);
    QFETCH(QString, expected);
    QFETCH(int, reason);
    const velt::ThcClassing classing =
        velt::ClassOfThc(thc, WorkCategory::Ia, velt::BuiltInNorms(), irradiance, airSpeed);
    QCOMPARE(velt::ConditionsClassText(classing.cls), expected);
    QCOMPARE(int(classing.reason), reason);
    // The out-of-scope wording is built from the norms' maxIrradiance, so a lab file that changes
    // the limit changes the text too.
    QCOMPARE(velt::IrradianceOutOfScopeText(velt::BuiltInNorms().maxIrradiance), QStringLiteral("ТНС неприменим: W > 1200 Вт/м²"));
}

// Each reading weighs the time up to the next row. A gap row ends that weight, and the last
// reading weighs nothing. Here 25.0 weighs 10 min, 27.0 weighs 30 min (10 to 40), the gap from 40
// to 60 is not counted, 26.0 weighs 20 min and 30.0 weighs nothing, which gives 60 weighed
// minutes.
void TestAssessment::shiftValueWeighsTime()
{
    // 10 min at 25.0, 30 min at 27.0, a gap of 20 min, 20 min at 26.0, the
    // last reading at 30.0 with no next row.
    const QList<velt::AssessedSample> samples = {reading(0, 25.0), reading(10, 27.0), gap(40),
                                                 reading(60, 26.0), reading(80, 30.0)};
    const velt::ShiftAssessment shift = velt::AssessShift(samples, WorkCategory::Ia, velt::BuiltInNorms());
    // Four readings are counted: the gap is not one, and the weightless last reading still is.
    QCOMPARE(shift.readings, 4);
    QCOMPARE(shift.first.toDateTime(), at(0));
    QCOMPARE(shift.last.toDateTime(), at(80));
    QCOMPARE(shift.weighedSeconds, qint64(60 * 60));
    // (25·10 + 27·30 + 26·20) / 60, against 27.0 for the plain mean.
    QVERIFY(shift.meanThc);
    // The weighted sum is 250 + 810 + 520 = 1580, and 1580 / 60 = 26.333, rounded to three
    // decimals for the comparison.
    QCOMPARE(std::round(*shift.meanThc * 1000) / 1000, 26.333);
    // 26.333 is at or under Ia's 26.4, so it is class 2.
    QCOMPARE(shift.meanClass.cls, ConditionsClass::C2);
    // The maximum includes the last reading even though it weighs no time.
    QCOMPARE(*shift.maxThc, 30.0);
    // 25.0 and 26.0 are class 2 in Iа, 27.0 is 3.2, the last 30.0 weighs nothing.
    QCOMPARE(shift.shareOfTime.value(ConditionsClass::C2), 0.5);
    QCOMPARE(shift.shareOfTime.value(ConditionsClass::C32), 0.5);
    // 30.0 would be 3.4 in Ia, but its share is zero because it weighs no time.
    QCOMPARE(shift.shareOfTime.value(ConditionsClass::C34), 0.0);
    // 27.0 up to the gap: the gap ends the stretch.
    QCOMPARE(shift.longestAboveClass2Seconds, qint64(30 * 60));
}

// A reading where W is over the limit is left out of every ТНС figure. It is counted apart as out
// of scope but still enters the WBGT mean.
void TestAssessment::shiftLeavesOutWhereThcDoesNotApply()
{
    // 10 min at 25.0, 10 min at 31.0 under a globe that makes W 1500 W/m²,
    // 10 min at 26.0, and the last reading.
    const QList<velt::AssessedSample> samples = {reading(0, 25.0), reading(10, 31.0, 1500), reading(20, 26.0),
                                                 reading(30, 26.0)};
    const velt::ShiftAssessment shift = velt::AssessShift(samples, WorkCategory::Ia, velt::BuiltInNorms());
    // The ТНС figures are of the 20 min the index applies to.
    QVERIFY(shift.meanThc);
    // (25.0·10 + 26.0·10) / 20 = 25.5. The last 26.0 weighs nothing.
    QCOMPARE(*shift.meanThc, 25.5);
    // The out-of-scope 31.0 does not raise the maximum.
    QCOMPARE(*shift.maxThc, 26.0);
    QCOMPARE(shift.meanClass.cls, ConditionsClass::C2);
    QCOMPARE(shift.shareOfTime.value(ConditionsClass::C2), 1.0);
    // Out-of-scope time is not filed under the None class. The shares are fractions of in-scope
    // time only, so class 2 has all of it.
    QCOMPARE(shift.shareOfTime.value(ConditionsClass::None), 0.0);
    QCOMPARE(shift.outOfScopeReadings, 1);
    // The hot reading weighs the 600 s up to the next reading.
    QCOMPARE(shift.outOfScopeSeconds, qint64(600));
    // The WBGT keeps every reading: (24.5 + 30.5 + 25.5) / 3.
    QVERIFY(shift.meanWbgt);
    // Each WBGT weighs 10 min: (24.5 + 30.5 + 25.5) / 3 = 26.833.
    QCOMPARE(std::round(*shift.meanWbgt * 1000) / 1000, 26.833);

    // Where the index applies to no reading, the mean's class says so.
    const velt::ShiftAssessment hot =
        velt::AssessShift({reading(0, 31.0, 1500), reading(10, 32.0, 1600)}, WorkCategory::Ia, velt::BuiltInNorms());
    // There is no mean ТНС at all, and the mean's class carries the irradiance reason instead of a
    // class.
    QVERIFY(!hot.meanThc);
    QCOMPARE(hot.meanClass.reason, velt::ClassReason::IrradianceTooHigh);
    // Both readings are counted as out of scope, including the weightless last one: readings are
    // counted and time is weighed separately.
    QCOMPARE(hot.outOfScopeReadings, 2);
}

void TestAssessment::shiftJudgesEachReadingByItsOwnValues()
{
    // A shift's readings are judged once for each pair of values shown, and
    // the judgements kept are started afresh past some thousands: over a
    // shift of more pairs than are kept, the time in each class and out of
    // the index's scope is what judging every reading by itself gives.
    const velt::Norms &norms = velt::BuiltInNorms();
    QList<velt::AssessedSample> samples;
    QMap<ConditionsClass, qint64> seconds;
    qint64 inScope = 0, outOfScope = 0;
    // Readings are one minute apart, so each reading except the last weighs 60 s.
    constexpr int kReadings = 9000;
    for (int i = 0; i < kReadings; ++i) {
        // The ТНС steps through 18.0 to 34.0 in tenths, a cycle of 161 values that crosses every
        // class of IIа.
        const double thc = 18.0 + (i % 161) / 10.0;
        // 7 and 141 share no factor, so this visits every irradiance from 0 to 1400 in steps of
        // 10, some above the 1200 limit. Because 161 and 141 also share no factor, the pair of
        // values does not repeat within 9000 readings.
        const double irradiance = ((i * 7) % 141) * 10.0;
        samples << reading(i, thc, irradiance);
        // The last reading is added to the shift but not judged here, to match its zero weight.
        if (i == kReadings - 1)
            break;  // the last reading weighs nothing
        // Each reading is judged by itself with no air speed; this is the reference the
        // accumulated shift must match.
        const std::optional<velt::ThcJudgement> judged = velt::JudgeThc(thc, irradiance, WorkCategory::IIa, norms);
        // A QVERIFY failure inside the loop ends the whole test at that reading.
        QVERIFY(judged);
        if (!judged->applies) {
            outOfScope += 60;
            continue;
        }
        inScope += 60;
        seconds[judged->classing.cls] += 60;
    }
    const velt::ShiftAssessment shift = velt::AssessShift(samples, WorkCategory::IIa, norms);
    // Both in-scope and out-of-scope time must occur, or the comparisons below would prove little.
    QVERIFY(inScope > 0 && outOfScope > 0);
    QCOMPARE(shift.outOfScopeSeconds, outOfScope);
    // The shift must list exactly the classes that received time, no more and no fewer.
    QCOMPARE(shift.shareOfTime.keys(), seconds.keys());
    for (auto it = seconds.cbegin(); it != seconds.cend(); ++it)
        QCOMPARE(shift.shareOfTime.value(it.key()), double(it.value()) / double(inScope));
}

void TestAssessment::decisionRuleAtTheBandEdges_data()
{
    // Category Iа: class 2 up to 26.4, 3.1 to 26.6, 3.2 to 27.4. U 0.4 is
    // wider than the whole band of 3.1.
    QTest::addColumn<double>("thc");
    // A negative value becomes std::nullopt at the call, meaning the uncertainty is not known.
    QTest::addColumn<double>("expanded");  // negative: not known
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("between");
    QTest::newRow("in 3.1's band, simple") << 26.5 << 0.4 << "simple" << "3.1" << "выше допустимого"
                                           << "класс между 2 и 3.2";
    QTest::newRow("in 3.1's band, guarded") << 26.5 << 0.4 << "guarded" << "3.2" << "выше допустимого"
                                            << "класс между 2 и 3.2";
    QTest::newRow("at class 2's top, simple") << 26.4 << 0.4 << "simple" << "2" << "допустимо"
                                              << "класс между 2 и 3.2";
    // At 26.4 the simple rule keeps class 2 and "допустимо", but the guarded rule goes by 26.8 and
    // gives 3.2.
    QTest::newRow("at class 2's top, guarded") << 26.4 << 0.4 << "guarded" << "3.2" << "выше допустимого"
                                               << "класс между 2 и 3.2";
    QTest::newRow("well inside class 2, guarded") << 25.0 << 0.4 << "guarded" << "2" << "допустимо" << "";
    // Without U the guarded rule has no interval, so it falls back to the value's own class and
    // gives no "between" text.
    QTest::newRow("guarded without U: the value decides") << 26.5 << -1.0 << "guarded" << "3.1" << "выше допустимого"
                                                          << "";
}

void TestAssessment::decisionRuleAtTheBandEdges()
{
    QFETCH(double, thc);
    QFETCH(double, expanded);
    QFETCH(QString, rule);
    QFETCH(QString, cls);
    QFETCH(QString, verdict);
    QFETCH(QString, between);
    // Irradiance 100 keeps the index in scope and the air speed is not given. The rule word is
    // dereferenced without a check, so the rows use only "simple" and "guarded".
    const std::optional<velt::ThcJudgement> judgement =
        velt::JudgeThc(thc, 100.0, WorkCategory::Ia, velt::BuiltInNorms(), std::nullopt,
                       *velt::DecisionRuleFromWord(rule), expanded < 0 ? std::nullopt : std::optional<double>(expanded));
    QVERIFY(judgement);
    QCOMPARE(velt::ClassText(*judgement), cls);
    QCOMPARE(velt::VerdictText(*judgement), verdict);
    QCOMPARE(velt::BetweenClassesText(*judgement), between);
}

// The sample fields are, in order, time, ТНС, irradiance, WBGT, ta, RH and tg. All four readings
// are alike, so their spread is zero and U comes from the meter's stated accuracies alone.
void TestAssessment::shiftStatesItsUncertainty()
{
    // Four readings of ТНС 26.5 in Iа, taken at RH 45 %, ta 30 °C, tg 39 °C
    // by a meter of ±2 %, ±0.2 and ±0.5 °C: U 0.4 °C, no spread to add.
    QList<velt::AssessedSample> samples;
    for (int minutes : {0, 10, 20, 30})
        samples.append({at(minutes), 26.5, 100.0, 26.0, 30.0, 45.0, 39.0});
    // The Decision carries the meter's accuracies and the decision rule. The lambda captures it by
    // reference, so the reset made further down reaches the last call.
    velt::Decision decision;
    decision.accuracy.rh = velt::StatedAccuracy{2.0, velt::Distribution::Rectangular};
    decision.accuracy.ta = velt::StatedAccuracy{0.2, velt::Distribution::Rectangular};
    decision.accuracy.tg = velt::StatedAccuracy{0.5, velt::Distribution::Rectangular};
    const auto linesOfRule = [&](velt::DecisionRule rule) {
        decision.rule = rule;
        // The same Decision goes both into AssessShift and into the request that AssessmentLines
        // reads, so the figures and the rule line agree.
        velt::AssessmentRequest request;
        request.category = WorkCategory::Ia;
        request.decision = decision;
        const velt::ShiftAssessment shift =
            velt::AssessShift(samples, WorkCategory::Ia, velt::BuiltInNorms(), std::nullopt, decision);
        QMap<QString, QString> lines;
        // AssessmentLines gives pairs of name and value. They go into a map so that each line can
        // be looked up by its label.
        for (const auto &[name, value] : velt::AssessmentLines(shift, request, velt::BuiltInNorms()))
            lines.insert(name, value);
        return lines;
    };
    const QMap<QString, QString> simple = linesOfRule(velt::DecisionRule::Simple);
    QCOMPARE(simple.value(QStringLiteral("Неопределённость ТНС среднего")), QStringLiteral("ТНС = 26.5 ± 0.4 °C (k = 2)"));
    // Under the simple rule the mean of 26.5 keeps its own class in Ia, 3.1.
    QCOMPARE(simple.value(QStringLiteral("Класс условий труда")), QStringLiteral("3.1"));
    // 26.5 ± 0.4 spans classes 2 to 3.2 whichever rule is chosen; only the class line changes with
    // the rule.
    QCOMPARE(simple.value(QStringLiteral("Класс с учётом неопределённости")), QStringLiteral("класс между 2 и 3.2"));
    QVERIFY(simple.value(QStringLiteral("Правило принятия решения")).startsWith(QStringLiteral("простое принятие")));
    const QMap<QString, QString> guarded = linesOfRule(velt::DecisionRule::Guarded);
    // The guarded rule goes by 26.9, the top of the interval, which is 3.2 in Ia.
    QCOMPARE(guarded.value(QStringLiteral("Класс условий труда")), QStringLiteral("3.2"));
    QVERIFY(guarded.value(QStringLiteral("Правило принятия решения")).startsWith(QStringLiteral("защищённое принятие")));
    // Without the meter's accuracy nothing is invented.
    decision.accuracy = {};
    QCOMPARE(linesOfRule(velt::DecisionRule::Simple).value(QStringLiteral("Неопределённость ТНС среднего")),
             QStringLiteral("неопределённость не задана"));
}

// Each row gives the number of readings and their spacing. A spacing of 0 puts every reading at
// one time, where all readings weigh alike and the last is included.
void TestAssessment::longShiftsSpreadKeepsItsDigits_data()
{
    QTest::addColumn<int>("readings");
    QTest::addColumn<int>("secondsApart");  // 0: every reading at one time, weighed alike
    QTest::newRow("a day of readings 3 s apart") << 28800 << 3;
    QTest::newRow("300,000 readings 3 s apart") << 300000 << 3;
    QTest::newRow("10,000 readings at one time") << 10000 << 0;
}

void TestAssessment::longShiftsSpreadKeepsItsDigits()
{
    // The assessment keeps sums, not readings: the spread of a long shift
    // of values far from zero and close together must come out as the
    // readings themselves give it, worked out here the long way.
    QFETCH(int, readings);
    QFETCH(int, secondsApart);
    velt::Decision decision;
    decision.accuracy.rh = velt::StatedAccuracy{2.0, velt::Distribution::Rectangular};
    decision.accuracy.ta = velt::StatedAccuracy{0.2, velt::Distribution::Rectangular};
    decision.accuracy.tg = velt::StatedAccuracy{0.5, velt::Distribution::Rectangular};
    // The accumulator takes readings one at a time through Add and gives the result through
    // Finish. This is the path AssessShift's results are checked against elsewhere in this file.
    velt::ShiftAccumulator shift(WorkCategory::IIa, velt::BuiltInNorms(), std::nullopt, decision);
    const QDateTime start = at(0);
    std::vector<double> ta;
    for (int i = 0; i < readings; ++i) {
        // The values repeat 35.0, 35.1, 35.2: a mean far from zero with a spread of a tenth. This
        // is where a plain sum of squares loses its digits.
        const double value = 35.0 + 0.1 * (i % 3);  // 35.0, 35.1, 35.2, …
        ta.push_back(value);
        shift.Add({start.addSecs(qint64(i) * secondsApart), 24.0, 100.0, 24.0, value, 45.0, 39.0});
    }
    const velt::ShiftAssessment result = shift.Finish();
    // Every reading but the last weighs the same (the last weighs nothing).
    const int weighed = secondsApart > 0 ? readings - 1 : readings;
    double mean = 0;
    for (int i = 0; i < weighed; ++i)
        mean += ta[size_t(i)];
    mean /= weighed;
    double spread = 0;
    for (int i = 0; i < weighed; ++i)
        spread += (ta[size_t(i)] - mean) * (ta[size_t(i)] - mean);
    // n counts every reading, including the weightless last one, so the correction below uses n/(n
    // − 1) as the assessment does.
    const int n = readings;  // the readings counted, the last with its zero weight among them
    // The weighted spread is scaled to a sample deviation. With spacing, the spread of n − 1
    // readings is divided by n − 1 and multiplied by n/(n − 1).
    const double deviation = std::sqrt(spread / weighed * n / (n - 1));
    // U(ta) is worked with a coverage factor of 2, from the stated accuracy's standard
    // uncertainty, the deviation and n. This is the same k = 2 that the protocol line states.
    const double expected = 2 * velt::MeanUncertainty(decision.accuracy.ta->standardUncertainty(), deviation, n);
    QVERIFY(result.taExpanded);
    // The tolerance is 1e-9 and the failure message prints both values to 17 significant digits,
    // so any lost digits are plain to see.
    QVERIFY2(std::abs(*result.taExpanded - expected) < 1e-9,
             qPrintable(QStringLiteral("U(ta) %1, worked out the long way %2").arg(*result.taExpanded, 0, 'g', 17).arg(expected, 0, 'g', 17)));
    QVERIFY(result.meanTa);
    QVERIFY(std::abs(*result.meanTa - mean) < 1e-9);
}

// Only ta decides this line. An empty expectation means the line is absent. A ta above the 8-hour
// row takes the next row up, so 28.1 reads the 28.5 row and 29.3 reads the 29.5 row. Above the top
// row, staying is not permitted.
void TestAssessment::stayTimeByTheTable_data()
{
    QTest::addColumn<WorkCategory>("category");
    QTest::addColumn<double>("ta");
    QTest::addColumn<QString>("stay");  // empty: no line
    QTest::newRow("Iа at its 8-hour row") << WorkCategory::Ia << 28.0 << "";
    QTest::newRow("Iа a tenth above it: the 28.5 row") << WorkCategory::Ia << 28.1 << "7 ч";
    QTest::newRow("Iб on a row") << WorkCategory::Ib << 29.5 << "5.5 ч";
    QTest::newRow("Iб between rows") << WorkCategory::Ib << 29.3 << "5.5 ч";
    QTest::newRow("Iа at its top row") << WorkCategory::Ia << 32.5 << "1 ч";
    QTest::newRow("Iа above its top row") << WorkCategory::Ia << 32.6 << "пребывание не допускается";
    QTest::newRow("IIа at its 8-hour row") << WorkCategory::IIa << 27.0 << "";
    QTest::newRow("IIб above it") << WorkCategory::IIb << 27.2 << "7 ч";
    QTest::newRow("IIа above its top row") << WorkCategory::IIa << 31.6 << "пребывание не допускается";
    QTest::newRow("III below its 8-hour row") << WorkCategory::III << 25.0 << "";
    QTest::newRow("III above it") << WorkCategory::III << 26.3 << "7 ч";
    QTest::newRow("III above its top row") << WorkCategory::III << 30.6 << "пребывание не допускается";
    // Without a category there is no stay-time line, even at 35 °C.
    QTest::newRow("no category") << WorkCategory::None << 35.0 << "";
}

void TestAssessment::stayTimeByTheTable()
{
    QFETCH(WorkCategory, category);
    QFETCH(double, ta);
    QFETCH(QString, stay);
    // Read through the shift's lines, as the protocol and velt-cli give it.
    velt::AssessmentRequest request;
    request.category = category;
    const velt::ShiftAssessment shift =
        velt::AssessShift({reading(0, 25.0, 100, ta), reading(10, 25.0, 100, ta)}, category, velt::BuiltInNorms());
    QMap<QString, QString> lines;
    for (const auto &[name, value] : velt::AssessmentLines(shift, request, velt::BuiltInNorms()))
        lines.insert(name, value);
    // QMap::value gives an empty string for a missing label, so the rows that expect "" check that
    // the line is absent.
    QCOMPARE(lines.value(QStringLiteral("Допустимое время пребывания")), stay);
}

void TestAssessment::wbgtReference_data()
{
    QTest::addColumn<int>("metabolicClass");
    QTest::addColumn<bool>("acclimatised");
    QTest::addColumn<double>("expected");
    // A − B·log10(M), worked out by hand to 3 decimals.
    const struct {
        int cls;
        double acclimatised, notAcclimatised;
    } rows[] = {{0, 33.002, 30.844}, {1, 30.764, 28.101}, {2, 28.213, 24.973}, {3, 26.592, 22.986}, {4, 25.466, 21.604}};
    for (const auto &row : rows) {
        QTest::addRow("class %d acclimatised", row.cls) << row.cls << true << row.acclimatised;
        QTest::addRow("class %d not acclimatised", row.cls) << row.cls << false << row.notAcclimatised;
    }
}

void TestAssessment::wbgtReference()
{
    QFETCH(int, metabolicClass);
    QFETCH(bool, acclimatised);
    QFETCH(double, expected);
    const velt::Norms &norms = velt::BuiltInNorms();
    // The conditions are the metabolic class, acclimatisation and a clothing word. "work" adds
    // nothing to the measured value, as wbgtWithClothing shows.
    const velt::WbgtConditions conditions{metabolicClass, acclimatised, QStringLiteral("work")};
    QVERIFY(velt::WbgtConditionsProblem(conditions, norms).isEmpty());
    // The measured 20.0 has no effect on the reference, which depends only on the conditions.
    const velt::WbgtAssessment a = velt::AssessWbgt(20.0, conditions, norms);
    QVERIFY2(std::abs(a.reference - expected) < 0.001, qPrintable(QString::number(a.reference, 'f', 4)));
}

void TestAssessment::wbgtWithClothing()
{
    const velt::Norms &norms = velt::BuiltInNorms();
    // Moderate work, acclimatised: reference 28.2. Double-layer clothing
    // adds 3 °C to 25.5: 28.5, 0.3 over.
    const velt::WbgtAssessment over = velt::AssessWbgt(25.5, {2, true, QStringLiteral("double")}, norms);
    // Double-layer clothing adds 3 °C: 25.5 + 3 = 28.5.
    QCOMPARE(over.effective, 28.5);
    QVERIFY(over.exceeded);
    QCOMPARE(velt::WbgtVerdictText(over), QStringLiteral("превышено"));
    // The margin is the reference minus the effective value: 28.213 − 28.5 = −0.287. A negative
    // margin means exceeded.
    QVERIFY(std::abs(over.margin + 0.287) < 0.001);
    const velt::WbgtAssessment fine = velt::AssessWbgt(25.5, {2, true, QStringLiteral("work")}, norms);
    QCOMPARE(fine.effective, 25.5);
    QCOMPARE(velt::WbgtVerdictText(fine), QStringLiteral("в норме"));
    // An unknown clothing word and metabolic class 5, outside the classes 0 to 4, are each
    // reported as a problem.
    QVERIFY(!velt::WbgtConditionsProblem({2, true, QStringLiteral("wool")}, norms).isEmpty());
    QVERIFY(!velt::WbgtConditionsProblem({5, true, QStringLiteral("work")}, norms).isEmpty());
}

// A lab file names a section, gives its source and then rows. A category row holds the lower bound
// of class 2 followed by the five upper bounds, laid out like kTable.
void TestAssessment::labFileOverridesOneValue()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("norms.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The lab's IIа ends 3.4 at 30.5 instead of the installed 29.9, so 30.2 is 3.4 under the lab
    // file and 4 under the installed norms.
    file.write("# our edition\n[thc-classes]\nsource = лабораторная редакция, п. 5\n"
               "IIа 20.5 25.1 25.5 26.2 27.3 30.5\n");
    file.close();
    const velt::NormsLoad load = velt::LoadNorms(path);
    QVERIFY2(load.error.isEmpty(), qPrintable(load.error));
    QCOMPARE(velt::ConditionsClassText(velt::ClassOfThc(30.2, WorkCategory::IIa, load.norms).cls), QStringLiteral("3.4"));
    QCOMPARE(velt::ConditionsClassText(velt::ClassOfThc(30.2, WorkCategory::IIa, velt::BuiltInNorms()).cls),
             QStringLiteral("4"));
    // Everything else as installed.
    QCOMPARE(velt::ConditionsClassText(velt::ClassOfThc(26.5, WorkCategory::Ia, load.norms).cls), QStringLiteral("3.1"));
    QCOMPARE(load.norms.maxIrradiance, 1200.0);
    // Each section keeps its own source. The lab's replaces only that of thc-classes, while the
    // WBGT reference keeps the installed one.
    QCOMPARE(load.norms.sources.value(QStringLiteral("thc-classes")), QStringLiteral("лабораторная редакция, п. 5"));
    QVERIFY(load.norms.sources.value(QStringLiteral("wbgt-reference")).contains(QStringLiteral("ISO 7243:2017")));
    // The files are listed in the order they are laid: installed norms first, then the lab file.
    QCOMPARE(load.norms.files, (QStringList{QStringLiteral("встроенные нормы"), path}));
}

void TestAssessment::malformedFileIsNamedWithItsLine_data()
{
    // Each row gives the file's text, the line the error must name, and a part of the reason the
    // error must contain.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");
    // The norms file accepts only a decimal point; the comma is refused here, although the CLI's
    // air speed accepts it.
    QTest::newRow("comma") << QByteArray("[thc-classes]\nsource = x\nIа 22,2 26.4 26.6 27.4 28.6 31.0\n") << 3
                           << QStringLiteral("«22,2» — не число");
    QTest::newRow("five numbers") << QByteArray("[thc-classes]\nsource = x\n\nIб 21.5 25.8 26.1 26.9 27.9\n") << 4
                                  << QStringLiteral("нужны 6 чисел");
    QTest::newRow("falling bounds") << QByteArray("[thc-classes]\nsource = x\nIб 21.5 25.8 25.1 26.9 27.9 30.3\n")
                                    << 3 << QStringLiteral("границы должны возрастать");
    QTest::newRow("no source") << QByteArray("# lab\n[thc-scope]\nmax-irradiance = 1000\n[wbgt-clothing]\nsource = y\n")
                               << 2 << QStringLiteral("нет строки «source = …»");
    QTest::newRow("unknown section") << QByteArray("\n[thc-class]\n") << 2 << QStringLiteral("неизвестный раздел [thc-class]");
    QTest::newRow("outside a section") << QByteArray("max-irradiance = 1000\n") << 1 << QStringLiteral("вне раздела");
    QTest::newRow("unknown category") << QByteArray("[thc-classes]\nsource = x\nIV 1 2 3 4 5 6\n") << 3
                                      << QStringLiteral("категории работ");
    // Numbers that are none, or none of their kind, are refused: NaN once
    // made every mean class 4, a negative irradiance limit every row "неприменим".
    QTest::newRow("nan") << QByteArray("[thc-classes]\nsource = x\nIIа nan nan nan nan nan nan\n") << 3
                         << QStringLiteral("«nan» — не число");
    // inf is refused with the same message as nan.
    QTest::newRow("inf") << QByteArray("[thc-classes]\nsource = x\nIIа 20 inf inf inf inf inf\n") << 3
                         << QStringLiteral("«inf» — не число");
    // 1e308 is finite but outside the 0 to 60 °C range allowed for a ТНС bound.
    QTest::newRow("1e308") << QByteArray("[thc-classes]\nsource = x\nIIа 20 25 26 27 28 1e308\n") << 3
                           << QStringLiteral("граница ТНС, °C, «1e308» вне пределов от 0 до 60");
    QTest::newRow("negative irradiance") << QByteArray("[thc-scope]\nsource = x\nmax-irradiance = -5\n") << 3
                                         << QStringLiteral("облучённость, Вт/м², «-5» вне пределов");
    // A metabolic rate of zero is refused as out of range; the reference uses log10 of the rate,
    // which would not be finite at zero.
    QTest::newRow("zero metabolic rate") << QByteArray("[wbgt-metabolic]\nsource = x\n2 0 умеренные\n") << 3
                                         << QStringLiteral("энерготраты, Вт, «0» вне пределов");
    QTest::newRow("stay of 25 hours") << QByteArray("[stay-hours]\nsource = x\n30.0 25 - -\n") << 3
                                      << QStringLiteral("часы пребывания «25» вне пределов");
    // A repeat no longer silently wins, Latin or Cyrillic.
    QTest::newRow("a category twice")
        << QByteArray("[thc-classes]\nsource = x\nIIа 20.5 25.1 25.5 26.2 27.3 30.5\n\nIIa 20 25 26 27 28 29\n") << 5
        << QStringLiteral("повтор: категория IIа — уже в строке 3");
    // A setting is refused a second time even when it comes in a new section of the same name with
    // its own source.
    QTest::newRow("a limit twice") << QByteArray("[thc-scope]\nsource = x\nmax-irradiance = 1000\n[thc-scope]\nsource = y\n"
                                                 "max-irradiance = 1100\n")
                                   << 6 << QStringLiteral("повтор: max-irradiance — уже в строке 3");
    // A runaway line is quoted, not echoed.
    QTest::newRow("a megabyte line") << QByteArray("[thc-classes]\nsource = x\nIIа 1") + QByteArray(1 << 20, '7')
                                            + QByteArray(" 2 3 4 5 6\n")
                                     << 3 << QStringLiteral("…» — не число");
}

// One megabyte of 'x' is put in each of the four places where the instruments parser quotes the
// offending text back.
void TestAssessment::instrumentsFileQuotesAtMostAnExcerpt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    const QByteArray runaway(1 << 20, 'x');
    // Each expected reason ends with the first characters of the excerpt, so the quote must begin
    // at the offending text.
    QTest::newRow("a section") << "[" + runaway + "]\n" << QStringLiteral("неизвестный раздел [xxx");
    QTest::newRow("a name") << "[instrument]\n" + runaway + " = 1\n" << QStringLiteral("неизвестное имя «xxx");
    QTest::newRow("a date") << "[instrument]\nvalid-until = " + runaway + "\n" << QStringLiteral("дата «xxx");
    QTest::newRow("a distribution") << "[instrument]\naccuracy-ta = 0.2 " + runaway + "\n"
                                    << QStringLiteral("распределение «xxx");
}

// A megabyte line is quoted in 80 characters, as the norms file's are: the
// whole of it once went into the message.
void TestAssessment::instrumentsFileQuotesAtMostAnExcerpt()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    // The text is parsed from memory; the file name is used only to name the source in messages.
    const velt::InstrumentsLoad load = velt::ParseInstruments(QString::fromUtf8(text), QStringLiteral("instruments.txt"));
    QVERIFY2(load.error.contains(reason), qPrintable(load.error.left(300)));
    // The message stays under 300 characters, although the line is over a million.
    QVERIFY2(load.error.size() < 300, qPrintable(QString::number(load.error.size())));
    // The ellipsis marks that the quote was cut.
    QVERIFY(load.error.contains(QStringLiteral("…")));
}

void TestAssessment::malformedFileIsNamedWithItsLine()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("norms.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    const velt::NormsLoad load = velt::LoadNorms(path);
    // The error begins "path:line: ", so a user can go straight to the line.
    QVERIFY2(load.error.startsWith(QStringLiteral("%1:%2: ").arg(path).arg(line)), qPrintable(load.error));
    QVERIFY2(load.error.contains(reason), qPrintable(load.error.left(300)));
    // A bound of the path plus 300 characters leaves room for the reason but not for the line
    // itself.
    QVERIFY2(load.error.size() < path.size() + 300, "the error quotes more than an excerpt of the line");
    // The installed norms stay in force.
    QCOMPARE(load.norms.files, QStringList{QStringLiteral("встроенные нормы")});
    // Ib's last upper bound is still the installed 30.3 from kTable.
    QCOMPARE(load.norms.thcClasses.value(WorkCategory::Ib).upper[4], 30.3);
}

namespace {

// A run of three readings 10 and 30 minutes apart, a gap between the last two.
bool makeRun(const QString &path)
{
    // BeginSessionRun writes the new run's id into run.
    qint64 run = 0;
    const auto store = velt::test::BeginSessionRun(path, &run);
    // The helper returns bool rather than using QVERIFY, which returns void and so cannot be used
    // in a function that returns a value.
    if (!store)
        return false;
    // Times are kept in UTC, while each row's label is the local time of day, as a live session
    // would show it.
    const QDateTime utc = QDateTime::fromString(QStringLiteral("2026-07-01T08:00:00Z"), Qt::ISODate);
    const auto label = [&](int minutes) { return utc.addSecs(minutes * 60).toLocalTime().toString("HH:mm:ss"); };
    // Rows 1, 2 and 4 are readings at 0, 10 and 40 min, and row 3 is a gap at 20. The first
    // reading weighs 10 min, the second 10 min up to the gap, and the last nothing. The && chain
    // stops at the first failed append and leaves the run unended.
    return velt::test::AppendReading(*store, run, 1, label(0), utc, 450, 280, 320)
           && velt::test::AppendReading(*store, run, 2, label(10), utc.addSecs(600), 450, 290, 330)
           && velt::test::AppendGap(*store, run, 3, label(20), utc.addSecs(1200))
           && velt::test::AppendReading(*store, run, 4, label(40), utc.addSecs(2400), 450, 300, 340)
           && store->EndRun(run, velt::RunEnding::Stopped);
}

// The CLI prints one line per item as name, tab, value. The name is the text before the first tab
// and the value all the rest, so a tab inside the value is kept. A repeated name keeps its last
// value.
QMap<QString, QString> linesOf(const QByteArray &out)
{
    QMap<QString, QString> lines;
    for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines.insert(line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 1));
    return lines;
}

}  // namespace

// runCli gives the exit code, standard output and standard error of one velt-cli run.
void TestAssessment::cliAssessesARecordedRun()
{
    using velt::test::cli::runCli;
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("archive.sqlite"));
    QVERIFY(makeRun(archive));
    // "last" selects the most recently recorded run. The category is typed in Latin, and the
    // output prints it as IIа.
    const auto run = runCli({"--archive", archive, "archive", "assess", "last", "--category", "IIa",
                             "--metabolic-class", "2", "--clothing", "double"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QMap<QString, QString> lines = linesOf(run.out);
    // The gap row is not a reading, so three are counted.
    QCOMPARE(lines.value(QStringLiteral("Показаний")), QStringLiteral("3"));
    QCOMPARE(lines.value(QStringLiteral("Категория работ")), QStringLiteral("IIа"));
    QVERIFY2(lines.contains(QStringLiteral("ТНС средний (взвешенный по времени), °C")), run.out.constData());
    QVERIFY(!lines.value(QStringLiteral("Класс условий труда")).isEmpty());
    // The shares cover the weighed time: 10 minutes and 10 up to the gap.
    double shares = 0;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        if (it.key().startsWith(QStringLiteral("Доля времени в классе ")))
            shares += it.value().section(QLatin1Char(' '), 0, 0).toDouble();
    QVERIFY2(std::abs(shares - 100.0) < 0.2, qPrintable(QString::number(shares)));
    QCOMPARE(lines.value(QStringLiteral("Одежда")), QStringLiteral("двухслойная тканая одежда"));
    // No acclimatisation option is given, and 28.2 is the acclimatised reference for metabolic
    // class 2 worked in wbgtReference_data (28.213).
    QCOMPARE(lines.value(QStringLiteral("WBGT референтный, °C")), QStringLiteral("28.2"));
    // The verdict depends on the run's measured values, so either wording is accepted.
    QVERIFY(QStringList({"в норме", "превышено"}).contains(lines.value(QStringLiteral("Оценка WBGT"))));
    QCOMPARE(lines.value(QStringLiteral("Нормы")), QStringLiteral("встроенные нормы"));

    // A malformed norms file is named; the installed norms assess.
    const QString bad = dir.filePath(QStringLiteral("norms.txt"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[thc-scope]\nsource = x\nmax-irradiance = много\n");
    file.close();
    const auto warned = runCli({"--archive", archive, "archive", "assess", "last", "--category", "IIa", "--norms", bad});
    // A bad norms file does not stop the assessment: the exit code is still 0 and the error goes
    // to standard error.
    QVERIFY2(warned.exitCode == 0, warned.err.constData());
    QVERIFY2(warned.err.contains((bad + QStringLiteral(":3: ")).toUtf8()), warned.err.constData());
    QCOMPARE(linesOf(warned.out).value(QStringLiteral("Нормы")), QStringLiteral("встроенные нормы"));
}

void TestAssessment::protocolStatesTheAirSpeed_data()
{
    QTest::addColumn<double>("airSpeed");
    QTest::addColumn<QString>("conditionsClass");
    // −1 stands for an air speed that is not stated, which the test leaves unset.
    QTest::newRow("not stated") << -1.0 << QStringLiteral("2");
    QTest::newRow("0.5 m/s") << 0.5 << QStringLiteral("2");
    QTest::newRow("0.55 m/s") << 0.55 << QStringLiteral("2");
    QTest::newRow("0.6 m/s") << 0.6
                             << QStringLiteral("3.1 (Скорость движения воздуха 0.6 м/с не меньше 0.6 м/с: класс не ниже 3.1)");
}

void TestAssessment::protocolStatesTheAirSpeed()
{
    QFETCH(double, airSpeed);
    QFETCH(QString, conditionsClass);
    // A live session's rows: times of day, ТНС 25.0 and 25.2 in Iа's class 2.
    const QList<velt::ProtocolRow> rows = velt::test::RowsOfTexts({
        {"23:59:00", "25.0", "24.6", "45", "25", "27", "18", "12", "29", "100"},
        {"00:00:30", "25.2", "24.7", "45", "25", "27", "18", "12", "29", "100"},
    }, QDate(2026, 7, 1));
    velt::ProtocolDetails details;
    details.category = WorkCategory::Ia;
    // details.airSpeed is set only when a speed is stated, so the "not stated" row checks the
    // class with no air speed at all.
    if (airSpeed >= 0)
        details.airSpeed = airSpeed;
    // SummarizeRows builds the summary and AddAssessment fills its assessment lines, both with
    // details.norms.
    velt::ProtocolSummary summary = velt::SummarizeRows(rows, details.category, details.norms);
    velt::AddAssessment(summary, rows, details);
    QMap<QString, QString> lines;
    for (const auto &[name, value] : summary.assessment)
        lines.insert(name, value);
    QCOMPARE(lines.value(QStringLiteral("Класс условий труда")), conditionsClass);
    // The second reading is after midnight, on the next day.
    QCOMPARE(lines.value(QStringLiteral("Период")), QStringLiteral("01.07.2026 23:59 — 02.07.2026 00:00"));
}

// Each of these argument sets must be refused with exit code 2, nothing on standard output and a
// message on standard error.
void TestAssessment::cliRefusesWhatItCannotAssess_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Neither a category nor a metabolic class is given, so nothing can be assessed.
    QTest::newRow("nothing to assess by") << QStringList{"archive", "assess", "last"};
    QTest::newRow("unknown clothing") << QStringList{"archive", "assess", "last", "--metabolic-class", "1", "--clothing", "wool"};
    QTest::newRow("metabolic class 5") << QStringList{"archive", "assess", "last", "--metabolic-class", "5"};
    // Clothing is given without a metabolic class, so it has no WBGT assessment to apply to.
    QTest::newRow("clothing alone") << QStringList{"archive", "assess", "last", "--category", "III", "--clothing", "sms"};
    // Assessment options belong to "assess" and are refused with "show".
    QTest::newRow("assessment options with show") << QStringList{"archive", "show", "last", "--metabolic-class", "1"};
    QTest::newRow("both acclimatisations")
        << QStringList{"archive", "assess", "last", "--metabolic-class", "1", "--acclimatised", "--not-acclimatised"};
    QTest::newRow("air speed not a number") << QStringList{"archive", "assess", "last", "--category", "III", "--air-speed", "fast"};
    QTest::newRow("air speed below zero") << QStringList{"archive", "assess", "last", "--category", "III", "--air-speed", "-0.1"};
    QTest::newRow("air speed with show") << QStringList{"archive", "show", "last", "--air-speed", "0.2"};
}

void TestAssessment::cliRefusesWhatItCannotAssess()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("archive.sqlite"));
    QVERIFY(makeRun(archive));
    const auto run = velt::test::cli::runCli(QStringList{"--archive", archive} + arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY(!run.err.isEmpty());
}

void TestAssessment::cliTakesTheAirSpeed()
{
    // The recorded run is class 2 in IIа by its ТНС; an air speed of 0.6 m/s
    // or more makes it at least 3.1, and says why. A decimal comma is read.
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("archive.sqlite"));
    QVERIFY(makeRun(archive));
    // A null speed means the option is left off. Each case runs against the same recorded run.
    const struct {
        const char *speed;
        QString cls;
    } cases[] = {{nullptr, QStringLiteral("2")},
                 {"0,5", QStringLiteral("2")},
                 {"0.6", QStringLiteral("3.1 (Скорость движения воздуха 0.6 м/с не меньше 0.6 м/с: класс не ниже 3.1)")}};
    for (const auto &c : cases) {
        QStringList arguments{"--archive", archive, "archive", "assess", "last", "--category", "IIa"};
        if (c.speed)
            arguments << "--air-speed" << c.speed;
        const auto run = velt::test::cli::runCli(arguments);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(linesOf(run.out).value(QStringLiteral("Класс условий труда")), c.cls);
    }
}

// The readings are at 0, 10, 20 and 30 min. The second is out of scope and weighs 10 min; the
// first and third weigh 10 min each in scope; the last weighs nothing.
void TestAssessment::cliSaysWhereThcDoesNotApplyApart()
{
    // Three readings 10 minutes apart, the middle one under a globe at
    // 104 °C (W 1259 W/m², ТНС 46.4, which would be class 4).
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("archive.sqlite"));
    {
        qint64 run = 0;
        const auto store = velt::test::BeginSessionRun(archive, &run);
        QVERIFY(store);
        const QDateTime utc = QDateTime::fromString(QStringLiteral("2026-07-01T08:00:00Z"), Qt::ISODate);
        const auto label = [&](int minutes) { return utc.addSecs(minutes * 60).toLocalTime().toString("HH:mm:ss"); };
        QVERIFY(velt::test::AppendReading(*store, run, 1, label(0), utc, 450, 280, 320));
        QVERIFY(velt::test::AppendReading(*store, run, 2, label(10), utc.addSecs(600), 450, 300, 1040));
        QVERIFY(velt::test::AppendReading(*store, run, 3, label(20), utc.addSecs(1200), 450, 290, 330));
        QVERIFY(velt::test::AppendReading(*store, run, 4, label(30), utc.addSecs(1800), 450, 290, 330));
        QVERIFY(store->EndRun(run, velt::RunEnding::Stopped));
    }
    const auto run = velt::test::cli::runCli({"--archive", archive, "archive", "assess", "last", "--category", "IIa"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QMap<QString, QString> lines = linesOf(run.out);
    // The count is given with its weighed time: one reading, 10 min.
    QCOMPARE(lines.value(QStringLiteral("Показаний, где ТНС неприменим (W > 1200 Вт/м²)")), QStringLiteral("1 (10 мин)"));
    // The classes share the 20 minutes the index applies to, and the
    // hot reading is in none of them, nor in the maximum.
    double shares = 0;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        if (it.key().startsWith(QStringLiteral("Доля времени в классе ")))
            shares += it.value().section(QLatin1Char(' '), 0, 0).toDouble();
    QVERIFY2(std::abs(shares - 100.0) < 0.2, qPrintable(QString::number(shares)));
    // The hot reading's would-be class 4 gets no share.
    QCOMPARE(lines.value(QStringLiteral("Доля времени в классе 4")), QStringLiteral("0.0 %"));
    // The maximum comes from in-scope readings only, well under the hot reading's 46.4.
    QVERIFY2(lines.value(QStringLiteral("ТНС максимальный, °C")).toDouble() < 30, run.out.constData());
}

void TestAssessment::cliTakesTheInstrumentAndTheRule()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("archive.sqlite"));
    QVERIFY(makeRun(archive));
    const QString instruments = dir.filePath(QStringLiteral("instruments.txt"));
    QFile file(instruments);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // accuracy-rh and accuracy-tg are written without a distribution word and are still accepted.
    file.write("[instrument]\nserial = 1234\nverification = 0123/45\nvalid-until = 2026-03-01\n"
               "accuracy-rh = 2\naccuracy-ta = 0.2 rectangular\naccuracy-tg = 0.5\n");
    file.close();
    const QStringList assess = {"--archive", archive, "archive", "assess", "last", "--category", "IIa", "--instrument",
                                instruments};
    const auto simple = velt::test::cli::runCli(assess);
    QVERIFY2(simple.exitCode == 0, simple.err.constData());
    QMap<QString, QString> lines = linesOf(simple.out);
    QVERIFY2(lines.value(QStringLiteral("Неопределённость ТНС среднего")).contains(QStringLiteral(" ± ")),
             simple.out.constData());
    QVERIFY(lines.value(QStringLiteral("Правило принятия решения")).startsWith(QStringLiteral("простое принятие")));
    // The run was measured in July 2026, after the verification ran out.
    QVERIFY2(simple.err.contains("Поверка прибора истекла 01.03.2026"), simple.err.constData());

    const auto guarded = velt::test::cli::runCli(assess + QStringList{"--decision-rule", "guarded"});
    QVERIFY2(guarded.exitCode == 0, guarded.err.constData());
    QVERIFY(linesOf(guarded.out).value(QStringLiteral("Правило принятия решения")).startsWith(QStringLiteral("защищённое")));
    // An unknown rule word is refused with exit code 2.
    QCOMPARE(velt::test::cli::runCli(assess + QStringList{"--decision-rule", "lenient"}).exitCode, 2);

    // A file that cannot be read is said, and then nothing is invented.
    const auto none = velt::test::cli::runCli({"--archive", archive, "archive", "assess", "last", "--category", "IIa",
                                               "--instrument", dir.filePath(QStringLiteral("missing.txt"))});
    // An unreadable instruments file gives a warning, not a failure, and the uncertainty is then
    // reported as not set.
    QVERIFY2(none.exitCode == 0, none.err.constData());
    QVERIFY2(none.err.contains("Записи о приборах не прочитаны"), none.err.constData());
    QCOMPARE(linesOf(none.out).value(QStringLiteral("Неопределённость ТНС среднего")),
             QStringLiteral("неопределённость не задана"));
}

void TestAssessment::liveRunPastMidnightIsDatedRowByRow()
{
    // A live run from 23:58 to 00:01 by the workstation's clock: its
    // protocol is dated by its first reading and each row carries its date.
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("archive.sqlite"));
    // MakeRunPastMidnight records a run whose readings run from 23:58 to 00:01.
    QVERIFY(velt::test::MakeRunPastMidnight(archive));
    const QString book = dir.filePath(QStringLiteral("protocol.xlsx"));
    const auto run =
        velt::test::cli::runCli({"--archive", archive, "archive", "export", "last", "-o", book, "--category", "IIa"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    velt::test::XlsxSheet table;
    QString error;
    QVERIFY2(table.load(book, &error), qPrintable(error));
    const QStringList labels = {table.text("A3"), table.text("A4"), table.text("A5"), table.text("A6")};
    // Each label carries the time of day and a short date, so the rows after midnight show the
    // next day.
    QCOMPARE(labels, (QStringList{"23:58:00 1.7.26", "23:59:00 1.7.26", "00:00:00 2.7.26", "00:01:00 2.7.26"}));
    velt::test::XlsxSheet summary;
    // The third argument selects sheet 2, which holds the summary.
    QVERIFY2(summary.load(book, &error, 2), qPrintable(error));
    // ValuesBesideLabels maps each label cell to the value next to it.
    const QMap<QString, QString> beside = velt::test::ValuesBesideLabels(summary);
    QCOMPARE(beside.value("Дата измерений"), QStringLiteral("01.07.2026 — 02.07.2026"));
    QCOMPARE(beside.value("Период"), QStringLiteral("01.07.2026 23:58 — 02.07.2026 00:01"));
    QCOMPARE(beside.value("Показаний"), QStringLiteral("4"));

    // A run within one day keeps its times of day as they were.
    velt::test::XlsxSheet plain;
    const QString oneDay = dir.filePath(QStringLiteral("one-day.sqlite"));
    QVERIFY(makeRun(oneDay));
    const QString oneDayBook = dir.filePath(QStringLiteral("one-day.xlsx"));
    const auto again = velt::test::cli::runCli({"--archive", oneDay, "archive", "export", "last", "-o", oneDayBook});
    QVERIFY2(again.exitCode == 0, again.err.constData());
    QVERIFY2(plain.load(oneDayBook, &error), qPrintable(error));
    // A run within one day has plain HH:mm:ss labels, with no date appended.
    QVERIFY2(QTime::fromString(plain.text("A3"), "HH:mm:ss").isValid(), qPrintable(plain.text("A3")));
}

void TestAssessment::labNormsJudgeTheRowAndTheAlarmAlike()
{
    // A lab whose category IIа is permissible from 20.0 to 24.0: a reading
    // of ТНС 25.0 (RH 30.0 %, ta 30.0, tg 39.0) is above its range, class
    // 3.2 by its table, and raises the ТНС alarm at its bound of 24.
    QTemporaryDir dir;
    const QString lab = dir.filePath(QStringLiteral("lab.txt"));
    QFile file(lab);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[thc-classes]\nsource = Лаборатория, редакция 2026\nIIа 20.0 24.0 24.5 25.5 26.5 28.0\n");
    file.close();
    velt::sim::MeterModel model;
    // The simulated meter is given one reading. The test depends only on the ТНС of 25 that the
    // CLI computes from it.
    model.readings = {{300, 300, 390}};
    velt::sim::MeterSimulator meter(model);
    // The simulator opens a pseudo-terminal, and its device path is passed to the CLI as the port.
    QVERIFY2(meter.start(), "the simulated meter's pseudo-terminal");
    const auto run = velt::test::cli::runCli({"--port", QString::fromStdString(meter.devicePath()), "--no-archive",
                                              "monitor", "--count", "1", "--category", "IIа", "--norms", lab});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QStringList lines = QString::fromUtf8(run.out).trimmed().split(QLatin1Char('\n'));
    // The output is a header line and one row.
    QCOMPARE(lines.size(), 2);
    const QStringList cells = lines[1].split(QLatin1Char('\t'));
    // Column 1 is the ТНС, printed as 25.
    QCOMPARE(cells.value(1), QStringLiteral("25"));
    // After the kRecordColumns record columns come the verdict and the class, both judged by the
    // lab file.
    QCOMPARE(cells.mid(velt::kRecordColumns), (QStringList{QStringLiteral("выше допустимого"), QStringLiteral("3.2")}));
    // The alarm quotes the lab's bound of 24, not the installed one, so the row and the alarm use
    // the same norms.
    QVERIFY2(QString::fromUtf8(run.err).contains(QStringLiteral("Тревога: Индекс ТНС 25 °C при пределе 24 °C")),
             run.err.constData());
}

// This runs the tests with a core application and no GUI. The moc include is needed because a
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAssessment)
#include "tst_assessment.moc"
