#include "reports/gathered_glyphs.h"

#include <QPainter>

#include <algorithm>

namespace velt {

void GatheredGlyphs::Add(const LaidOutText &text, const QPointF &at)
{
    for (int p = 0; p < text.count; ++p) {
        const LaidOutText::Piece &piece = text.pieces[p];
        for (const FontGlyphs &run : piece.word->runs) {
            auto into = std::find_if(fonts_.begin(), fonts_.end(),
                                     [&run](const FontGlyphs &gathered) { return gathered.font == run.font; });
            if (into == fonts_.end())
                into = fonts_.insert(fonts_.end(), FontGlyphs{run.font, {}, {}});
            into->indexes += run.indexes;
            // The word's place in the text first, then the text's on the
            // page: the sums a text laid out whole and then placed has.
            for (const QPointF &position : run.positions)
                into->positions << QPointF(position.x() + piece.shift, position.y()) + at;
        }
    }
}

QList<QGlyphRun> GatheredGlyphs::Runs() const
{
    QList<QGlyphRun> runs;
    for (const FontGlyphs &gathered : fonts_) {
        if (gathered.indexes.isEmpty())
            continue;
        QGlyphRun run;
        run.setRawFont(gathered.font);
        run.setGlyphIndexes(gathered.indexes);
        run.setPositions(gathered.positions);
        runs << run;
    }
    return runs;
}

void GatheredGlyphs::DrawAndClear(QPainter &painter)
{
    for (const QGlyphRun &run : Runs())
        painter.drawGlyphRun(QPointF(0, 0), run);
    // The fonts stay, and the room their glyphs took, for the next page.
    for (FontGlyphs &gathered : fonts_) {
        gathered.indexes.clear();
        gathered.positions.clear();
    }
}

}  // namespace velt
