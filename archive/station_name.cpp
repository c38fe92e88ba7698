/*
 * Checks a proposed station name. A blank or whitespace-only name, or any control, format,
 * line-separator or paragraph-separator character, yields a message; an acceptable name yields an
 * empty string.
 */
#include "archive/station_name.h"

namespace velt {

QString StationNameProblem(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("expected a name");
    for (const QChar c : name) {
        // A tab is reported as "found U+0009": its code is written in upper-case hex and padded to
        // four digits.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return QStringLiteral("a station's name holds no control characters (line breaks, tabs, escapes), "
                                  "found U+%1")
                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    return {};
}

}  // namespace velt
