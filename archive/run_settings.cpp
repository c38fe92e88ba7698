#include "archive/run_settings.h"

#include <QRegularExpression>

namespace velt {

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

}  // namespace velt
