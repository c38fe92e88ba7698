/*
 * Turns protocol rows into the figures beside the table: for each quantity its count, minimum,
 * mean and maximum from the shown values; the first and last day and time label; and, when the
 * category has a permissible ТНС range under the norms, how many readings were above, below or out
 * of the index's scope, with the longest consecutive stretch above. ProtocolSummaryMaker takes the
 * rows in order through Add, keeping only sums, extremes and a few rows. Finish makes the labels
 * once LabelDating has seen every row. SummarizeRows feeds a whole list through one maker.
 */
#include "reports/protocol_summary.h"

#include "measure/measurement_record.h"
#include "measure/thc_class.h"

#include <limits>

namespace velt {

ThcVerdict ThcAssessment::overall() const
{
    // Any row above outweighs any number below: above 1, below 50 gives Above.
    if (above > 0)
        return ThcVerdict::Above;
    if (below > 0)
        return ThcVerdict::Below;
    return ThcVerdict::Permissible;
}

QString ThcAssessment::verdictText() const
{
    // The out-of-scope words stand only when nothing was above, even if some rows were below:
    // above 0, below 2, outOfScope 3 gives the irradiance text.
    if (above == 0 && outOfScope > 0)
        return IrradianceOutOfScopeText(irradianceLimit);
    return ThcVerdictText(overall());
}

ProtocolSummary SummarizeRows(const QList<ProtocolRow> &rows, WorkCategory category, const Norms &norms)
{
    ProtocolSummaryMaker maker(category, norms);
    for (const ProtocolRow &row : rows)
        maker.Add(row);
    return maker.Finish();
}

namespace {
// The record's columns less its time column: quantity q is read from record column q + 1.
constexpr int kQuantities = kRecordColumns - 1;
}  // namespace

ProtocolSummaryMaker::ProtocolSummaryMaker(WorkCategory category, const Norms &norms)
    : category_(category), norms_(norms), sums_(kQuantities, 0.0)
{
    for (int q = 0; q < kQuantities; ++q) {
        QuantitySummary quantity;
        quantity.name = kRecordHeaders[q + 1];
        // Infinities let the first value replace both extremes; Finish sets them to 0 if no value
        // ever came.
        quantity.minimum = std::numeric_limits<double>::infinity();
        quantity.maximum = -std::numeric_limits<double>::infinity();
        summary_.quantities << quantity;
    }
    // Only a category with a range is judged; otherwise thc_ stays empty and Add stops after the
    // quantities.
    if (const std::optional<ThcRange> range = PermissibleThc(category, norms)) {
        thc_ = ThcAssessment{};
        thc_->category = category;
        thc_->range = *range;
        thc_->irradianceLimit = norms.maxIrradiance;
    }
}

void ProtocolSummaryMaker::Add(const ProtocolRow &row)
{
    dating_.Add(row);
    if (summary_.rows == 0)
        first_ = row;
    last_ = row;
    ++summary_.rows;
    if (row.time.isValid()) {
        if (!summary_.firstDay.isValid())
            summary_.firstDay = row.time.date();
        summary_.lastDay = row.time.date();
    }
    // A gap still counts as a row and sets the days, but adds no value and no judgement.
    if (row.gap) {
        stretch_ = 0;  // a gap breaks a stretch above the range
        return;
    }
    for (int q = 0; q < kQuantities; ++q) {
        const std::optional<double> value = row.record.shownNumber(q + 1);
        if (!value)
            continue;
        QuantitySummary &quantity = summary_.quantities[q];
        ++quantity.count;
        sums_[q] += *value;
        quantity.minimum = std::min(quantity.minimum, *value);
        quantity.maximum = std::max(quantity.maximum, *value);
    }
    if (!thc_)
        return;
    const std::optional<ThcJudgement> judgement = JudgeThc(row.record, category_, norms_);
    // An out-of-scope reading is not counted and, like a gap, ends a stretch above.
    if (!judgement->applies) {
        ++thc_->outOfScope;
        stretch_ = 0;
        return;
    }
    ++thc_->counted;
    const bool above = judgement->verdict == ThcVerdict::Above;
    thc_->above += above;
    thc_->below += judgement->verdict == ThcVerdict::Below;
    if (!above) {
        stretch_ = 0;
        return;
    }
    // The row opening a stretch is kept. Above, above, below, above: the longest is 2, from the
    // first row to the second; the last row starts a new stretch of 1.
    if (stretch_++ == 0)
        stretchFrom_ = row;
    // Strictly longer only, so of equal stretches the earliest is kept.
    if (stretch_ > thc_->longestAbove) {
        thc_->longestAbove = stretch_;
        longestFrom_ = stretchFrom_;
        longestTo_ = row;
    }
}

ProtocolSummary ProtocolSummaryMaker::Finish() const
{
    // Works on a copy, so the maker is left as it was.
    ProtocolSummary summary = summary_;
    const bool dated = dating_.dated();
    if (summary.rows > 0) {
        summary.firstTime = ProtocolLabel(first_, dated);
        summary.lastTime = ProtocolLabel(last_, dated);
    }
    for (int q = 0; q < kQuantities; ++q) {
        QuantitySummary &quantity = summary.quantities[q];
        // Without values the mean stays 0 and the extremes become 0.
        if (quantity.count == 0)
            quantity.minimum = quantity.maximum = 0;
        else
            quantity.mean = sums_[q] / quantity.count;
    }
    summary.thc = thc_;
    if (thc_ && thc_->longestAbove > 0) {
        summary.thc->longestAboveFrom = ProtocolLabel(longestFrom_, dated);
        summary.thc->longestAboveTo = ProtocolLabel(longestTo_, dated);
    }
    return summary;
}

}  // namespace velt
