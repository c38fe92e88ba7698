#include "link/qt_serial_port.h"

#include "link/low_latency.h"

#include <QFile>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace velt {

namespace {

// QSerialPort reports a lock held by another program and a device this user
// may not open with the same PermissionError; the file's access bits tell
// them apart.
OpenOutcome classifyPermissionError(const QString &device)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device.startsWith('/') ? device : "/dev/" + device);
    if (::access(path.constData(), R_OK | W_OK) != 0)
        return OpenOutcome::NoPermission;
    return OpenOutcome::Busy;
#else
    Q_UNUSED(device);
    return OpenOutcome::Busy;
#endif
}

// Whether this process is out of file handles. QSerialPort then cannot
// make its lock file either, and reports that as a port another program
// holds.
bool outOfFileHandles()
{
#ifdef Q_OS_UNIX
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe >= 0) {
        ::close(probe);
        return false;
    }
    return errno == EMFILE || errno == ENFILE;
#else
    return false;
#endif
}

// Whether the line was hung up under an open port: a USB adapter pulled out,
// the far end of a pseudo-terminal closed. The device's name may already
// belong to another device by then, so the open handle is asked.
bool hungUp(QSerialPort &port)
{
#ifdef Q_OS_UNIX
    pollfd line{port.handle(), POLLIN, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(port);
    return false;
#endif
}

}  // namespace

QtSerialPort::QtSerialPort() : port_(std::make_unique<QSerialPort>()) {}

QtSerialPort::~QtSerialPort() = default;

OpenOutcome QtSerialPort::open(const QString &device)
{
    close();
    port_->setPortName(device);
    // Only the four line settings are ours; flow control stays off as the
    // meter has no handshake lines.
    port_->setBaudRate(QSerialPort::Baud9600);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    if (!port_->open(QIODevice::ReadWrite)) {
        const auto error = port_->error();
        port_->clearError();
        if (outOfFileHandles())
            return OpenOutcome::NoHandles;
        switch (error) {
        case QSerialPort::DeviceNotFoundError: return OpenOutcome::Missing;
        case QSerialPort::PermissionError: return classifyPermissionError(device);
        // A file that is no terminal (a disk file, /dev/null) cannot take the
        // line settings.
        case QSerialPort::UnsupportedOperationError: return OpenOutcome::NotSerial;
        default: return OpenOutcome::Failed;
        }
    }
    // Bytes left over from an exchange that was given up belong to nobody.
    // Only those that came in: what this program sent before it closed the
    // port was sent, and on a pseudo-terminal flushing the output would take
    // back an echo the meter has not read yet.
    port_->clear(QSerialPort::Input);
    RequestLowLatency(port_->handle());
    healthy_ = true;
    return OpenOutcome::Opened;
}

void QtSerialPort::close()
{
    if (port_->isOpen())
        port_->close();
    port_->clearError();
    healthy_ = false;
}

bool QtSerialPort::isOpen() const { return port_->isOpen(); }

bool QtSerialPort::isHealthy() const { return port_->isOpen() && healthy_; }

void QtSerialPort::write(std::uint8_t byte)
{
    if (!isHealthy())
        return;
    const char c = static_cast<char>(byte);
    port_->write(&c, 1);
    port_->waitForBytesWritten(100);
    if (port_->error() == QSerialPort::ResourceError)
        healthy_ = false;
    port_->clearError();
}

std::optional<std::uint8_t> QtSerialPort::read(int timeoutMs)
{
    if (!isHealthy())
        return std::nullopt;
    if (port_->bytesAvailable() == 0) {
        port_->waitForReadyRead(timeoutMs);
        // A silent port ends the wait with TimeoutError, which would make the
        // next attempt fail at once unless it is cleared.
        if (port_->error() == QSerialPort::ResourceError || hungUp(*port_))
            healthy_ = false;
        port_->clearError();
    }
    char c = 0;
    if (port_->bytesAvailable() > 0 && port_->getChar(&c))
        return static_cast<std::uint8_t>(c);
    return std::nullopt;
}

void QtSerialPort::discardInput()
{
    if (!isHealthy())
        return;
    port_->clear(QSerialPort::Input);
    port_->readAll();
    port_->clearError();
}

}  // namespace velt
