#include "reports/laid_out_texts.h"

#include <QTextLayout>

namespace velt {

LaidOutTexts::LaidOutTexts(const QFont &font, QPaintDevice *device) : font_(font), device_(device) {}

namespace {

LaidOutText layOut(const QString &text, const QFont &font, QPaintDevice *device)
{
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return {layout.glyphRuns(), QSizeF(line.naturalTextWidth(), line.height()), line.horizontalAdvance()};
}

}  // namespace

const LaidOutText &LaidOutTexts::word(const QString &text)
{
    auto found = words_.constFind(text);
    if (found == words_.constEnd())
        found = words_.insert(text, layOut(text, font_, device_));
    return *found;
}

LaidOutText LaidOutTexts::of(const QString &text)
{
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space < 0)
        return word(text);
    const QString secondWord = text.mid(space + 1);
    if (space == 0 || secondWord.isEmpty() || secondWord.contains(QLatin1Char(' ')))
        return layOut(text, font_, device_);
    // Two words, such as a time label's time and date: each laid out before,
    // the first with the space after it (its width leaves the space out).
    // Copies: laying out the second word may move the first in the cache.
    LaidOutText made = word(text.left(space + 1));
    const LaidOutText second = word(secondWord);
    const qreal shift = made.advance;
    for (QGlyphRun run : second.runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF &position : positions)
            position.rx() += shift;
        run.setPositions(positions);
        made.runs << run;
    }
    made.size = QSizeF(shift + second.size.width(), std::max(made.size.height(), second.size.height()));
    made.advance = shift + second.advance;
    return made;
}

}  // namespace velt
