/*
 * Forwards every call to a QtSerialPort while counting writes and read attempts and recording the
 * slowest read that returned no byte. The counters are atomic so a thread other than the one using
 * the port can read them.
 */
#pragma once

#include "link/qt_serial_port.h"

#include <QElapsedTimer>

#include <atomic>

namespace velt::test {

// The real serial port, counting read attempts and how long the slowest
// empty one took.
class CountingPort final : public BytePort {
public:
    OpenOutcome open(const QString &device) override { return port_.open(device); }
    void close() override { port_.close(); }
    bool isOpen() const override { return port_.isOpen(); }
    bool isHealthy() const override { return port_.isHealthy(); }
    void write(std::uint8_t byte) override
    {
        ++writes;
        port_.write(byte);
    }
    std::optional<std::uint8_t> read(int timeoutMs) override
    {
        ++readAttempts;
        // Only the wrapped read is timed, and only an empty result is kept. For example, a 200 ms
        // read that times out after 203 ms raises longestEmptyReadMs to 203 if it was lower.
        QElapsedTimer timer;
        timer.start();
        const auto byte = port_.read(timeoutMs);
        if (!byte)
            longestEmptyReadMs = std::max<qint64>(longestEmptyReadMs, timer.elapsed());
        return byte;
    }
    void discardInput() override { port_.discardInput(); }

    std::atomic<int> readAttempts{0};
    std::atomic<int> writes{0};
    std::atomic<qint64> longestEmptyReadMs{0};

private:
    QtSerialPort port_;
};

}  // namespace velt::test
