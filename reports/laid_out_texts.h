#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <array>
#include <unordered_map>
#include <vector>

class QPaintDevice;

namespace velt {

// A word's glyphs in one font, placed from the word's top left.
struct FontGlyphs {
    QRawFont font;
    QList<quint32> indexes;
    QList<QPointF> positions;
};

// A word laid out: its glyphs, a run a font (a glyph the font lacks comes
// from another), its size (trailing spaces left out) and its advance, to
// where text after it would start.
struct LaidOutWord {
    std::vector<FontGlyphs> runs;
    QSizeF size;
    qreal advance = 0;
};

// A table cell's text as the words it was laid out in (a time's hour and
// minute, its seconds, a date), each shifted to where it starts in the
// text. The words are the cache's: valid for as long as the LaidOutTexts
// that made them.
struct LaidOutText {
    struct Piece {
        const LaidOutWord *word = nullptr;
        qreal shift = 0;
    };
    std::array<Piece, 3> pieces;
    int count = 0;
    QSizeF size;
    qreal advance = 0;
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

    LaidOutText of(QStringView text);

private:
    const LaidOutWord &word(QStringView text);
    // A word, or a time as its hour and minute and its seconds, after the
    // pieces laid holds already.
    void addWordOrTime(QStringView text, LaidOutText &laid);
    void add(const LaidOutWord &word, LaidOutText &laid);

    struct Hash {
        using is_transparent = void;
        size_t operator()(QStringView text) const { return qHash(text); }
    };
    QFont font_;
    QPaintDevice *device_;
    // A word keeps its place while others are added.
    std::unordered_map<QString, LaidOutWord, Hash, std::equal_to<>> words_;
};

}  // namespace velt
