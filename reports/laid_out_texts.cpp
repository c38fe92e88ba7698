#include "reports/laid_out_texts.h"

#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>

namespace velt {

LaidOutTexts::LaidOutTexts(const QFont &font, QPaintDevice *device) : font_(font), device_(device) {}

namespace {

LaidOutWord layOut(const QString &text, const QFont &font, QPaintDevice *device)
{
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    LaidOutWord word{{}, QSizeF(line.naturalTextWidth(), line.height()), line.horizontalAdvance()};
    for (const QGlyphRun &run : layout.glyphRuns())
        word.runs.push_back({run.rawFont(), run.glyphIndexes(), run.positions()});
    return word;
}

}  // namespace

const LaidOutWord &LaidOutTexts::word(QStringView text)
{
    auto found = words_.find(text);
    if (found == words_.end()) {
        const QString key = text.toString();
        found = words_.emplace(key, layOut(key, font_, device_)).first;
    }
    return found->second;
}

LaidOutText LaidOutTexts::of(QStringView text)
{
    LaidOutText laid;
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space < 0) {
        addWordOrTime(text, laid);
        return laid;
    }
    const QStringView secondWord = text.mid(space + 1);
    if (space == 0 || secondWord.isEmpty() || secondWord.contains(QLatin1Char(' '))) {
        add(word(text), laid);
        return laid;
    }
    // Two words, such as a time label's time and date: the first with the
    // space after it (its width leaves the space out).
    addWordOrTime(text.left(space + 1), laid);
    add(word(secondWord), laid);
    return laid;
}

void LaidOutTexts::addWordOrTime(QStringView text, LaidOutText &laid)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == text.size() - 1) {
        add(word(text), laid);
        return;
    }
    // A time's seconds apart from its hour and minute.
    add(word(text.left(colon + 1)), laid);
    add(word(text.mid(colon + 1)), laid);
}

void LaidOutTexts::add(const LaidOutWord &word, LaidOutText &laid)
{
    if (laid.count == 0) {
        laid.pieces[0] = {&word, 0};
        laid.size = word.size;
        laid.advance = word.advance;
        laid.count = 1;
        return;
    }
    // Where the text so far would be followed.
    const qreal shift = laid.advance;
    laid.pieces[laid.count++] = {&word, shift};
    laid.size = QSizeF(shift + word.size.width(), std::max(laid.size.height(), word.size.height()));
    laid.advance = shift + word.advance;
}

}  // namespace velt
