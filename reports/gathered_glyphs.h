#pragma once

#include "reports/laid_out_texts.h"

#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>

#include <vector>

class QPainter;

namespace velt {

// A page's texts gathered into one run of glyphs a font: the PDF writer
// spends on each text it is given as much as on its letters. Fonts go out
// in the order they first came.
class GatheredGlyphs {
public:
    // The text with its top left at at.
    void Add(const LaidOutText &text, const QPointF &at);
    QList<QGlyphRun> Runs() const;
    // Every run drawn, and the page's glyphs let go.
    void DrawAndClear(QPainter &painter);

private:
    // A font's glyphs on the page so far, in plain arrays: a page gathers
    // its three thousand glyphs a word of a few at a time, and a list's
    // checks at every append cost the program more than the rest of its
    // gathering.
    struct Gathered {
        QRawFont font;
        std::vector<quint32> indexes;
        std::vector<QPointF> positions;
    };
    Gathered &gatheredFor(const QRawFont &font);

    std::vector<Gathered> fonts_;
    size_t last_ = 0;  // the font the last word came in: most come in it
};

}  // namespace velt
