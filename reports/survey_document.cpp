/*
 * Turns a survey report into a SurveyDocument, a title, a subtitle and sections of label and value
 * lines with an optional table, which writers such as WriteSurveyBook lay out. The first section
 * carries the laboratory, customer, dates, norms, instruments and signatories from the report and
 * its request; each workplace verdict then gets a section with a table of its measurements,
 * followed by its class, deciding point, point count and missing heights. Means are rounded with
 * MeanInTenths before they are printed, and an absent or blank value shows as a dash.
 */
#include "reports/survey_document.h"

#include "measure/stay_time.h"
#include "measure/thc_judgement.h"
#include "text/russian_plural.h"

#include <QLocale>

namespace velt {

namespace {

const char *const kDay = "dd.MM.yyyy";

// One decimal in the C locale, so the decimal point does not depend on the system's settings.
QString tenths(double value) { return QLocale::c().toString(value, 'f', 1); }

// Up to 6 significant digits, so an area of 40 prints as "40", not "40.0".
QString shortNumber(double value) { return QLocale::c().toString(value, 'g', 6); }

QString dayText(const QDate &day) { return day.isValid() ? day.toString(QLatin1String(kDay)) : QStringLiteral("—"); }

// Text that is only whitespace counts as empty; otherwise the text is returned untrimmed.
QString orDash(const QString &text) { return text.trimmed().isEmpty() ? QStringLiteral("—") : text; }

// "25.3 ± 0.3", or the value alone where its U is not known.
DocumentCell meanCell(const std::optional<double> &mean, const std::optional<double> &expanded)
{
    // With no mean, the cell has a dash and no number.
    if (!mean)
        return {QStringLiteral("—"), std::nullopt};
    // The cell's number is the rounded mean, the same value its text shows.
    const double shown = MeanInTenths(*mean);
    if (!expanded)
        return {tenths(shown), shown};
    // The expanded uncertainty is printed as StatedExpanded gives it, in tenths.
    return {QStringLiteral("%1 ± %2").arg(tenths(shown), tenths(StatedExpanded(*expanded))), shown};
}

// The class text, with the between-classes note in parentheses only when BetweenClassesText
// returns one.
QString classWithBetween(const ShiftAssessment &shift)
{
    QString text = ConditionsClassText(ClassOfShift(shift));
    if (const QString between = BetweenClassesText(shift.meanBetween); !between.isEmpty())
        text += QStringLiteral(" (%1)").arg(between);
    return text;
}

// Without a mean air temperature there is nothing to judge; otherwise StayTime is given the
// rounded mean and the category, and no limit reads as "без ограничения".
QString stayText(const SurveyMeasurement &measurement, const Norms &norms)
{
    if (!measurement.shift.meanTa)
        return QStringLiteral("—");
    const std::optional<StayLimit> limit = StayTime(MeanInTenths(*measurement.shift.meanTa), measurement.category, norms);
    return limit ? StayLimitText(*limit) : QStringLiteral("без ограничения");
}

// A point without a number shows as "т. ?"; its height is appended only when known.
QString pointText(const SurveyMeasurement &measurement)
{
    QString text = QStringLiteral("т. %1").arg(measurement.place.point ? QString::number(*measurement.place.point)
                                                                        : QStringLiteral("?"));
    if (measurement.place.height)
        text += QStringLiteral(", ") + HeightText(*measurement.place.height);
    return text;
}

QString heightsText(const QList<double> &heights)
{
    QStringList texts;
    for (double height : heights)
        texts << HeightText(height);
    return texts.join(QStringLiteral(" и "));
}

// Four cases, in this order: no area, so no advice; an area but no advised count; enough points;
// too few. Given 3 measured and 5 advised for 40 m², the last case reads "3 из 5 рекомендуемых для
// 40 м²: недостаточно, не хватает 2" followed by the word's form that RussianPlural chooses.
QString pointsText(const WorkplaceVerdict &verdict)
{
    const QString measured = QString::number(verdict.pointsMeasured);
    if (!verdict.area)
        return QStringLiteral("%1 (площадь помещения не указана: сколько нужно, не оценено)").arg(measured);
    const QString area = QStringLiteral("%1 м²").arg(shortNumber(*verdict.area));
    if (!verdict.pointsAdvised)
        return QStringLiteral("%1 (для %2 нормы не дают числа точек)").arg(measured, area);
    const int advised = *verdict.pointsAdvised;
    if (!verdict.shortOfPoints())
        return QStringLiteral("%1 из %2 рекомендуемых для %3").arg(measured).arg(advised).arg(area);
    const int lacking = advised - verdict.pointsMeasured;
    return QStringLiteral("%1 из %2 рекомендуемых для %3: недостаточно, не хватает %4 %5")
        .arg(measured)
        .arg(advised)
        .arg(area)
        .arg(lacking)
        .arg(RussianPlural(lacking, QStringLiteral("точки"), QStringLiteral("точек"), QStringLiteral("точек")));
}

// No posture means heights were not checked; no missing heights names the posture's heights,
// sitting only when the posture equals kPostureSitting and standing for any other; otherwise each
// point's missing heights, joined by "; ".
QString missingHeightsText(const WorkplaceVerdict &verdict)
{
    if (verdict.posture.isEmpty())
        return QStringLiteral("рабочая поза не указана: высоты не проверены");
    if (verdict.missingHeights.isEmpty())
        return QStringLiteral("нет: все точки измерены на высотах %1").arg(verdict.posture == kPostureSitting
                                                                              ? QStringLiteral("для работы сидя")
                                                                              : QStringLiteral("для работы стоя"));
    QStringList parts;
    for (const MissingHeights &missing : verdict.missingHeights)
        parts << QStringLiteral("т. %1: %2").arg(missing.point).arg(heightsText(missing.heights));
    return parts.join(QStringLiteral("; "));
}

// The lines appear in the protocol in the order they are appended here.
DocumentSection headerSection(const SurveyReport &report)
{
    const SurveyProtocolRequest &request = report.request;
    DocumentSection section;
    DocumentLines &lines = section.lines;
    lines.append({kProtocolNumberLine, report.number});
    lines.append({QStringLiteral("Лаборатория"), orDash(request.lab.name)});
    lines.append({QStringLiteral("Адрес лаборатории"), orDash(request.lab.address)});
    // An accreditation line only when one is given; most other lines show a dash when empty.
    if (!request.lab.accreditation.isEmpty())
        lines.append({QStringLiteral("Аккредитация"), request.lab.accreditation});
    // Without a customer, the surveyed organisation stands in.
    lines.append({QStringLiteral("Заказчик"), orDash(request.customer.isEmpty() ? report.organisation : request.customer)});
    lines.append({QStringLiteral("Обследование"), request.survey});
    lines.append({QStringLiteral("Обследуемая организация"), orDash(report.organisation)});
    lines.append({QStringLiteral("Период года"), orDash(report.period)});
    lines.append({QStringLiteral("Дата обследования"), dayText(report.surveyDate)});
    // A survey measured on one day shows one date; otherwise the first and last, joined by a dash.
    lines.append({QStringLiteral("Даты измерений"), report.firstDay == report.lastDay
                                                        ? dayText(report.firstDay)
                                                        : QStringLiteral("%1 — %2").arg(dayText(report.firstDay),
                                                                                         dayText(report.lastDay))});
    lines.append({QStringLiteral("Дата протокола"), dayText(request.issued.date())});
    // The norms the survey is judged by, in the order it uses them.
    QStringList method;
    // Norm sources in this fixed order, each at most once, with empty ones skipped: two sections
    // citing the same source give a single entry.
    for (const char *section : {"thc-classes", "thc-scope", "stay-hours", "survey-points", "survey-heights"})
        if (const QString source = request.norms.sources.value(QLatin1String(section));
            !source.isEmpty() && !method.contains(source))
            method << source;
    lines.append({QStringLiteral("Метод (нормы)"), method.join(QStringLiteral("; "))});
    // The placeholder line is added only when there is neither a recorded instrument nor an
    // unrecorded model.
    if (report.instruments.isEmpty() && report.unrecordedModels.isEmpty())
        lines.append({QStringLiteral("Средство измерений"), QStringLiteral("запись о приборе не задана")});
    for (const InstrumentRecord &record : report.instruments) {
        lines.append({QStringLiteral("Средство измерений"), InstrumentText(record)});
        lines.append({QStringLiteral("Погрешность прибора"), AccuracyText(record.accuracy)});
    }
    for (const QString &model : report.unrecordedModels)
        lines.append({QStringLiteral("Средство измерений"),
                      QStringLiteral("%1: запись о приборе не задана, %2").arg(model, kNoUncertaintyText)});
    for (const QString &problem : report.verificationProblems)
        lines.append({QStringLiteral("Поверка"), problem});
    lines.append({QStringLiteral("Правило принятия решения"), DecisionRuleText(request.rule)});
    lines.append({QStringLiteral("Измерения провёл"), orDash(request.measuredBy)});
    // Without an approver on the request, the laboratory's approver stands in.
    lines.append({QStringLiteral("Протокол утвердил"),
                  orDash(request.approvedBy.isEmpty() ? request.lab.approver : request.approvedBy)});
    return section;
}

DocumentSection workplaceSection(const WorkplaceVerdict &verdict, const SurveyReport &report)
{
    const Norms &norms = report.request.norms;
    DocumentSection section;
    section.title = QStringLiteral("Рабочее место: %1").arg(orDash(verdict.workplace));
    section.lines.append({QStringLiteral("Категория работ"), verdict.category == WorkCategory::None
                                                                 ? QStringLiteral("не указана")
                                                                 : WorkCategoryText(verdict.category)});
    section.lines.append({QStringLiteral("Площадь помещения"),
                          verdict.area ? QStringLiteral("%1 м²").arg(shortNumber(*verdict.area)) : QStringLiteral("не указана")});
    section.lines.append({QStringLiteral("Рабочая поза"), orDash(verdict.posture)});

    DocumentTable table;
    table.headers = {QStringLiteral("Точка"),   QStringLiteral("Высота"),   QStringLiteral("Начало"),
                     QStringLiteral("Показаний"), QStringLiteral("tв., °C"), QStringLiteral("RH, %"),
                     QStringLiteral("tсф., °C"), QStringLiteral("ТНС, °C"),  QStringLiteral("Класс"),
                     QStringLiteral("Пребывание")};
    // Relative widths of the ten columns, one per header, in the same order.
    table.widths = {0.06, 0.07, 0.11, 0.1, 0.1, 0.1, 0.1, 0.1, 0.13, 0.12};
    for (const SurveyMeasurement &m : verdict.measurements) {
        const ShiftAssessment &shift = m.shift;
        // The point and the reading count carry a number as well as text, so a writer can put them
        // in as numbers; height, start and class are text only.
        table.rows.append({
            {m.place.point ? QString::number(*m.place.point) : QStringLiteral("—"),
             m.place.point ? std::optional<double>(*m.place.point) : std::nullopt},
            {m.place.height ? HeightText(*m.place.height) : QStringLiteral("—"), std::nullopt},
            {m.started.toString(QStringLiteral("dd.MM.yyyy HH:mm")), std::nullopt},
            {QString::number(shift.readings), double(shift.readings)},
            meanCell(shift.meanTa, shift.taExpanded),
            meanCell(shift.meanRh, shift.rhExpanded),
            meanCell(shift.meanTg, shift.tgExpanded),
            meanCell(shift.meanThc, shift.thcExpanded),
            {classWithBetween(shift), std::nullopt},
            {stayText(m, norms), std::nullopt},
        });
    }
    section.table = table;

    DocumentLines &after = section.after;
    // The deciding index refers into verdict.measurements; the workplace class shown is
    // verdict.worst.
    if (verdict.deciding) {
        const SurveyMeasurement &deciding = verdict.measurements[*verdict.deciding];
        after.append({kWorkplaceClassLine, ConditionsClassText(verdict.worst)});
        QString point = pointText(deciding);
        // The index value is given with its uncertainty when one is known, and otherwise alone
        // with kNoUncertaintyText.
        if (deciding.shift.meanThc)
            point += QStringLiteral(", ") + (deciding.shift.thcExpanded
                                                 ? WithUncertaintyText(QStringLiteral("ТНС"), MeanInTenths(*deciding.shift.meanThc),
                                                                       *deciding.shift.thcExpanded, QStringLiteral("°C"),
                                                                       deciding.coverage)
                                                 : QStringLiteral("ТНС = %1 °C, %2")
                                                       .arg(tenths(MeanInTenths(*deciding.shift.meanThc)), kNoUncertaintyText));
        after.append({kDecidingPointLine, point});
    } else {
        after.append({kWorkplaceClassLine, QStringLiteral("— (ни одна точка не отнесена к классу)")});
    }
    after.append({kPointsLine, pointsText(verdict)});
    after.append({kMissingHeightsLine, missingHeightsText(verdict)});
    return section;
}

}  // namespace

// The header section always comes first, then one section per workplace in the report's order.
SurveyDocument SurveyProtocolDocument(const SurveyReport &report)
{
    SurveyDocument document;
    document.title = QStringLiteral("Протокол № %1").arg(report.number);
    document.subtitle = QStringLiteral("измерений параметров микроклимата на рабочих местах");
    document.sections << headerSection(report);
    for (const WorkplaceVerdict &verdict : report.workplaces)
        document.sections << workplaceSection(verdict, report);
    return document;
}

}  // namespace velt
