#pragma once

#include "reports/survey_report.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace velt {

// A survey's protocol as what it says, before it is laid out: the workbook
// and the PDF write the same words.

// A table cell: its text, and the number it shows where it shows one, so
// that a spreadsheet gets a number it can compute with.
struct DocumentCell {
    QString text;
    std::optional<double> number;
};

struct DocumentTable {
    QStringList headers;
    QList<double> widths;  // each column's share of the page's width
    QList<QList<DocumentCell>> rows;
};

using DocumentLines = QList<QPair<QString, QString>>;

// A part of the protocol: its heading, the lines above its table, the
// table, and the lines under it.
struct DocumentSection {
    QString title;
    DocumentLines lines;
    std::optional<DocumentTable> table;
    DocumentLines after;
};

struct SurveyDocument {
    QString title;     // "Протокол № ПР-…"
    QString subtitle;  // what was measured
    QList<DocumentSection> sections;
};

SurveyDocument SurveyProtocolDocument(const SurveyReport &report);

// The survey's header lines as the first section gives them, by name: for
// a protocol's readers and its tests alike.
inline const QString kProtocolNumberLine = QStringLiteral("Протокол №");
inline const QString kWorkplaceClassLine = QStringLiteral("Класс условий труда рабочего места");
inline const QString kDecidingPointLine = QStringLiteral("Определяющая точка");
inline const QString kPointsLine = QStringLiteral("Точек измерений");
inline const QString kMissingHeightsLine = QStringLiteral("Недостающие высоты");

}  // namespace velt
