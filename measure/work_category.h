#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velt {

// The category of work by the energy it costs, which sets the heat load a
// workplace may have.
enum class WorkCategory { None, Ia, Ib, IIa, IIb, III };

// The permissible range of the ТНС index for a category, °C.
struct ThcRange {
    double low = 0, high = 0;
};

// From the Russian sanitary rules for workplace microclimate, СанПиН
// 1.2.3685-21 (the ТНС-index table of its microclimate section): Iа
// 22.2–26.4 °C, Iб 21.5–25.8, IIа 20.5–25.1, IIб 19.5–23.9, III 18.0–21.8.
// None for no category.
std::optional<ThcRange> PermissibleThc(WorkCategory category);

// "Iа", "Iб", "IIа", "IIб", "III"; "не задана" for none.
QString WorkCategoryText(WorkCategory category);
// Every choice in the settings window's order, "не задана" first.
const QStringList &WorkCategoryChoices();
// The text of a category as a person types it: Cyrillic or Latin letters,
// either case ("IIа", "IIa", "iia"). Nothing for anything else.
std::optional<WorkCategory> WorkCategoryFromText(const QString &text);

enum class ThcVerdict { Permissible, Above, Below };

// A value as a whole number of tenths: a shown 26.4 compares exactly with
// a bound of 26.4.
long long WholeTenths(double value);

// The verdict on a ТНС index as shown (rounded to tenths): both bounds
// belong to the permissible range.
ThcVerdict VerdictOnThc(double shownThc, const ThcRange &range);
// "допустимо", "выше допустимого", "ниже диапазона"
QString ThcVerdictText(ThcVerdict verdict);

}  // namespace velt
