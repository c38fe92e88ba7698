#include "tools/sim/meter_simulator.h"

#include <QSerialPort>
#include <QThread>

#include <cstdio>
#include <future>
#include <unistd.h>

namespace velt::sim {

namespace {
// The commands as the meter knows them, written down here and not taken from
// the program: a wrong byte in the program's table then shows as a meter
// that does not answer.
constexpr std::uint8_t CmdProbe = 0x37;
constexpr std::uint8_t CmdDeviceType = 0xA7;
constexpr std::uint8_t CmdSubType = 0xAB;
constexpr std::uint8_t CmdReadings = 0xA3;
constexpr std::uint8_t CmdLoggerRecord = 0xAD;
constexpr std::uint8_t CmdSetClock = 0xAF;
constexpr std::uint8_t CmdReadMemory = 0x05;

// How long the meter waits for the host inside a dialogue before it gives the
// dialogue up and listens for a new command.
constexpr std::chrono::milliseconds kHostTimeout{1500};
constexpr std::chrono::milliseconds kIdlePoll{50};

std::string hex(std::uint8_t byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}
}  // namespace

MeterSimulator::MeterSimulator(MeterModel model, LineFaults faults)
    : model_(std::move(model)), faults_(faults)
{
    silent_ = faults_.dead;
}

MeterSimulator::~MeterSimulator() { stop(); }

bool MeterSimulator::start(std::string *error)
{
    if (!pty_.open(error))
        return false;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void MeterSimulator::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (holder_)
        holder_->wait();
    pty_.close();
}

void MeterSimulator::unplug()
{
    // The device's stable name goes with it, as the system removes a
    // by-id link: left behind it would name whatever pseudo-terminal the
    // system hands out next under the same number, another meter's.
    if (!alias_.empty())
        ::unlink(alias_.c_str());
    stop();
}

bool MeterSimulator::replug()
{
    if (!start())
        return false;
    return alias_.empty() || setAlias(alias_);
}

bool MeterSimulator::setAlias(const std::string &path)
{
    alias_ = path;
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(pty_.slavePath().c_str(), temporary.c_str()) != 0)
        return false;
    return ::rename(temporary.c_str(), path.c_str()) == 0;
}

bool MeterSimulator::holdPort(std::chrono::milliseconds duration, std::string *error)
{
    if (holder_)
        holder_->wait();
    // QSerialPort's own lock is what another copy of the program meets; the
    // port is opened on the holder's thread, which it belongs to.
    std::promise<bool> opened;
    auto openedFuture = opened.get_future();
    const QString device = QString::fromStdString(pty_.slavePath());
    holder_.reset(QThread::create([this, device, duration, &opened, error] {
        QSerialPort port(device);
        const bool ok = port.open(QIODevice::ReadWrite);
        if (!ok && error)
            *error = port.errorString().toStdString();
        opened.set_value(ok);
        if (!ok)
            return;
        const auto until = std::chrono::steady_clock::now() + duration;
        while (!stop_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        port.close();
    }));
    holder_->start();
    return openedFuture.get();
}

void MeterSimulator::setFaults(const LineFaults &faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
    sentSinceFaults_ = 0;
    silent_ = faults.dead;
    fellSilent_.reset();
}

void MeterSimulator::setAckByte(std::uint8_t ack) { ack_ = ack; }

std::vector<std::string> MeterSimulator::violations() const
{
    std::lock_guard lock(mutex_);
    return violations_;
}

std::optional<std::chrono::steady_clock::time_point> MeterSimulator::fellSilentAt() const
{
    std::lock_guard lock(mutex_);
    return fellSilent_;
}

std::vector<std::uint8_t> MeterSimulator::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::uint8_t> MeterSimulator::lastClockMessage() const
{
    std::lock_guard lock(mutex_);
    return clock_;
}

std::vector<std::uint16_t> MeterSimulator::loggerAddresses() const
{
    std::lock_guard lock(mutex_);
    return loggerAddresses_;
}

int MeterSimulator::commandCount(std::uint8_t command) const
{
    std::lock_guard lock(mutex_);
    const auto it = commands_.find(command);
    return it == commands_.end() ? 0 : it->second;
}

void MeterSimulator::violation(std::string text)
{
    std::lock_guard lock(mutex_);
    violations_.push_back(std::move(text));
}

void MeterSimulator::waitUntil(std::chrono::steady_clock::time_point moment)
{
    // Sleeping alone wakes up tens of microseconds late, every time.
    constexpr auto kSpin = std::chrono::microseconds(300);
    if (moment - std::chrono::steady_clock::now() > kSpin)
        std::this_thread::sleep_until(moment - kSpin);
    while (std::chrono::steady_clock::now() < moment) {
    }
}

void MeterSimulator::run()
{
    while (!stop_) {
        const auto byte = pty_.read(kIdlePoll);
        if (!byte) {
            // The line has been quiet for a while since the last dialogue.
            if (strayDue_) {
                strayDue_ = false;
                std::vector<std::uint8_t> stray;
                {
                    std::lock_guard lock(mutex_);
                    stray = faults_.strayBytes;
                }
                for (std::uint8_t b : stray)
                    pty_.write(b);
                if (!stray.empty())
                    ++strayBursts_;
            }
            continue;
        }
        bool silent;
        {
            std::lock_guard lock(mutex_);
            received_.push_back(*byte);
            silent = silent_;
            if (faults_.paced)
                lineFree_ = std::chrono::steady_clock::now() + kByteTime;
        }
        if (silent)
            continue;  // a quiet meter swallows whatever comes
        try {
            serve(*byte);
            strayDue_ = true;
        } catch (const Silence &) {
        } catch (const HostStalled &) {
            violation("the host stopped answering inside a dialogue");
        }
    }
}

std::uint8_t MeterSimulator::receive()
{
    const auto deadline = std::chrono::steady_clock::now() + kHostTimeout;
    while (!stop_) {
        if (const auto byte = pty_.read(kIdlePoll)) {
            bool paced;
            {
                std::lock_guard lock(mutex_);
                received_.push_back(*byte);
                paced = faults_.paced;
            }
            if (paced)
                lineFree_ = std::chrono::steady_clock::now() + kByteTime;
            return *byte;
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw HostStalled{};
    }
    throw Silence{};
}

void MeterSimulator::send(std::uint8_t byte)
{
    bool paced;
    std::chrono::microseconds turnaround;
    {
        std::lock_guard lock(mutex_);
        if (silent_ || (faults_.silentAfterBytes >= 0 && sentSinceFaults_ >= faults_.silentAfterBytes)) {
            if (!silent_)
                fellSilent_ = std::chrono::steady_clock::now();
            silent_ = true;
            throw Silence{};
        }
        ++sentSinceFaults_;
        paced = faults_.paced;
        turnaround = faults_.turnaround;
    }
    if (paced) {
        const auto arrives = std::max(lineFree_, std::chrono::steady_clock::now()) + turnaround + kByteTime;
        waitUntil(arrives);
        lineFree_ = arrives;
    }
    pty_.write(byte);
}

void MeterSimulator::sendData(std::uint8_t byte)
{
    send(byte);
    const std::uint8_t echo = receive();
    // A host that gave up on this dialogue (its silence limit ran out while
    // the byte was on its way) starts its next exchange with a probe: that
    // is the host leaving the dialogue, not a wrong echo.
    if (echo == CmdProbe && byte != CmdProbe)
        throw HostStalled{};
    if (echo != byte)
        violation("echo " + hex(echo) + " for data byte " + hex(byte));
}

void MeterSimulator::serve(std::uint8_t command)
{
    {
        std::lock_guard lock(mutex_);
        ++commands_[command];
    }
    auto receiveAddress = [this] {
        const std::uint8_t high = receive();
        sendAck();
        const std::uint8_t low = receive();
        sendAck();
        return static_cast<std::uint16_t>(high * 256 + low);
    };
    auto sendWord = [this](std::uint16_t word) {
        sendData(static_cast<std::uint8_t>(word >> 8));
        sendData(static_cast<std::uint8_t>(word & 0xFF));
    };

    switch (command) {
    case CmdProbe:
        send(kProbeReply);
        break;
    case CmdDeviceType:
        sendAck();
        sendData(model_.typeCode);
        break;
    case CmdSubType:
        sendAck();
        sendData(model_.subType);
        break;
    case CmdReadings: {
        sendAck();
        const ReadingWords r = model_.nextReading();
        sendWord(r.rh);
        sendWord(r.ta);
        sendWord(r.tg);
        break;
    }
    case CmdLoggerRecord: {
        sendAck();
        const std::uint16_t address = receiveAddress();
        {
            std::lock_guard lock(mutex_);
            loggerAddresses_.push_back(address);
        }
        LoggerRecordBytes bytes = model_.loggerRecord(address);
        {
            std::lock_guard lock(mutex_);
            if (!garbleSent_ && faults_.garbledAddress == address && faults_.garbledOffset >= 0
                && faults_.garbledOffset < static_cast<int>(bytes.size())) {
                bytes[static_cast<std::size_t>(faults_.garbledOffset)] = faults_.garbledValue;
                garbleSent_ = true;
            }
        }
        int giveUpAfter = -1;
        {
            std::lock_guard lock(mutex_);
            if (!abandonSent_ && faults_.abandonedAddress == address) {
                giveUpAfter = faults_.abandonedAfter;
                abandonSent_ = true;
            }
        }
        for (int i = 0; i < static_cast<int>(bytes.size()) && i != giveUpAfter; ++i)
            sendData(bytes[static_cast<std::size_t>(i)]);
        break;
    }
    case CmdSetClock: {
        sendAck();
        std::vector<std::uint8_t> message{command};
        for (int i = 0; i < 5; ++i) {
            message.push_back(receive());
            // Kept before the last acknowledgement: once the host has it, a
            // test may ask what the clock was set to.
            if (i == 4) {
                std::lock_guard lock(mutex_);
                clock_ = message;
            }
            sendAck();
        }
        break;
    }
    case CmdReadMemory: {
        sendAck();
        sendWord(model_.memoryWord(receiveAddress()));
        break;
    }
    default:
        violation("unexpected byte " + hex(command) + " where a command was due");
        break;
    }
}

}  // namespace velt::sim
