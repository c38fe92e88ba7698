#pragma once

#include "reports/protocol_rows.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QStringList>
#include <QTime>

namespace velt::test {

// A protocol's rows as a table's texts give them, for fixtures of any
// figures: the time of day, then the nine values in the table's column
// order, "-" for a dew point not computed; a row whose values are all empty
// is a gap. Each value becomes the reading's quantity as it is, so that the
// row shows exactly these texts. The times fall on day, and on the next day
// once they go back past midnight.
inline QList<ProtocolRow> RowsOfTexts(const QList<QStringList> &texts, const QDate &day = QDate(2026, 7, 1))
{
    QList<ProtocolRow> rows;
    QDate date = day;
    QTime previous;
    for (const QStringList &cells : texts) {
        ProtocolRow row;
        const QTime time = QTime::fromString(cells.value(0), QStringLiteral("HH:mm:ss"));
        if (previous.isValid() && time < previous)
            date = date.addDays(1);
        previous = time;
        row.time = QDateTime(date, time);
        row.record.time = cells.value(0);
        row.gap = true;
        for (int column = 1; column < cells.size(); ++column)
            row.gap = row.gap && cells[column].isEmpty();
        const auto value = [&cells](int column) { return QLocale::c().toFloat(cells.value(column)); };
        DerivedIndices &d = row.record.derived;
        d.THC = value(1);
        d.WBGT = value(2);
        row.record.RH = value(3);
        row.record.ta = value(4);
        row.record.tg = value(5);
        d.tgPrime = row.record.tg;
        d.tw = value(6);
        if (cells.value(7) != QLatin1String("-"))
            d.td = value(7);
        d.tr = value(8);
        d.W = value(9);
        rows << row;
    }
    return rows;
}

}  // namespace velt::test
