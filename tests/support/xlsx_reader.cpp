/*
 * Reads an .xlsx workbook through minizip for test assertions. XlsxPart returns the raw bytes of
 * any single part of the archive. XlsxSheet::load reads a worksheet, the shared strings and the
 * styles, then fills cells_ keyed by cell reference, styles_ in cellXfs order, and the per-column
 * widths and styles. cell, look, columnWidth and lastRow only query what load stored, so they must
 * be called after it. ValuesBesideLabels turns a two-column layout into a label-to-value map.
 */
#include "tests/support/xlsx_reader.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVector>
#include <QXmlStreamReader>

#include <unzip.h>

namespace velt::test {

namespace {

bool readEntry(unzFile zip, const char *name, QByteArray &out)
{
    // Both the lookup and the opening of the entry must succeed before any bytes are read.
    if (unzLocateFile(zip, name, 0) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    out.clear();
    char buffer[65536];
    int n;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    unzCloseCurrentFile(zip);
    // unzReadCurrentFile returns 0 at the end of the entry and a negative value on an error, so a
    // read that breaks off gives false while out keeps the part already read.
    return n == 0;
}

// Letters count in base 26 starting from 1. "A" is 1, "Z" is 26, and "AB12" gives 1*26+2 = 28
// because the loop stops at the first digit. This holds for upper-case letters only.
int columnOf(const QString &ref)
{
    int column = 0;
    for (QChar c : ref) {
        if (!c.isLetter())
            break;
        column = column * 26 + (c.unicode() - 'A' + 1);
    }
    return column;
}

}  // namespace

// Returns an empty array when the file is not a zip or has no such part.
QByteArray XlsxPart(const QString &path, const QString &part)
{
    QByteArray content;
    unzFile zip = unzOpen(path.toLocal8Bit().constData());
    if (!zip)
        return content;
    readEntry(zip, part.toUtf8().constData(), content);
    unzClose(zip);
    return content;
}

bool XlsxSheet::load(const QString &path, QString *error, int sheet)
{
    unzFile zip = unzOpen(path.toLocal8Bit().constData());
    if (!zip) {
        if (error)
            *error = "not a zip file";
        return false;
    }
    QByteArray sheetXml, stringsXml, stylesXml;
    // Only the worksheet decides success. A workbook without shared strings or styles just leaves
    // those lists empty.
    const bool ok = readEntry(zip, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet).toUtf8().constData(), sheetXml);
    readEntry(zip, "xl/sharedStrings.xml", stringsXml);
    readEntry(zip, "xl/styles.xml", stylesXml);
    unzClose(zip);
    if (!ok) {
        if (error)
            *error = QStringLiteral("no worksheet %1").arg(sheet);
        return false;
    }

    QStringList strings;
    // Each si starts a new string, and every t inside it is appended, so the runs of a rich-text
    // string join into one entry.
    for (QXmlStreamReader x(stringsXml); !x.atEnd();) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("si"))
            strings << QString();
        else if (x.isStartElement() && x.name() == QLatin1String("t"))
            strings.last() += x.readElementText();
    }

    // Fills and borders are kept in file order, because an xf refers to them by their position. A
    // fill without an fgColor keeps an empty colour.
    QVector<QString> fills;
    QVector<bool> borders;
    QXmlStreamReader s(stylesXml);
    // cellStyleXfs and cellStyles also contain xf elements. Resetting the section to None keeps
    // those out of styles_.
    enum { None, Fills, Borders, CellXfs } section = None;
    while (!s.atEnd()) {
        s.readNext();
        if (s.isStartElement()) {
            const auto name = s.name();
            if (name == QLatin1String("fills"))
                section = Fills;
            else if (name == QLatin1String("borders"))
                section = Borders;
            else if (name == QLatin1String("cellXfs"))
                section = CellXfs;
            else if (name == QLatin1String("cellStyleXfs") || name == QLatin1String("cellStyles"))
                section = None;
            else if (section == Fills && name == QLatin1String("fill"))
                fills << QString();
            else if (section == Fills && name == QLatin1String("fgColor"))
                fills.last() = s.attributes().value("rgb").toString();
            else if (section == Borders && name == QLatin1String("border"))
                borders << true;
            else if (section == Borders
                     && (name == QLatin1String("left") || name == QLatin1String("right")
                         || name == QLatin1String("top") || name == QLatin1String("bottom")))
                borders.last() = borders.last() && s.attributes().value("style") == QLatin1String("thin");
            else if (section == CellXfs && name == QLatin1String("xf")) {
                // The position of the xf in styles_ is the number a cell's s attribute refers to.
                // A missing fillId or borderId reads as 0, and an index out of range gives an
                // empty colour or false.
                Look look;
                look.fillRgb = fills.value(s.attributes().value("fillId").toInt());
                look.ruledAllEdges = borders.value(s.attributes().value("borderId").toInt(), false);
                styles_ << look;
            } else if (section == CellXfs && name == QLatin1String("alignment")) {
                // The alignment element belongs to the xf read just before it, so it updates the
                // last entry.
                styles_.last().centred = s.attributes().value("horizontal") == QLatin1String("center");
            }
        }
    }

    QXmlStreamReader w(sheetXml);
    QString ref;
    Cell cell;
    while (!w.atEnd()) {
        w.readNext();
        if (!w.isStartElement())
            continue;
        const auto name = w.name();
        if (name == QLatin1String("col")) {
            const auto a = w.attributes();
            // min and max are inclusive, so min=2 max=4 width=12 gives columns 2, 3 and 4 the
            // width 12.
            for (int c = a.value("min").toInt(); c <= a.value("max").toInt(); ++c) {
                if (a.hasAttribute("width"))
                    widths_[c] = a.value("width").toDouble();
                if (a.hasAttribute("style"))
                    columnStyles_[c] = a.value("style").toInt();
            }
        } else if (name == QLatin1String("c")) {
            ref = w.attributes().value("r").toString();
            cell = {};
            // A cell without an s attribute uses style 0.
            cell.style = w.attributes().value("s").toInt();
            const QString type = w.attributes().value("t").toString();
            // Only cells whose type is absent or "n" keep their v text as it stands. Every other
            // type is read as text.
            cell.number = type.isEmpty() || type == QLatin1String("n");
            cells_[ref] = cell;
            if (type == QLatin1String("s") || type == QLatin1String("inlineStr"))
                cells_[ref].number = false;
        } else if (name == QLatin1String("t") && !cells_.value(ref).number) {
            // Inside sheet XML a t element appears only in an inline string, so its text is taken
            // directly.
            cells_[ref].text = w.readElementText();  // an inline string's <is><t>
        } else if (name == QLatin1String("v")) {
            const QString value = w.readElementText();
            Cell &stored = cells_[ref];
            // For a non-number cell, v is an index into the shared strings, so a v of "3" gives
            // strings[3].
            stored.text = stored.number ? value : strings.value(value.toInt());
        }
    }
    return true;
}

std::optional<XlsxSheet::Cell> XlsxSheet::cell(const QString &ref) const
{
    const auto it = cells_.constFind(ref);
    if (it == cells_.constEnd())
        return std::nullopt;
    return *it;
}

XlsxSheet::Look XlsxSheet::look(const QString &ref) const
{
    const auto stored = cell(ref);
    // A cell that does not exist takes its column's style, and style 0 if the column has none. An
    // unknown style index gives a default Look.
    const int style = stored ? stored->style : columnStyles_.value(columnOf(ref), 0);
    return styles_.value(style);
}

// Returns 0 for a column that no col element gave a width.
double XlsxSheet::columnWidth(int column) const { return widths_.value(column, 0); }

int XlsxSheet::lastRow() const
{
    // The row is the trailing digits of a reference, so "B17" gives 17.
    static const QRegularExpression digits(QStringLiteral("\\d+$"));
    int last = 0;
    for (const QString &ref : cells_.keys())
        last = std::max(last, digits.match(ref).captured().toInt());
    return last;
}

QMap<QString, QString> ValuesBesideLabels(const XlsxSheet &sheet, const QString &column)
{
    QMap<QString, QString> values;
    // Each row's column-A text becomes the key. When a later row repeats a label, QMap::insert
    // replaces the value stored for that label.
    for (int row = 1; row <= sheet.lastRow(); ++row)
        values.insert(sheet.text(QStringLiteral("A%1").arg(row)), sheet.text(column + QString::number(row)));
    return values;
}

}  // namespace velt::test
