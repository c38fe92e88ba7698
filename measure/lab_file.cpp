/*
 * Line-level helpers for the lab's text files. Every check that finds a malformed line throws
 * LineError through FailLine, so a reader catches it once and adds the file and line. Numbers are
 * parsed in the C locale whatever the user's locale is, and quoted input is cut short by Excerpt.
 */
#include "measure/lab_file.h"

#include <QLocale>

#include <cmath>

namespace velt {

void FailLine(const QString &reason) { throw LineError(reason.toStdString()); }

QString WithoutComment(QString line)
{
    // The first "#" starts the comment even inside a value, which is why KeyValueLine never writes
    // one.
    const qsizetype hash = line.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        line.truncate(hash);
    return line.trimmed();
}

QString Excerpt(const QString &text)
{
    constexpr qsizetype kLongest = 80;
    return text.size() <= kLongest ? text : text.left(kLongest) + QStringLiteral("…");
}

double NumberWithPoint(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    // A text that parses to infinity or NaN is refused too, so the range checks that follow always
    // compare finite numbers.
    if (!ok || !std::isfinite(value))
        FailLine(QStringLiteral("«%1» — не число (дробная часть пишется через точку)").arg(Excerpt(text)));
    return value;
}

double NumberWithin(const QString &text, double low, double high, const QString &what)
{
    const double value = NumberWithPoint(text);
    if (value < low || value > high)
        FailLine(QStringLiteral("%1 «%2» вне пределов от %3 до %4")
                     .arg(what, Excerpt(text), QLocale::c().toString(low), QLocale::c().toString(high)));
    return value;
}

void KeyValue(const QString &line, QString *key, QString *value)
{
    // The split is at the first "=", so a value may itself contain "=".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        FailLine(QStringLiteral("ожидается «имя = значение»"));
    *key = line.left(eq).trimmed();
    *value = line.mid(eq + 1).trimmed();
}

QStringList RowFields(const QString &line)
{
    // Tabs become blanks first, and SkipEmptyParts drops runs of blanks: "a \t b" gives two
    // fields.
    return QString(line).replace(QLatin1Char('\t'), QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString KeyValueLine(const char *key, const QString &value)
{
    // Newlines become spaces and "#" becomes "№", so reading the line back yields the same value
    // on one line.
    const QString flat =
        QString(value).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('#'), QStringLiteral("№")).trimmed();
    return flat.isEmpty() ? QString() : QStringLiteral("%1 = %2\n").arg(QLatin1String(key), flat);
}

}  // namespace velt
