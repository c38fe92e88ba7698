#pragma once

#include "reports/laid_out_texts.h"

#include <QGlyphRun>
#include <QList>
#include <QPointF>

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
    std::vector<FontGlyphs> fonts_;
};

}  // namespace velt
