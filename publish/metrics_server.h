#pragma once

#include "publish/guarded_tcp_server.h"
#include "publish/metrics_text.h"

#include <QHostAddress>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <functional>
#include <optional>

namespace velt {

// HOST:PORT for the metrics; "" or ":PORT" take 127.0.0.1, a missing port 9464.
struct MetricsAddress {
    QHostAddress host = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 9464;
};
std::optional<MetricsAddress> ParseMetricsAddress(const QString &text, QString *error);

// What the metrics endpoint lets its clients hold: 16 connections, a GET's
// headers, 30 s of silence.
inline constexpr ConnectionLimits kMetricsLimits{16, 16 * 1024, 1024, 30000};

// /metrics served with Qt HTTP Server on a thread of its own, so that a
// scrape never waits for the meter and the meter never for a scrape.
class MetricsServer : public QThread {
public:
    explicit MetricsServer(MetricsAddress address, QObject *parent = nullptr);
    ~MetricsServer() override;

    // Listens; false, with the reason, when the address cannot be had.
    bool Start(QString *error);
    // The port listened on (the one asked for, or the system's choice for 0).
    quint16 port() const { return port_; }
    // Changes what the next scrape sees, from any thread.
    void Update(const std::function<void(StationMetrics &)> &change);

protected:
    void run() override;

private:
    MetricsAddress address_;
    QMutex mutex_;
    StationMetrics metrics_;
    QSemaphore ready_;
    quint16 port_ = 0;
    QString failure_;
};

}  // namespace velt
