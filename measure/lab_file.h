#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace velt {

// What the lab's own text files (the norms, the instrument records) are
// read with: sections in brackets, "name = value" lines and rows of
// fields, "#" to the end of a line a comment, numbers with a point. A
// malformed line throws LineError with the reason, which the reader names
// with the file and the line.
struct LineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void FailLine(const QString &reason);

// The line without its comment, trimmed.
QString WithoutComment(QString line);
// A number written with a point; a malformed one fails the line.
double NumberWithPoint(const QString &text);
// The same, and within [low, high] for what it is (what: "граница ТНС, °C");
// one outside fails the line naming the range.
double NumberWithin(const QString &text, double low, double high, const QString &what);
// Input quoted in a message: at most 80 characters of it, then "…", so a
// runaway line is never echoed whole.
QString Excerpt(const QString &text);
// "name = value"; a line without "=" fails.
void KeyValue(const QString &line, QString *key, QString *value);
// The fields of a row, split at blanks and tabs.
QStringList RowFields(const QString &line);
// "name = value" and its line break, written so that it reads back as it
// stands: on one line, and without a "#", which would start a comment ("№"
// is what it stands for in a certificate's or an address's number). Empty
// for an empty value.
QString KeyValueLine(const char *key, const QString &value);

}  // namespace velt
