#pragma once

#include "tools/sim/meter_model.h"
#include "tools/sim/meter_simulator.h"

class QCommandLineParser;
class QString;

namespace velt::sim {

// What the simulator's logger holds unless told otherwise: a working day of
// eight hours, one record a minute.
inline constexpr int kWorkingDayRecords = 480;

struct SimSetup {
    MeterModel model;
    LineFaults faults;
    int busyMs = 0;  // another program holds the port this long after the start
};

// The simulator's command-line options, shared by velt-meter-sim and the
// program's built-in simulator.
void AddSimOptions(QCommandLineParser &parser);
bool ReadSimOptions(const QCommandLineParser &parser, SimSetup &setup, QString *error);

}  // namespace velt::sim
