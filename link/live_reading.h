#pragma once

#include "link/meter_codec.h"

namespace velt {

class SerialLink;

// The live reading's dialogue: the readings command, then RH, ta and tg,
// each byte echoed. Throws MeterSilent.
ReadingWords ReadMeasurement(SerialLink &link);

}  // namespace velt
