#include "archive/run_settings.h"

#include <QStringView>

namespace velt {

QString SettingOf(const QString &settings, const QString &key)
{
    // A plain scan of the items, no regular expression: the fleet's
    // overview asks this for every station and key on every refresh.
    const auto separator = [](QChar c) { return c.isSpace() || c == QLatin1Char(';'); };
    const QStringView text(settings);
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && separator(text[at]))
            ++at;
        const qsizetype start = at;
        while (at < text.size() && !separator(text[at]))
            ++at;
        const QStringView item = text.mid(start, at - start);
        if (item.size() > key.size() && item.startsWith(key) && item[key.size()] == QLatin1Char('='))
            return item.mid(key.size() + 1).toString();
    }
    return {};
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
