/*
 * Publishes a station's status, readings, alarms and Home Assistant discovery configs through
 * libmosquitto. Start configures a client with its identity, callbacks, credentials, last will and
 * TLS, then connects asynchronously. From then on the library's thread calls onConnect,
 * onDisconnect and onMessage. These flip connected_, report reachability through tell, and resend
 * the status, the discovery configs and the latest reading. If the first connect fails, starter_
 * keeps retrying until it succeeds or the destructor sets stopping_. mutex_ guards the state that
 * the caller's thread and the library's thread share.
 */
#include "publish/mqtt_publisher.h"

#include <QSysInfo>

#include "publish/published_reading.h"

#include <QFile>

#include <algorithm>
#include <chrono>

#include <mosquitto.h>

namespace velt {

namespace {

constexpr int kKeepAliveSeconds = 30;
// This one bound caps both the library's own reconnect back-off and keepConnecting's.
constexpr unsigned kMaxReconnectSeconds = 30;
constexpr char kOnline[] = "online";
constexpr char kOffline[] = "offline";

// libmosquitto is set up once for the process.
void initialiseLibrary()
{
    // Initialisation of a function-local static happens once and is thread-safe, so several
    // publishers call mosquitto_lib_init a single time.
    static const bool done = [] {
        mosquitto_lib_init();
        return true;
    }();
    (void)done;
}

// Home Assistant's own status topic under the discovery prefix, "homeassistant/status" with the
// default.
QString homeAssistantStatus(const QString &prefix) { return prefix + QStringLiteral("/status"); }

}  // namespace

MqttPublisher::MqttPublisher(MqttOptions options, Notice notice)
    : options_(std::move(options)), notice_(std::move(notice))
{
}

MqttPublisher::~MqttPublisher()
{
    // Set before the join so keepConnecting leaves within one 100 ms step. Joining first means
    // that thread no longer touches client_ when it is destroyed below.
    stopping_ = true;
    if (starter_.joinable())
        starter_.join();
    if (!client_)
        return;
    // A clean disconnect suppresses the broker's last will, so "offline" has to be published here,
    // retained.
    if (connected_) {
        // A clean end says so, and waits a moment for the word to leave.
        int id = 0;
        const QByteArray topic = StatusTopic(options_.address.prefix, options_.station).toUtf8();
        mosquitto_publish(client_, &id, topic.constData(), int(sizeof kOffline - 1), kOffline, 1, true);
    }
    mosquitto_disconnect(client_);
    // With force false, this waits for the network thread to end after the disconnect.
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
}

bool MqttPublisher::Start(QString *error)
{
    initialiseLibrary();
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // One a station and host: two stations never take each other's place.
    const QByteArray clientId =
        (QStringLiteral("velt-") + TopicLevel(options_.station) + QLatin1Char('-') + TopicLevel(QSysInfo::machineHostName()))
            .toUtf8();
    // `this` is the userdata that every callback casts back. The client therefore must not outlive
    // the publisher, and the destructor destroys it.
    client_ = mosquitto_new(clientId.constData(), true, this);
    if (!client_)
        return fail(QStringLiteral("библиотека MQTT не запустилась"));
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(client_, &MqttPublisher::onConnect);
    mosquitto_disconnect_callback_set(client_, &MqttPublisher::onDisconnect);
    mosquitto_message_callback_set(client_, &MqttPublisher::onMessage);
    // Reconnect delays start at 1 s and grow exponentially up to kMaxReconnectSeconds.
    mosquitto_reconnect_delay_set(client_, 1, kMaxReconnectSeconds, true);
    if (!options_.address.user.isEmpty()) {
        const QByteArray user = options_.address.user.toUtf8();
        const QByteArray password = options_.password.toUtf8();
        // An empty password is passed as null, so only the user name is sent.
        mosquitto_username_pw_set(client_, user.constData(), password.isEmpty() ? nullptr : password.constData());
    }
    const QByteArray statusTopic = StatusTopic(options_.address.prefix, options_.station).toUtf8();
    // The will is registered before connecting. If the connection drops without a clean end, the
    // broker itself publishes the retained "offline". The size excludes the terminating NUL.
    mosquitto_will_set(client_, statusTopic.constData(), int(sizeof kOffline - 1), kOffline, 1, true);
    if (options_.address.tls) {
        // A missing CA file is reported by name before the library is asked. With no file given,
        // the system certificate directory is used.
        if (!options_.caFile.isEmpty() && !QFile::exists(options_.caFile))
            return fail(QStringLiteral("нет файла удостоверяющего центра %1").arg(options_.caFile));
        const QByteArray caFile = QFile::encodeName(options_.caFile);
        const int set = options_.caFile.isEmpty() ? mosquitto_tls_set(client_, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr)
                                                  : mosquitto_tls_set(client_, caFile.constData(), nullptr, nullptr, nullptr, nullptr);
        if (set != MOSQ_ERR_SUCCESS)
            return fail(QStringLiteral("TLS для брокера MQTT: %1").arg(QString::fromUtf8(mosquitto_strerror(set))));
    }
    const QByteArray host = options_.address.host.toUtf8();
    // Not reaching the broker now is told, and the library's thread keeps
    // trying.
    const int connect = mosquitto_connect_async(client_, host.constData(), options_.address.port, kKeepAliveSeconds);
    if (connect != MOSQ_ERR_SUCCESS) {
        // With MOSQ_ERR_ERRNO the library's reason is in errno.
        tell(false, connect == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(strerror(errno))
                                              : QString::fromUtf8(mosquitto_strerror(connect)));
        // The library reconnects only a connection it once had: until then
        // it is tried here, with the same back-off.
        starter_ = std::thread([this] { keepConnecting(); });
        return true;
    }
    const int loop = mosquitto_loop_start(client_);
    if (loop != MOSQ_ERR_SUCCESS)
        return fail(QStringLiteral("библиотека MQTT не запустилась: %1").arg(QString::fromUtf8(mosquitto_strerror(loop))));
    return true;
}

void MqttPublisher::keepConnecting()
{
    // Delays run 1, 2, 4, 8, 16, 30, 30… seconds. Each delay is slept in 100 ms steps, delay × 10
    // of them, so stopping_ is seen quickly.
    for (unsigned delay = 1; !stopping_; delay = std::min(delay * 2, kMaxReconnectSeconds)) {
        for (unsigned waited = 0; waited < delay * 10 && !stopping_; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (stopping_)
            return;
        if (mosquitto_reconnect_async(client_) == MOSQ_ERR_SUCCESS) {
            mosquitto_loop_start(client_);
            return;
        }
    }
}

void MqttPublisher::publish(const QString &topic, const QByteArray &payload, bool retain)
{
    // While disconnected a message is dropped, not queued.
    if (!client_ || !connected_)
        return;
    const QByteArray name = topic.toUtf8();
    mosquitto_publish(client_, nullptr, name.constData(), static_cast<int>(payload.size()), payload.constData(), 1, retain);
}

void MqttPublisher::PublishReading(const QByteArray &json)
{
    {
        const std::lock_guard lock(mutex_);
        // Stored even when the publish below is dropped, so onConnect can send it once the broker
        // is back.
        latestReading_ = json;
    }
    publish(ReadingTopic(options_.address.prefix, options_.station), json, true);
}

void MqttPublisher::PublishAlarm(const QByteArray &json)
{
    publish(AlarmTopic(options_.address.prefix, options_.station), json, false);
}

void MqttPublisher::SetMeterModel(const QString &model)
{
    {
        const std::lock_guard lock(mutex_);
        // Only the first call, or a changed model, goes on to send configs. The first call counts
        // even with an empty model.
        if (modelKnown_ && options_.meterModel == model)
            return;
        options_.meterModel = model;
        modelKnown_ = true;
    }
    sendDiscovery();
}

void MqttPublisher::sendDiscovery()
{
    if (options_.discoveryPrefix.isEmpty())
        return;
    QString model;
    {
        const std::lock_guard lock(mutex_);
        // The device block names the meter: the configs wait until it has
        // answered.
        if (!modelKnown_)
            return;
        model = options_.meterModel;
    }
    for (const DiscoveryMessage &message :
         DiscoveryMessages(options_.discoveryPrefix, options_.address.prefix, options_.station, model))
        publish(message.topic, message.payload, true);
}

void MqttPublisher::tell(bool reachable, const QString &why)
{
    bool news = false;
    {
        const std::lock_guard lock(mutex_);
        // Said once each way: an outage once, its end once. The first
        // connection is no news, but the state is known then.
        const int state = reachable ? 1 : -1;
        // Repeating the same state is ignored.
        if (told_ == state)
            return;
        // Trace: 0→1 is not news, so an empty text is sent. 0→-1, 1→-1 and -1→1 are news.
        news = told_ != 0 || !reachable;
        told_ = state;
    }
    if (!notice_)
        return;
    if (!news) {
        notice_(QString(), true);
        return;
    }
    notice_(reachable ? QStringLiteral("Брокер MQTT %1 снова доступен").arg(options_.address.text())
                      : QStringLiteral("Брокер MQTT %1 недоступен: %2. Измерение и архив продолжаются; "
                                       "публикация возобновится сама")
                            .arg(options_.address.text(), why),
            reachable);
}

void MqttPublisher::onConnect(mosquitto *client, void *self, int result)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    // A nonzero result is the broker's CONNACK refusal, reported with its text.
    if (result != 0) {
        publisher->tell(false, QString::fromUtf8(mosquitto_connack_string(result)));
        return;
    }
    // Set before the publishes below, since publish drops everything while connected_ is false.
    publisher->connected_ = true;
    publisher->tell(true, {});
    const QString prefix = publisher->options_.address.prefix;
    const QString station = publisher->options_.station;
    // The retained "online" replaces the "offline" the will or a clean end may have left.
    publisher->publish(StatusTopic(prefix, station), kOnline, true);
    if (!publisher->options_.discoveryPrefix.isEmpty()) {
        const QByteArray status = homeAssistantStatus(publisher->options_.discoveryPrefix).toUtf8();
        // Subscribing here, on each connection, lets a Home Assistant restart reach onMessage.
        mosquitto_subscribe(client, nullptr, status.constData(), 1);
        publisher->sendDiscovery();
    }
    QByteArray latest;
    {
        const std::lock_guard lock(publisher->mutex_);
        // Copied under the lock and published outside it.
        latest = publisher->latestReading_;
    }
    if (!latest.isEmpty())
        publisher->publish(ReadingTopic(prefix, station), latest, true);
}

void MqttPublisher::onDisconnect(mosquitto *, void *self, int result)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    publisher->connected_ = false;
    if (result != 0)  // 0: our own disconnect at the end
        publisher->tell(false, QStringLiteral("соединение прервано"));
}

void MqttPublisher::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    // The payload carries no terminating NUL, so its length comes from payloadlen. The only
    // subscription is Home Assistant's status topic, so every message here comes from it.
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    // Home Assistant started again: it learns the sensors anew.
    if (payload.trimmed() == kOnline)
        publisher->sendDiscovery();
}

}  // namespace velt
