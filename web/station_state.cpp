/*
 * Classifies a station by its run's end flag and the age of its last reading, and renders that
 * state as short Russian text.
 */
#include "web/station_state.h"

#include <algorithm>

namespace velt {

QString StationState::text() const
{
    switch (kind) {
    case Kind::Recording: return QStringLiteral("на связи");
    case Kind::Silent:
        // Seconds below a minute, whole minutes after, rounded down: 150 s reads as 2 min.
        return silentSeconds < 60 ? QStringLiteral("нет данных %1 с").arg(silentSeconds)
                                  : QStringLiteral("нет данных %1 мин").arg(silentSeconds / 60);
    case Kind::Ended: return QStringLiteral("завершено");
    }
    return {};
}

StationState StateOfStation(bool runEnded, const QDateTime &runStarted, const std::optional<QDateTime> &lastReading,
                            int intervalSeconds, const QDateTime &now)
{
    StationState state;
    if (runEnded) {
        state.kind = StationState::Kind::Ended;
        return state;
    }
    const QDateTime last = lastReading.value_or(runStarted);
    const qint64 silentSeconds = last.secsTo(now);
    // Silent only past two intervals, an interval under 1 s counting as 1: with 10 s, 21 s of
    // silence is silent and 20 s is not.
    if (silentSeconds > 2LL * std::max(intervalSeconds, 1)) {
        state.kind = StationState::Kind::Silent;
        state.silentSeconds = silentSeconds;
    }
    return state;
}

}  // namespace velt
