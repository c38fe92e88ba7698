#pragma once

#include "measure/work_category.h"

#include <QString>

#include <optional>

namespace velt {

// A run's settings are "key=value" items apart by spaces or "; "
// ("interval=60; category=IIа; ta=0..35"). A key's value, empty when absent.
QString SettingOf(const QString &settings, const QString &key);
// The read interval, seconds.
std::optional<int> IntervalOfSettings(const QString &settings);
// The category of work the run was assessed against; none when not set.
WorkCategory CategoryOfSettings(const QString &settings);

}  // namespace velt
