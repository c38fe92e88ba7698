/*
 * Picks a Russian plural form from the last two digits of the count's absolute value: 11 to 14
 * give many, otherwise the last digit decides.
 */
#include "text/russian_plural.h"

namespace velt {

const QString &RussianPlural(qint64 n, const QString &one, const QString &few, const QString &many)
{
    const qint64 tens = (n < 0 ? -n : n) % 100;
    const qint64 units = tens % 10;
    if (tens >= 11 && tens <= 14)
        return many;
    if (units == 1)
        return one;
    if (units >= 2 && units <= 4)
        return few;
    return many;
}

}  // namespace velt
