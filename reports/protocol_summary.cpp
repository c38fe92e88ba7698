#include "reports/protocol_summary.h"

#include "measure/measurement_record.h"
#include "measure/thc_class.h"

#include <limits>

namespace velt {

std::optional<double> ShownValue(const QString &cell, const QLocale &locale)
{
    const QString text = cell.trimmed();
    if (text.isEmpty() || text == kNoValueText)
        return std::nullopt;
    // A table's own values, read without the locale; other texts by it.
    if (const std::optional<double> tenths = ReadTenths(text, QLatin1Char('.')))
        return tenths;
    // The locale's separator, asked of the locale only when it changes.
    thread_local QLocale pointOf = QLocale::c();
    thread_local QChar point = QLatin1Char('.');
    if (!(locale == pointOf)) {
        pointOf = locale;
        point = locale.decimalPoint().front();
    }
    if (const std::optional<double> tenths = ReadTenths(text, point))
        return tenths;
    bool ok = false;
    double value = locale.toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

ThcVerdict ThcAssessment::overall() const
{
    if (above > 0)
        return ThcVerdict::Above;
    if (below > 0)
        return ThcVerdict::Below;
    return ThcVerdict::Permissible;
}

QString ThcAssessment::verdictText() const
{
    if (above == 0 && outOfScope > 0)
        return IrradianceOutOfScopeText(BuiltInNorms());
    return ThcVerdictText(overall());
}

QList<QStringList> DataRows(const QList<QStringList> &tableRows)
{
    QList<QStringList> rows;
    rows.reserve(tableRows.size());
    for (int i = 1; i < tableRows.size(); ++i)
        if (!tableRows[i].value(0).trimmed().isEmpty())
            rows << tableRows[i];
    return rows;
}

ProtocolSummary SummarizeRows(const QList<QStringList> &rows, WorkCategory category, const QLocale &locale)
{
    ProtocolSummary summary;
    constexpr int kQuantities = kRecordColumns - 1;
    std::vector<double> sums(kQuantities, 0.0);
    for (int q = 0; q < kQuantities; ++q) {
        QuantitySummary quantity;
        quantity.name = kRecordHeaders[q + 1];
        quantity.minimum = std::numeric_limits<double>::infinity();
        quantity.maximum = -std::numeric_limits<double>::infinity();
        summary.quantities << quantity;
    }
    std::optional<ThcAssessment> thc;
    if (const std::optional<ThcRange> range = PermissibleThc(category)) {
        thc = ThcAssessment{};
        thc->category = category;
        thc->range = *range;
    }
    const double maxIrradiance = BuiltInNorms().maxIrradiance;
    int run = 0;
    QString runFrom;
    for (const QStringList &row : rows) {
        const QString time = row.value(0);
        if (time.trimmed().isEmpty())
            continue;
        if (summary.rows == 0)
            summary.firstTime = time;
        summary.lastTime = time;
        ++summary.rows;
        for (int q = 0; q < kQuantities; ++q) {
            const std::optional<double> value = ShownValue(row.value(q + 1), locale);
            if (!value)
                continue;
            QuantitySummary &quantity = summary.quantities[q];
            ++quantity.count;
            sums[q] += *value;
            quantity.minimum = std::min(quantity.minimum, *value);
            quantity.maximum = std::max(quantity.maximum, *value);
        }
        if (!thc)
            continue;
        const std::optional<double> index = ShownValue(row.value(1), locale);
        const std::optional<double> irradiance = ShownValue(row.value(kIrradianceColumn), locale);
        if (index && irradiance && WholeTenths(*irradiance) > WholeTenths(maxIrradiance)) {
            ++thc->outOfScope;
            run = 0;
            continue;
        }
        const bool above = index && VerdictOnThc(*index, thc->range) == ThcVerdict::Above;
        if (index) {
            ++thc->counted;
            thc->above += above;
            thc->below += VerdictOnThc(*index, thc->range) == ThcVerdict::Below;
        }
        if (!above) {
            run = 0;
            continue;
        }
        if (run++ == 0)
            runFrom = time;
        if (run > thc->longestAbove) {
            thc->longestAbove = run;
            thc->longestAboveFrom = runFrom;
            thc->longestAboveTo = time;
        }
    }
    for (int q = 0; q < kQuantities; ++q) {
        QuantitySummary &quantity = summary.quantities[q];
        if (quantity.count == 0)
            quantity.minimum = quantity.maximum = 0;
        else
            quantity.mean = sums[q] / quantity.count;
    }
    summary.thc = thc;
    return summary;
}

}  // namespace velt
