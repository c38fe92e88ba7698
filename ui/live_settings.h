#pragma once

#include "measure/decision_rule.h"
#include "measure/instrument_record.h"
#include "measure/wbgt_reference.h"
#include "measure/work_category.h"
#include "publish/station_publisher.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace velt {

// The measured quantities that have alarm limits, in the settings window's
// order.
enum class AlarmQuantity { AirTemperature, Humidity, GlobeTemperature };

// Each limited quantity and the key it goes by in a run's settings and in
// the alarms published: "ta", "rh", "tg".
struct LimitedQuantity {
    AlarmQuantity quantity;
    const char *key;
};
inline constexpr std::array<LimitedQuantity, 3> kLimitedQuantities = {{
    {AlarmQuantity::AirTemperature, "ta"},
    {AlarmQuantity::Humidity, "rh"},
    {AlarmQuantity::GlobeTemperature, "tg"},
}};

// A quantity's alarm limits as typed: checked or not, and the two bounds'
// texts, which need not be numbers.
struct LimitSetting {
    bool on = false;
    QString minimum = QStringLiteral("0.0");
    QString maximum = QStringLiteral("0.0");
    bool operator==(const LimitSetting &) const = default;
};

// Everything the settings window sets, as one value: it hands a new one to
// whoever listens whenever a control changes, and nothing else reads its
// controls.
struct LiveSettings {
    int intervalSeconds = 3;
    std::array<LimitSetting, 3> limits{};  // by AlarmQuantity
    bool beep = false;
    // The width of the live charts' sliding window, in X units.
    std::int32_t chartWindow = 100;
    // The logger chart's vertical axis.
    int loggerChartMinimum = 0, loggerChartMaximum = 100;
    // A scheduled measurement and its times of day, "HH:MM" as typed.
    bool scheduled = false;
    QString scheduleStart, scheduleEnd;
    WorkCategory category = WorkCategory::None;
    std::optional<WbgtConditions> wbgt;  // ISO 7243 beside the class
    // How a class is stated beside its uncertainty, and the lab's records
    // of its meters (the identified model's gives the accuracy).
    DecisionRule rule = DecisionRule::Simple;
    QList<InstrumentRecord> instruments;
    // Where the readings go beside the window; nothing, with the reason,
    // while a field is malformed.
    std::optional<PublishingOptions> publishing = PublishingOptions{};
    QString publishingProblem;

    const LimitSetting &limit(AlarmQuantity quantity) const { return limits[static_cast<std::size_t>(quantity)]; }
};

}  // namespace velt
