#pragma once

#include "measure/work_category.h"

#include <QMap>
#include <QString>

#include <array>
#include <optional>

namespace velt {

// Upper bounds, °C, of the classes 2, 3.1, 3.2, 3.3 and 3.4 of working
// conditions by the ТНС index for one category of work, and the lower bound
// of class 2.
struct ThcClassBounds {
    double low = 0;
    std::array<double, 5> upper{};
};

struct MetabolicClass {
    double watts = 0;
    QString name;
};

// The hours a worker may stay at one air temperature above the permissible
// range, for the groups of categories Iа–Iб, IIа–IIб and III; none where a
// group has no such row.
using StayHoursRow = std::array<std::optional<double>, 3>;

struct ClothingAdjustment {
    double degrees = 0;
    QString name;
};

// The norms an assessment is made by, each table with the document and
// clause it comes from. Read from a text file: the one installed with the
// program, with a lab's own file laid over it.
struct Norms {
    QMap<WorkCategory, ThcClassBounds> thcClasses;
    double maxIrradiance = 0;  // W/m²: above it the ТНС index does not apply
    double maxAirSpeed = 0;    // m/s: from it on, class 3.1 at least
    double acclimatisedA = 0, acclimatisedB = 0;
    double notAcclimatisedA = 0, notAcclimatisedB = 0;
    QMap<int, MetabolicClass> metabolic;
    QMap<QString, ClothingAdjustment> clothing;
    // By air temperature, °C.
    QMap<double, StayHoursRow> stayHours;
    // The points a room's survey is advised to measure: up to each area,
    // m², this many; above the last, one per square of surveyStep metres,
    // never fewer than the last row's.
    QMap<double, int> surveyPoints;
    double surveyStep = 0;
    // The heights above the floor, m, a posture ("сидя", "стоя") is
    // measured at.
    QMap<QString, QList<double>> surveyHeights;
    // Section name ("thc-classes", …) to its "source = …" line.
    QMap<QString, QString> sources;
    // The files read, in order, for the protocol: the installed norms first.
    QStringList files;
};

struct NormsLoad {
    Norms norms;
    // "FILE:LINE: reason" for a malformed file; its norms are then not
    // used and the ones before it stay in force.
    QString error;
};

// The norms built into the program (the same file that is installed).
const Norms &BuiltInNorms();
// The installed norms with FILE laid over them: its sections replace single
// values and rows, everything it does not name stays.
NormsLoad LoadNorms(const QString &file, const Norms &base = BuiltInNorms());
// Text in the norms file's format laid over base; name is what errors and
// the protocol call it.
NormsLoad ParseNorms(const QString &text, const QString &name, const Norms &base);
// The lab's own file in the user's configuration folder, when there is one.
QString UserNormsFile();
// The norms an assessment uses: the installed ones with the lab's own file
// over them when it exists; a malformed one is named in error and left out.
NormsLoad NormsInForce();

}  // namespace velt
