// Addresses a user gives: the central archive's (a PostgreSQL URL or key
// words), the MQTT broker's and the metrics endpoint's.

#include "archive/server_address.h"
#include "publish/metrics_server.h"
#include "publish/mqtt_address.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString error;
    if (velt::IsServerAddress(text)) {
        if (const auto address = velt::ParseServerAddress(text, &error)) {
            (void)address->display();
            // A run names its destination by the key: it must read back as
            // the same server, and be its own key.
            const auto keyed = velt::ParseServerAddress(address->key(), &error);
            if (!keyed || keyed->key() != address->key())
                std::abort();
        }
    }
    (void)velt::ParseMqttAddress(text, &error);
    (void)velt::ParseMetricsAddress(text, &error);
    (void)velt::TopicLevel(text);
    return 0;
}
