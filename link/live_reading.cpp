#include "link/live_reading.h"

#include "link/commands.h"
#include "link/serial_link.h"

namespace velt {

ReadingWords ReadMeasurement(SerialLink &link)
{
    link.SendCommand(CmdReadings);
    std::array<std::uint8_t, kReadingBytes> bytes{};
    for (std::uint8_t &byte : bytes)
        byte = link.ReceiveEchoed();
    return DecodeReading(bytes);
}

}  // namespace velt
