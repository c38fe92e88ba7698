#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velt {

// The category of work by the energy it costs, which sets the heat load a
// workplace may have. What each category may have is the norms' (Norms).
enum class WorkCategory { None, Ia, Ib, IIa, IIb, III };

// "Iа", "Iб", "IIа", "IIб", "III"; "не задана" for none.
QString WorkCategoryText(WorkCategory category);
// Every choice in the settings window's order, "не задана" first.
const QStringList &WorkCategoryChoices();
// The text of a category as a person types it: Cyrillic or Latin letters,
// either case ("IIа", "IIa", "iia"). Nothing for anything else.
std::optional<WorkCategory> WorkCategoryFromText(const QString &text);

// A value as a whole number of tenths: a shown 26.4 compares exactly with
// a bound of 26.4.
long long WholeTenths(double value);

}  // namespace velt
