/*
 * Runs a mosquitto broker as a child process on a local port, plus a libmosquitto client that
 * subscribes and records what it receives. MosquittoBroker::Start writes a config into dir_,
 * launches the broker and polls the port until it accepts a connection. MqttSubscriber's callbacks
 * run on the library's network thread, started in Connect. mutex_ guards subscribed_ and
 * messages_, which that thread writes and the test thread reads.
 */
#include "tests/support/mosquitto_broker.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <mosquitto.h>

namespace velt::test {

int FreeLocalPort()
{
    // Listening on port 0 makes the system choose a port, which is released when probe is
    // destroyed on return. If listen fails, serverPort gives 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

namespace {

bool listening(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(200);
}

}  // namespace

MosquittoBroker::MosquittoBroker() : port_(FreeLocalPort()) {}

MosquittoBroker::~MosquittoBroker() { Stop(); }

QString MosquittoBroker::url(const QString &prefix) const
{
    return QStringLiteral("mqtt://127.0.0.1:%1").arg(port_) + (prefix.isEmpty() ? QString() : QLatin1Char('/') + prefix);
}

bool MosquittoBroker::Start()
{
    const QString config = dir_.filePath(QStringLiteral("mosquitto.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = QStringLiteral("cannot write %1").arg(config);
        return false;
    }
    // The broker binds to loopback only, lets clients connect without credentials and keeps no
    // state between runs.
    file.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n").arg(port_).toUtf8());
    file.close();
    // Merged channels let readAll below return both stdout and stderr for the error text.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), config});
    if (!process_.waitForStarted(5000)) {
        error_ = QStringLiteral("mosquitto did not start: %1").arg(process_.errorString());
        return false;
    }
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (listening(port_))
            return true;
        // The broker has exited, so waiting out the deadline is pointless and its output is
        // reported instead.
        if (process_.state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    error_ = QStringLiteral("mosquitto does not listen on port %1: %2").arg(port_).arg(QString::fromUtf8(process_.readAll()));
    return false;
}

void MosquittoBroker::Stop()
{
    // Stop may be called repeatedly, including from the destructor. SIGTERM comes first and kill
    // follows only after 5 s.
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

MqttSubscriber::MqttSubscriber()
{
    mosquitto_lib_init();
    // The client uses a clean session and gets this as userdata, which every callback casts back.
    client_ = mosquitto_new(nullptr, true, this);
    mosquitto_message_callback_set(client_, &MqttSubscriber::onMessage);
    mosquitto_connect_callback_set(client_, &MqttSubscriber::onConnect);
    // Reconnects are retried every 1 to 2 seconds without exponential backoff.
    mosquitto_reconnect_delay_set(client_, 1, 2, false);
}

MqttSubscriber::~MqttSubscriber()
{
    mosquitto_disconnect(client_);
    // The network thread is joined before mosquitto_destroy, so no callback can run against a
    // freed client.
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
}

bool MqttSubscriber::Connect(int port, const QStringList &filters)
{
    // filters_ is set before the loop thread starts because onConnect reads it there.
    filters_ = filters;
    mosquitto_connect_async(client_, "127.0.0.1", port, 30);
    mosquitto_loop_start(client_);
    // True means onConnect issued the subscribe requests within 10 s, not that the broker
    // acknowledged them. Return codes of the async connect and loop start are not checked.
    return QTest::qWaitFor(
        [this] {
            const std::lock_guard lock(mutex_);
            return subscribed_;
        },
        10000);
}

void MqttSubscriber::onConnect(mosquitto *client, void *self, int result)
{
    auto *subscriber = static_cast<MqttSubscriber *>(self);
    // A nonzero result is a refused connection; subscribed_ keeps its value.
    if (result != 0)
        return;
    // Subscribed again after every reconnection.
    for (const QString &filter : subscriber->filters_)
        mosquitto_subscribe(client, nullptr, filter.toUtf8().constData(), 1);
    const std::lock_guard lock(subscriber->mutex_);
    subscriber->subscribed_ = true;
}

void MqttSubscriber::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *subscriber = static_cast<MqttSubscriber *>(self);
    const std::lock_guard lock(subscriber->mutex_);
    // The payload is copied by its length because the library's buffer is not valid after the
    // callback returns.
    subscriber->messages_.append({QString::fromUtf8(message->topic),
                                  QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
                                  message->retain});
}

void MqttSubscriber::Publish(const QString &topic, const QByteArray &payload, bool retain)
{
    mosquitto_publish(client_, nullptr, topic.toUtf8().constData(), static_cast<int>(payload.size()), payload.constData(),
                      1, retain);
}

QList<MqttMessage> MqttSubscriber::messages(const QString &topic) const
{
    const std::lock_guard lock(mutex_);
    // An empty topic returns everything; otherwise matching is exact string equality, not MQTT
    // wildcards.
    if (topic.isEmpty())
        return messages_;
    QList<MqttMessage> on;
    for (const MqttMessage &message : messages_)
        if (message.topic == topic)
            on.append(message);
    return on;
}

bool MqttSubscriber::WaitFor(const QString &topic, const std::function<bool(const MqttMessage &)> &matches, int ms)
{
    return QTest::qWaitFor(
        [&] {
            // Each poll scans all stored messages, so one that arrived before WaitFor was called
            // also counts.
            for (const MqttMessage &message : messages(topic))
                if (matches(message))
                    return true;
            return false;
        },
        ms);
}

QString MqttSubscriber::seen() const
{
    QStringList lines;
    for (const MqttMessage &message : messages())
        lines << message.topic + QLatin1Char(' ') + QString::fromUtf8(message.payload.left(120));
    return lines.isEmpty() ? QStringLiteral("(nothing)") : lines.join(QLatin1Char('\n'));
}

}  // namespace velt::test
