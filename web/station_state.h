#pragma once

#include "archive/run_settings.h"
#include "measure/work_category.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace velt {

// How a station looks from the central archive: recording ("на связи"),
// silent ("нет данных 46 с" under a minute, "нет данных N мин" after, once
// its last reading is older than two of its intervals), or its run ended
// ("завершено").
struct StationState {
    enum class Kind { Recording, Silent, Ended };
    Kind kind = Kind::Recording;
    qint64 silentSeconds = 0;
    QString text() const;
};

// lastReading: none while the run has no row yet (then its start counts).
StationState StateOfStation(bool runEnded, const QDateTime &runStarted, const std::optional<QDateTime> &lastReading,
                            int intervalSeconds, const QDateTime &now);

}  // namespace velt
