#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QSizeF>
#include <QString>

class QPaintDevice;

namespace velt {

// A table cell's text as glyphs, placed from the text's top left.
struct LaidOutText {
    QList<QGlyphRun> runs;
    QSizeF size;     // of the glyphs, trailing spaces left out
    qreal advance = 0;  // to where text after this one would start
};

// The texts of a long table laid out in one font on one device, each word
// once: values repeat from row to row, and a time label's date and time do,
// though the label as a whole never does. A second word starts where the
// first with its space ends, as in a line of them laid out whole.
class LaidOutTexts {
public:
    LaidOutTexts(const QFont &font, QPaintDevice *device);

    LaidOutText of(const QString &text);

private:
    const LaidOutText &word(const QString &text);

    QFont font_;
    QPaintDevice *device_;
    QHash<QString, LaidOutText> words_;
};

}  // namespace velt
