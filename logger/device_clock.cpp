/*
 * Turns a workstation moment into the meter's clock fields and writes them to the meter through
 * the link, one command byte at a time.
 */
#include "logger/device_clock.h"

#include "link/serial_link.h"

namespace velt {

ClockFields ClockFieldsOf(const QDateTime &moment)
{
    return {moment.time().hour(), moment.time().minute(), moment.date().day(), moment.date().month(),
            moment.date().year()};
}

void SetMeterClock(SerialLink &link, const ClockFields &fields)
{
    for (std::uint8_t byte : ClockMessage(fields))
        link.SendCommand(byte);
}

}  // namespace velt
