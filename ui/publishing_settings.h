#pragma once

#include "publish/station_publisher.h"

#include <QGroupBox>

#include <optional>

class QLineEdit;
class QSettings;

namespace velt {

// The settings window's "Публикация": where the readings go beside the
// window: the MQTT broker (address, user, password), Home Assistant's
// discovery prefix and the address of the Prometheus metrics. Kept in the
// user's settings, which then stay readable by the user alone, as they hold
// a password.
class PublishingSettings : public QGroupBox {
    Q_OBJECT
public:
    explicit PublishingSettings(QWidget *parent = nullptr);

    QLineEdit *EditBroker, *EditUser, *EditPassword, *EditDiscoveryPrefix, *EditMetrics;

    // What the fields ask for; nothing, with the reason, when a field is
    // malformed. Empty fields publish nothing.
    std::optional<PublishingOptions> options(QString *problem) const;
    void Remember(QSettings *settings);

signals:
    // A field changed.
    void changed();
};

}  // namespace velt
