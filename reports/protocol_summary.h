#pragma once

#include "measure/decision_rule.h"
#include "measure/instrument_record.h"
#include "measure/norms.h"
#include "measure/thc_judgement.h"
#include "measure/wbgt_reference.h"
#include "measure/work_category.h"
#include "reports/protocol_rows.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velt {

// What a protocol says about where, when and with what it was measured,
// beside the table.
struct ProtocolDetails {
    QString organisation;
    QString workplace;
    QString operatorName;
    QString meterModel;
    QString meterType;  // the type code as the status bar shows it
    QString port;
    WorkCategory category = WorkCategory::None;
    // The day of a protocol none of whose rows has a time.
    QDate date = QDate::currentDate();
    // ISO 7243 beside the class, when chosen.
    std::optional<WbgtConditions> wbgt;
    // "Скорость движения воздуха, м/с", when stated: the meter does not measure it.
    std::optional<double> airSpeed;
    // What the rows are judged and the shift assessed by: the norms in force
    // where the protocol is made.
    Norms norms = BuiltInNorms();
    // The meter's record (its serial number, verification and accuracy),
    // when the lab keeps one, and the rule the class is decided by.
    std::optional<InstrumentRecord> instrument;
    DecisionRule rule = DecisionRule::Simple;

    // The rule with the record's accuracy.
    Decision decision() const { return {rule, instrument ? instrument->accuracy : InstrumentAccuracy{}}; }
};

// One quantity over the rows, from the values as shown.
struct QuantitySummary {
    QString name;  // the table's header
    int count = 0;
    double minimum = 0, mean = 0, maximum = 0;
};

// The ТНС index against the category's permissible range.
struct ThcAssessment {
    WorkCategory category = WorkCategory::None;
    ThcRange range;
    int counted = 0;
    int above = 0;
    int below = 0;
    // Rows whose irradiance W lies above the norms' limit: the ТНС index
    // does not apply to them, so they are neither above nor below.
    int outOfScope = 0;
    double irradianceLimit = 0;  // W/m²
    // The longest run of consecutive rows above the range; a row without a
    // value breaks it.
    int longestAbove = 0;
    QString longestAboveFrom, longestAboveTo;

    double shareAbove() const { return counted > 0 ? double(above) / counted : 0.0; }
    // Above when any row was above, else below when any was below.
    ThcVerdict overall() const;
    // The verdict's words: "выше допустимого" when any row was above, else
    // "ТНС неприменим: W > 1200 Вт/м²" when any row was out of scope, else
    // the overall verdict's.
    QString verdictText() const;
};

struct ProtocolSummary {
    int rows = 0;
    QString firstTime, lastTime;
    QDate firstDay, lastDay;  // by the rows' times; invalid without them
    QList<QuantitySummary> quantities;  // the nine, in the table's column order
    std::optional<ThcAssessment> thc;   // with a category
    // The shift's assessment by the norms, as "name, value" lines: with a
    // category or WBGT conditions.
    QList<QPair<QString, QString>> assessment;
};


// The rows' figures, each from the values as their table shows them; a gap
// and a dew point not computed have no value. With a category the norms
// name, each reading's ТНС index is judged by them.
ProtocolSummary SummarizeRows(const QList<ProtocolRow> &rows, WorkCategory category, const Norms &norms);

// The same figures made a row at a time, in order, from sums and counts:
// a protocol of any length in the memory of a few rows. The labels of the
// first, last and stretch rows are made at Finish, once it is known whether
// the readings span midnight.
class ProtocolSummaryMaker {
public:
    ProtocolSummaryMaker(WorkCategory category, const Norms &norms);
    void Add(const ProtocolRow &row);
    ProtocolSummary Finish() const;

private:
    WorkCategory category_;
    Norms norms_;
    ProtocolSummary summary_;
    std::vector<double> sums_;
    std::optional<ThcAssessment> thc_;
    LabelDating dating_;
    ProtocolRow first_, last_;
    // The stretch above the range under way, and the longest so far.
    int stretch_ = 0;
    ProtocolRow stretchFrom_, longestFrom_, longestTo_;
};

}  // namespace velt
