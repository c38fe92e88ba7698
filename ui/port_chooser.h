#pragma once

#include <QString>

class QWidget;

namespace velt {

// Asks which device the meter is on: the system's serial ports to pick from,
// or any path typed in. Empty when the user cancels.
QString ChooseMeterPort(QWidget *parent);

}  // namespace velt
