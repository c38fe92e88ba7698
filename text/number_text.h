#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <QStringView>

namespace velt {

// Numbers and texts written into a byte buffer as they are made, for the
// bulk outputs that write them by the hundred thousand (COPY lines, JSON
// pages of rows), where a QString or a QVariant a value costs more than
// the rest.

// The shortest text that reads back as the same double, as Qt's
// QByteArray::number(value, 'g', QLocale::FloatingPointShortest) writes
// it. The program's values are tenths: written from the whole number of
// tenths ("17.5", "17", "-0.3").
void AppendShortestNumber(QByteArray &out, double value);
void AppendInteger(QByteArray &out, long long value);
// An instant in ISO 8601 with its offset from UTC (seconds east), as Qt's
// QDateTime::toString(Qt::ISODate) writes it: "2026-12-13T09:15:03+03:00",
// "…Z" at UTC.
void AppendTimeWithOffset(QByteArray &out, qint64 utcMSecs, int offset);
// A JSON string, quotes and all, escaped as Qt's JSON writer escapes it:
// the quote, the backslash, the control characters and a surrogate without
// its other half; the rest in UTF-8.
void AppendJsonString(QByteArray &out, QStringView text);

}  // namespace velt
