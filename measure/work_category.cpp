#include "measure/work_category.h"

#include <array>
#include <cmath>

namespace velt {

namespace {

struct CategoryRow {
    WorkCategory category;
    const char *text;  // UTF-8: Latin I, Cyrillic а and б
    ThcRange thc;
};

// СанПиН 1.2.3685-21, permissible values of the ТНС index by category of
// work, °C.
const std::array<CategoryRow, 5> kCategories = {{
    {WorkCategory::Ia, "Iа", {22.2, 26.4}},
    {WorkCategory::Ib, "Iб", {21.5, 25.8}},
    {WorkCategory::IIa, "IIа", {20.5, 25.1}},
    {WorkCategory::IIb, "IIб", {19.5, 23.9}},
    {WorkCategory::III, "III", {18.0, 21.8}},
}};

const CategoryRow *rowOf(WorkCategory category)
{
    for (const CategoryRow &row : kCategories)
        if (row.category == category)
            return &row;
    return nullptr;
}

}  // namespace

long long WholeTenths(double value) { return std::llround(value * 10.0); }

std::optional<ThcRange> PermissibleThc(WorkCategory category)
{
    const CategoryRow *row = rowOf(category);
    return row ? std::optional<ThcRange>(row->thc) : std::nullopt;
}

QString WorkCategoryText(WorkCategory category)
{
    const CategoryRow *row = rowOf(category);
    return row ? QString::fromUtf8(row->text) : QStringLiteral("не задана");
}

const QStringList &WorkCategoryChoices()
{
    static const QStringList choices = [] {
        QStringList list{WorkCategoryText(WorkCategory::None)};
        for (const CategoryRow &row : kCategories)
            list << QString::fromUtf8(row.text);
        return list;
    }();
    return choices;
}

std::optional<WorkCategory> WorkCategoryFromText(const QString &text)
{
    // Latin a and b stand for the Cyrillic letters.
    QString typed = text.trimmed().toLower();
    typed.replace(QLatin1Char('a'), QChar(0x0430));
    typed.replace(QLatin1Char('b'), QChar(0x0431));
    for (const CategoryRow &row : kCategories)
        if (QString::fromUtf8(row.text).toLower() == typed)
            return row.category;
    return std::nullopt;
}

ThcVerdict VerdictOnThc(double shownThc, const ThcRange &range)
{
    const long long value = WholeTenths(shownThc);
    if (value > WholeTenths(range.high))
        return ThcVerdict::Above;
    if (value < WholeTenths(range.low))
        return ThcVerdict::Below;
    return ThcVerdict::Permissible;
}

QString ThcVerdictText(ThcVerdict verdict)
{
    switch (verdict) {
    case ThcVerdict::Above:
        return QStringLiteral("выше допустимого");
    case ThcVerdict::Below:
        return QStringLiteral("ниже диапазона");
    case ThcVerdict::Permissible:
        break;
    }
    return QStringLiteral("допустимо");
}

}  // namespace velt
