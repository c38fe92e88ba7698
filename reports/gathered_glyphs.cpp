#include "reports/gathered_glyphs.h"

#include <QPainter>

#include <algorithm>

namespace velt {

GatheredGlyphs::Gathered &GatheredGlyphs::gatheredFor(const QRawFont &font)
{
    if (last_ < fonts_.size() && fonts_[last_].font == font)
        return fonts_[last_];
    auto found = std::find_if(fonts_.begin(), fonts_.end(),
                              [&font](const Gathered &gathered) { return gathered.font == font; });
    if (found == fonts_.end())
        found = fonts_.insert(fonts_.end(), Gathered{font, {}, {}});
    last_ = static_cast<size_t>(found - fonts_.begin());
    return *found;
}

void GatheredGlyphs::Add(const LaidOutText &text, const QPointF &at)
{
    for (int p = 0; p < text.count; ++p) {
        const LaidOutText::Piece &piece = text.pieces[p];
        for (const FontGlyphs &run : piece.word->runs) {
            Gathered &into = gatheredFor(run.font);
            into.indexes.insert(into.indexes.end(), run.indexes.cbegin(), run.indexes.cend());
            // The word's place in the text first, then the text's on the
            // page: the sums a text laid out whole and then placed has.
            for (const QPointF &position : run.positions)
                into.positions.push_back(QPointF(position.x() + piece.shift, position.y()) + at);
        }
    }
}

namespace {

// A list of the array's items, copied at once.
template <class T>
QList<T> listOf(const std::vector<T> &items)
{
    QList<T> list(static_cast<qsizetype>(items.size()));
    std::copy(items.cbegin(), items.cend(), list.begin());
    return list;
}

}  // namespace

QList<QGlyphRun> GatheredGlyphs::Runs() const
{
    QList<QGlyphRun> runs;
    for (const Gathered &gathered : fonts_) {
        if (gathered.indexes.empty())
            continue;
        QGlyphRun run;
        run.setRawFont(gathered.font);
        run.setGlyphIndexes(listOf(gathered.indexes));
        run.setPositions(listOf(gathered.positions));
        runs << run;
    }
    return runs;
}

void GatheredGlyphs::DrawAndClear(QPainter &painter)
{
    for (const QGlyphRun &run : Runs())
        painter.drawGlyphRun(QPointF(0, 0), run);
    // The fonts stay, and the room their glyphs took, for the next page.
    for (Gathered &gathered : fonts_) {
        gathered.indexes.clear();
        gathered.positions.clear();
    }
}

}  // namespace velt
