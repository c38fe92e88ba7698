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
        return wordOrTime(text);
    const QString secondWord = text.mid(space + 1);
    if (space == 0 || secondWord.isEmpty() || secondWord.contains(QLatin1Char(' ')))
        return layOut(text, font_, device_);
    // Two words, such as a time label's time and date: the first with the
    // space after it (its width leaves the space out).
    const LaidOutText first = wordOrTime(text.left(space + 1));
    return joined(first, word(secondWord));
}

LaidOutText LaidOutTexts::wordOrTime(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == text.size() - 1)
        return word(text);
    // A time's seconds apart from its hour and minute.
    const LaidOutText first = word(text.left(colon + 1));
    return joined(first, word(text.mid(colon + 1)));
}

LaidOutText LaidOutTexts::joined(LaidOutText first, const LaidOutText &second)
{
    const qreal shift = first.advance;
    for (QGlyphRun run : second.runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF &position : positions)
            position.rx() += shift;
        run.setPositions(positions);
        first.runs << run;
    }
    first.size = QSizeF(shift + second.size.width(), std::max(first.size.height(), second.size.height()));
    first.advance = shift + second.advance;
    return first;
}

}  // namespace velt
