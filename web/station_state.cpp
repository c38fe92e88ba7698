#include "web/station_state.h"

#include "measure/work_category.h"

#include <QRegularExpression>

#include <algorithm>

namespace velt {

QString StationState::text() const
{
    switch (kind) {
    case Kind::Recording: return QStringLiteral("на связи");
    case Kind::Silent: return QStringLiteral("нет данных %1 мин").arg(silentMinutes);
    case Kind::Ended: return QStringLiteral("завершено");
    }
    return {};
}

QString SettingOf(const QString &settings, const QString &key)
{
    const QRegularExpression pattern(QStringLiteral("(?:^|[\\s;])%1=([^\\s;]*)").arg(QRegularExpression::escape(key)));
    return pattern.match(settings).captured(1);
}

std::optional<int> IntervalOfSettings(const QString &settings)
{
    bool ok = false;
    const int seconds = SettingOf(settings, QStringLiteral("interval")).toInt(&ok);
    return ok && seconds > 0 ? std::optional<int>(seconds) : std::nullopt;
}

WorkCategory CategoryOfSettings(const QString &settings)
{
    return WorkCategoryFromText(SettingOf(settings, QStringLiteral("category"))).value_or(WorkCategory::None);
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
    if (silentSeconds > 2LL * std::max(intervalSeconds, 1)) {
        state.kind = StationState::Kind::Silent;
        state.silentMinutes = static_cast<int>(silentSeconds / 60);
    }
    return state;
}

}  // namespace velt
