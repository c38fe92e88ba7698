#pragma once

#include <QString>

namespace velt {

// The form of a Russian word that goes with the count n: one for 1, 21,
// 101 (запись), few for 2–4, 22–24 (записи), many for the rest, 11–14
// among them (записей).
const QString &RussianPlural(qint64 n, const QString &one, const QString &few, const QString &many);

}  // namespace velt
