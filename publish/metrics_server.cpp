/*
 * Parses the metrics address and serves /metrics on a thread of its own. Start launches the thread
 * and blocks on ready_ until run() has either listened or failed. run() then serves scrapes from
 * its event loop until quit(). Update changes the shared StationMetrics under the same mutex each
 * scrape takes, so a scrape sees the state either before or after a change, never halfway.
 */
#include "publish/metrics_server.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QSemaphore>

#include <memory>

namespace velt {

std::optional<MetricsAddress> ParseMetricsAddress(const QString &text, QString *error)
{
    MetricsAddress address;
    const QString trimmed = text.trimmed();
    // The last colon splits host from port, so an IPv6 host needs brackets: "[::1]:9464" gives ::1
    // and 9464.
    const qsizetype colon = trimmed.lastIndexOf(QLatin1Char(':'));
    QString host = colon < 0 ? trimmed : trimmed.left(colon);
    const QString port = colon < 0 ? QString() : trimmed.mid(colon + 1);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (!host.isEmpty() && !address.host.setAddress(host)) {
        if (error)
            *error = QStringLiteral("адрес для метрик должен иметь вид АДРЕС:ПОРТ, например 127.0.0.1:9464: %1").arg(text);
        return std::nullopt;
    }
    if (!port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        // Port 0 is accepted; the system then picks one, which run() reads back into port_.
        if (!ok || number < 0 || number > 65535) {
            if (error)
                *error = QStringLiteral("порт для метрик должен быть числом от 0 до 65535: %1").arg(port);
            return std::nullopt;
        }
        address.port = static_cast<quint16>(number);
    }
    return address;
}

MetricsServer::MetricsServer(MetricsAddress address, QObject *parent) : QThread(parent), address_(address) {}

MetricsServer::~MetricsServer()
{
    // quit() ends exec() in run(), and wait() joins the thread, so the QHttpServer and its
    // listener are destroyed on that thread before the members go.
    quit();
    wait();
}

bool MetricsServer::Start(QString *error)
{
    start();
    ready_.acquire();  // run() releases it once it listens or has failed to
    // port_ is set only after a successful listen, and before ready_ is released, so 0 here means
    // run() failed; the thread is joined before returning.
    if (port_ == 0) {
        if (error)
            *error = failure_.isEmpty() ? QStringLiteral("сервер метрик не запустился") : failure_;
        quit();
        wait();
        return false;
    }
    return true;
}

void MetricsServer::Update(const std::function<void(StationMetrics &)> &change)
{
    QMutexLocker lock(&mutex_);
    // change runs under the lock that scrapes also take. It must not call Update itself, and a
    // slow change holds up a scrape.
    change(metrics_);
}

void MetricsServer::run()
{
    QHttpServer server;
    server.route(QStringLiteral("/metrics"), [this] {
        QByteArray text;
        {
            QMutexLocker lock(&mutex_);
            text = MetricsText(metrics_);
        }
        return QHttpServerResponse("text/plain; version=0.0.4; charset=utf-8", text);
    });
    // A scraper needs one connection; the cap keeps idle ones from taking
    // the station's file handles, which its serial port and archive need.
    auto listener = std::make_unique<GuardedTcpServer>(kMetricsLimits);
    if (!listener->listen(address_.host, address_.port)) {
        failure_ = QStringLiteral("не удаётся принимать запросы метрик на %1:%2 (%3)")
                       .arg(address_.host.toString())
                       .arg(address_.port)
                       .arg(listener->serverError() == QAbstractSocket::SocketResourceError
                                ? QStringLiteral("слишком много открытых файлов")
                                : QStringLiteral("адрес занят или недоступен"));
        ready_.release();
        return;
    }
    // Read before ownership passes to the server; with port 0 asked for, this is the system's
    // choice.
    port_ = listener->serverPort();
    server.bind(listener.release());  // the server's child from now on
    ready_.release();
    // Serves scrapes until quit() from the destructor or from Start.
    exec();
}

}  // namespace velt
