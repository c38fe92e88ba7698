#pragma once

// The floor under a PDF protocol: Qt's PDF writer alone writing the pages
// of its table, every text laid out before the clock starts. The same A4
// pages in points, 55 rows a page under a filled header row, each page's
// texts as one run of glyphs a font, its rules as one set of lines and
// "стр. N из M" at its foot, laid out and gathered by the program's own
// means, but before the clock starts. What a protocol takes above it is
// the program's: its rows made into texts, each text's layout, page one's
// blocks and chart.

#include <QGlyphRun>
#include <QLineF>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace velt {
struct ProtocolRow;
}

namespace velt::bench {

// A protocol's table as the floor writes it: each row's label, dated as
// the protocol dates it, and its cells.
QList<QStringList> PdfTableOf(const QList<ProtocolRow> &rows);

class PdfTableFloor {
public:
    // rows: each row's cells as the protocol's table shows them, the time
    // label first; a gap's has its label alone. Laid out here.
    explicit PdfTableFloor(const QList<QStringList> &rows);

    int pages() const { return static_cast<int>(pages_.size()); }
    // The pages written into path: milliseconds from the writer made to the
    // file closed, or a negative figure when it could not be written.
    double WriteMs(const QString &path) const;

private:
    struct Page {
        QList<QGlyphRun> texts;  // the page's, a run a font
        QVector<QLineF> rules;
    };
    std::vector<Page> pages_;
};

}  // namespace velt::bench
