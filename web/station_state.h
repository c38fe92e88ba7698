#pragma once

#include "measure/work_category.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace velt {

// How a station looks from the central archive: recording ("на связи"),
// silent for minutes ("нет данных N мин", once its last reading is older
// than two of its intervals), or its run ended ("завершено").
struct StationState {
    enum class Kind { Recording, Silent, Ended };
    Kind kind = Kind::Recording;
    int silentMinutes = 0;
    QString text() const;
};

// A run's settings are "key=value" items apart by spaces or "; "
// ("interval=60; category=IIа; ta=0..35"). A key's value, empty when absent.
QString SettingOf(const QString &settings, const QString &key);
// The read interval, seconds.
std::optional<int> IntervalOfSettings(const QString &settings);
// The category of work the run was assessed against; none when not set.
WorkCategory CategoryOfSettings(const QString &settings);

// lastReading: none while the run has no row yet (then its start counts).
StationState StateOfStation(bool runEnded, const QDateTime &runStarted, const std::optional<QDateTime> &lastReading,
                            int intervalSeconds, const QDateTime &now);

}  // namespace velt
