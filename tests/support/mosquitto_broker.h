#pragma once

// A real mosquitto broker for a test: started on a free localhost port in a
// folder of its own, stopped with the test. And a subscriber on it, built
// on libmosquitto, that keeps what arrives.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <mutex>

struct mosquitto;
struct mosquitto_message;

namespace velt::test {

// A localhost TCP port nobody listens on now.
int FreeLocalPort();

class MosquittoBroker {
public:
    MosquittoBroker();
    ~MosquittoBroker();

    // Starts it (again, on the same port after Stop); false, with the
    // reason in error(), when it does not listen within 10 s.
    bool Start();
    void Stop();
    int port() const { return port_; }
    QString url(const QString &prefix = {}) const;
    const QString &error() const { return error_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString error_;
};

struct MqttMessage {
    QString topic;
    QByteArray payload;
    bool retained = false;
};

class MqttSubscriber {
public:
    MqttSubscriber();
    ~MqttSubscriber();

    // Connects and subscribes to each filter; false when the broker does
    // not accept within 10 s.
    bool Connect(int port, const QStringList &filters);
    void Publish(const QString &topic, const QByteArray &payload, bool retain = false);

    QList<MqttMessage> messages(const QString &topic = {}) const;
    // Waits up to ms for a message on topic that matches; the messages that
    // came, for a failure's message.
    bool WaitFor(const QString &topic, const std::function<bool(const MqttMessage &)> &matches, int ms);
    QString seen() const;

private:
    static void onMessage(mosquitto *client, void *self, const mosquitto_message *message);
    static void onConnect(mosquitto *client, void *self, int result);

    mosquitto *client_ = nullptr;
    mutable std::mutex mutex_;
    QList<MqttMessage> messages_;
    QStringList filters_;
    bool subscribed_ = false;
};

}  // namespace velt::test
