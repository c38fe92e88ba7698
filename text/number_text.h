#pragma once

#include <QByteArray>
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
// A JSON string, quotes and all, escaped as Qt's JSON writer escapes it:
// the quote, the backslash and the control characters; the rest in UTF-8.
void AppendJsonString(QByteArray &out, QStringView text);

}  // namespace velt
