#include "measure/work_category.h"

#include <array>
#include <cmath>

namespace velt {

namespace {

struct CategoryRow {
    WorkCategory category;
    const char *text;  // UTF-8: Latin I, Cyrillic а and б
};

const std::array<CategoryRow, 5> kCategories = {{
    {WorkCategory::Ia, "Iа"},
    {WorkCategory::Ib, "Iб"},
    {WorkCategory::IIa, "IIа"},
    {WorkCategory::IIb, "IIб"},
    {WorkCategory::III, "III"},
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

}  // namespace velt
