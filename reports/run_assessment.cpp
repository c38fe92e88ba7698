/*
 * Turns protocol rows into the shift's assessment and the "name, value" lines that show it.
 * SampleOf reduces a row to its time and the shown ТНС, W, WBGT, ta, RH and tg; a gap keeps only
 * its time. An assessment is made only when a category or WBGT conditions are given.
 * ShiftAccumulator or AssessShift then weighs the samples, and AssessmentLines writes the
 * category's lines first, the WBGT lines after and the norms' files last. ProtocolFigures feeds
 * each row to both the summary maker and the accumulator, so a single pass gives the summary with
 * its assessment; AddAssessment and SummarizeProtocol do the same over a whole list.
 */
#include "reports/run_assessment.h"

#include "measure/indices.h"
#include "measure/stay_time.h"
#include "reports/protocol_summary.h"

#include <QLocale>

#include <cmath>

namespace velt {

namespace {

// The C locale gives a decimal point whatever the user's locale: 27.46 becomes "27.5".
QString tenths(double value) { return QLocale::c().toString(value, 'f', 1); }

QString duration(qint64 seconds)
{
    // A short run's stretch of a few readings is not "0 мин".
    if (seconds > 0 && seconds < 60)
        return QStringLiteral("%1 с").arg(seconds);
    // Rounded to the nearest minute: 89 s gives 1 мин, 3630 s gives 61 minutes, shown as "1 ч 1
    // мин"; 0 s gives "0 мин".
    const qint64 minutes = (seconds + 30) / 60;
    return minutes >= 60 ? QStringLiteral("%1 ч %2 мин").arg(minutes / 60).arg(minutes % 60)
                         : QStringLiteral("%1 мин").arg(minutes);
}

// A share of 0.1234 becomes "12.3 %".
QString percent(double share) { return QLocale::c().toString(share * 100.0, 'f', 1) + QStringLiteral(" %"); }

QString when(const WallClockTime &time) { return time.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")); }

}  // namespace

AssessedSample SampleOf(const ProtocolRow &row)
{
    // A gap has its time and no value at all.
    if (row.gap)
        return {row.time, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const DerivedIndices &derived = row.record.derived;
    return {row.time, ShownNumber(derived.THC), ShownNumber(derived.W), ShownNumber(derived.WBGT),
            ShownNumber(row.record.ta), ShownNumber(row.record.RH), ShownNumber(row.record.tg)};
}

QList<AssessedSample> SamplesOf(const QList<ProtocolRow> &rows)
{
    QList<AssessedSample> samples;
    samples.reserve(rows.size());
    for (const ProtocolRow &row : rows)
        samples.append(SampleOf(row));
    return samples;
}

bool AssessmentAsked(const AssessmentRequest &request)
{
    return request.category != WorkCategory::None || request.wbgt;
}

std::optional<ShiftAssessment> AssessSamples(const QList<AssessedSample> &samples, const AssessmentRequest &request,
                                             const Norms &norms)
{
    // Nothing asked gives no assessment rather than an empty one.
    if (!AssessmentAsked(request))
        return std::nullopt;
    return AssessShift(samples, request.category, norms, std::nullopt, request.decision);
}

QList<QPair<QString, QString>> AssessmentLines(const ShiftAssessment &shift, const AssessmentRequest &request,
                                               const Norms &norms)
{
    QList<QPair<QString, QString>> lines;
    const auto add = [&lines](const QString &name, const QString &value) { lines.append({name, value}); };
    // With no readings the period is a dash.
    add(QStringLiteral("Период"), shift.readings ? when(shift.first) + QStringLiteral(" — ") + when(shift.last)
                                                 : QStringLiteral("—"));
    add(QStringLiteral("Показаний"), QString::number(shift.readings));
    if (request.category != WorkCategory::None) {
        add(QStringLiteral("Категория работ"), WorkCategoryText(request.category));
        add(QStringLiteral("ТНС средний (взвешенный по времени), °C"),
            shift.meanThc ? tenths(*shift.meanThc) : QStringLiteral("—"));
        // The uncertainty line appears only with a mean ТНС, and without an expanded uncertainty
        // it says so in fixed words.
        if (shift.meanThc)
            add(QStringLiteral("Неопределённость ТНС среднего"),
                shift.thcExpanded ? WithUncertaintyText(QStringLiteral("ТНС"), *shift.meanThc, *shift.thcExpanded,
                                                        QStringLiteral("°C"), request.decision.accuracy.coverage)
                                  : kNoUncertaintyText);
        add(QStringLiteral("Правило принятия решения"), DecisionRuleText(shift.rule));
        QString cls = ConditionsClassText(shift.meanClass.cls);
        // At most one note is added to the class, in this order of reasons; the air-speed note
        // needs a stated air speed.
        if (shift.meanClass.reason == ClassReason::IrradianceTooHigh)
            cls += QStringLiteral(" (") + IrradianceOutOfScopeText(norms.maxIrradiance) + QLatin1Char(')');
        else if (shift.meanClass.reason == ClassReason::AirTooFast && request.airSpeed)
            cls += QStringLiteral(" (") + AirSpeedNoteText(norms, *request.airSpeed) + QLatin1Char(')');
        else if (shift.meanClass.reason == ClassReason::BelowRange)
            cls += QStringLiteral(" (ниже диапазона: нагревающего микроклимата нет)");
        add(QStringLiteral("Класс условий труда"), cls);
        if (shift.meanBetween)
            add(QStringLiteral("Класс с учётом неопределённости"), BetweenClassesText(shift.meanBetween));
        add(QStringLiteral("ТНС максимальный, °C"), shift.maxThc ? tenths(*shift.maxThc) : QStringLiteral("—"));
        // Shares are listed in a fixed order with the unclassed share last, so every protocol
        // shows the same lines.
        for (ConditionsClass c : {ConditionsClass::C2, ConditionsClass::C31, ConditionsClass::C32, ConditionsClass::C33,
                                  ConditionsClass::C34, ConditionsClass::C4, ConditionsClass::None})
            add(QStringLiteral("Доля времени в классе %1").arg(ConditionsClassText(c)),
                percent(shift.shareOfTime.value(c)));
        add(QStringLiteral("Дольше всего выше класса 2"), duration(shift.longestAboveClass2Seconds));
        // Warmer air than the category may have for a whole shift.
        if (shift.meanTa)
            if (const std::optional<StayLimit> stay = StayTime(MeanInTenths(*shift.meanTa), request.category, norms))
                add(QStringLiteral("Допустимое время пребывания"), StayLimitText(*stay));
        // Apart from the classes: the readings the index does not apply to.
        if (shift.outOfScopeReadings > 0)
            add(QStringLiteral("Показаний, где ТНС неприменим (W > %1 Вт/м²)").arg(QLocale::c().toString(norms.maxIrradiance, 'g', 6)),
                QStringLiteral("%1 (%2)").arg(shift.outOfScopeReadings).arg(duration(shift.outOfScopeSeconds)));
    }
    // The WBGT lines need both the conditions and a mean WBGT; otherwise they are left out.
    if (request.wbgt && shift.meanWbgt) {
        const WbgtConditions &conditions = *request.wbgt;
        const WbgtAssessment wbgt = AssessWbgt(*shift.meanWbgt, conditions, norms);
        const MetabolicClass metabolic = norms.metabolic.value(conditions.metabolicClass);
        add(QStringLiteral("Энерготраты"), QStringLiteral("класс %1, %2 (%3 Вт)")
                                               .arg(conditions.metabolicClass)
                                               .arg(metabolic.name)
                                               .arg(QLocale::c().toString(metabolic.watts, 'g', 6)));
        add(QStringLiteral("Акклиматизация"), conditions.acclimatised ? QStringLiteral("да") : QStringLiteral("нет"));
        add(QStringLiteral("Одежда"), norms.clothing.value(conditions.clothing).name);
        add(QStringLiteral("WBGT эфф. (средний + поправка на одежду), °C"), tenths(wbgt.effective));
        add(QStringLiteral("WBGT референтный, °C"), tenths(wbgt.reference));
        // The label carries the sign, so the value is written without it: a margin of -1.3 shows
        // as "Превышение, °C" 1.3.
        add(wbgt.exceeded ? QStringLiteral("Превышение, °C") : QStringLiteral("Запас, °C"),
            tenths(std::abs(wbgt.margin)));
        add(QStringLiteral("Оценка WBGT"), WbgtVerdictText(wbgt));
    }
    // Always the last line, even when no category or WBGT lines came before it.
    add(QStringLiteral("Нормы"), norms.files.join(QStringLiteral(" + ")));
    return lines;
}

namespace {

std::optional<AssessmentRequest> requestOf(const ProtocolDetails &details)
{
    AssessmentRequest request;
    request.category = details.category;
    request.wbgt = details.wbgt;
    request.airSpeed = details.airSpeed;
    request.decision = details.decision();
    // Empty when the details ask for neither a category nor WBGT.
    return AssessmentAsked(request) ? std::optional(request) : std::nullopt;
}

}  // namespace

void AddAssessment(ProtocolSummary &summary, const QList<ProtocolRow> &rows, const ProtocolDetails &details)
{
    const std::optional<AssessmentRequest> request = requestOf(details);
    // Without a request the summary is left as it was.
    if (!request)
        return;
    ShiftAccumulator shift(request->category, details.norms, request->airSpeed, request->decision);
    for (const ProtocolRow &row : rows)
        shift.Add(SampleOf(row));
    summary.assessment = AssessmentLines(shift.Finish(), *request, details.norms);
}

ProtocolFigures::ProtocolFigures(const ProtocolDetails &details)
    : norms_(details.norms), summary_(details.category, details.norms)
{
    // Without a request shift_ stays empty and request_ keeps its defaults, which are then never
    // read.
    if (const std::optional<AssessmentRequest> request = requestOf(details)) {
        request_ = *request;
        shift_.emplace(request->category, details.norms, request->airSpeed, request->decision);
    }
}

void ProtocolFigures::Add(const ProtocolRow &row)
{
    // Both makers see each row, in the same order.
    summary_.Add(row);
    if (shift_)
        shift_->Add(SampleOf(row));
}

ProtocolSummary ProtocolFigures::Finish()
{
    ProtocolSummary summary = summary_.Finish();
    // The accumulator is finished only here, after the summary maker, and only when it exists.
    if (shift_)
        summary.assessment = AssessmentLines(shift_->Finish(), request_, norms_);
    return summary;
}

ProtocolSummary SummarizeProtocol(const QList<ProtocolRow> &rows, const ProtocolDetails &details)
{
    ProtocolFigures figures(details);
    for (const ProtocolRow &row : rows)
        figures.Add(row);
    return figures.Finish();
}

}  // namespace velt
