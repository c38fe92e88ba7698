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
// though the label as a whole never does; nor does a live reading's time of
// day, whose hour and minute and whose seconds do. A second word starts
// where the first with its space, or the time's colon, ends, as in a line
// of them laid out whole.
class LaidOutTexts {
public:
    LaidOutTexts(const QFont &font, QPaintDevice *device);

    LaidOutText of(const QString &text);

private:
    // A word from the cache. What it refers to may move when the next
    // word is laid out: a first word is copied before its second is asked.
    const LaidOutText &word(const QString &text);
    // A word, or a time as its hour and minute and its seconds.
    LaidOutText wordOrTime(const QString &text);
    // The second word's glyphs where the first's advance ends.
    static LaidOutText joined(LaidOutText first, const LaidOutText &second);

    QFont font_;
    QPaintDevice *device_;
    QHash<QString, LaidOutText> words_;
};

}  // namespace velt
