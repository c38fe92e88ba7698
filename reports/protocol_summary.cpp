#include "reports/protocol_summary.h"

#include "measure/measurement_record.h"
#include "measure/thc_class.h"

#include <limits>

namespace velt {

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
        return IrradianceOutOfScopeText(irradianceLimit);
    return ThcVerdictText(overall());
}

ProtocolSummary SummarizeRows(const QList<ProtocolRow> &rows, WorkCategory category, const Norms &norms)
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
    if (const std::optional<ThcRange> range = PermissibleThc(category, norms)) {
        thc = ThcAssessment{};
        thc->category = category;
        thc->range = *range;
        thc->irradianceLimit = norms.maxIrradiance;
    }
    const QStringList labels = ProtocolLabels(rows);
    summary.firstDay = FirstDay(rows);
    summary.lastDay = LastDay(rows);
    int run = 0;
    QString runFrom;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ProtocolRow &row = rows[i];
        const QString &time = labels[i];
        if (summary.rows == 0)
            summary.firstTime = time;
        summary.lastTime = time;
        ++summary.rows;
        if (row.gap) {
            run = 0;  // a gap breaks a stretch above the range
            continue;
        }
        for (int q = 0; q < kQuantities; ++q) {
            const std::optional<double> value = row.record.shownNumber(q + 1);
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
        const std::optional<ThcJudgement> judgement = JudgeThc(row.record, category, norms);
        if (!judgement->applies) {
            ++thc->outOfScope;
            run = 0;
            continue;
        }
        ++thc->counted;
        const bool above = judgement->verdict == ThcVerdict::Above;
        thc->above += above;
        thc->below += judgement->verdict == ThcVerdict::Below;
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
