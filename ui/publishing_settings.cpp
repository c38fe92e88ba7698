#include "ui/publishing_settings.h"

#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QSettings>

namespace velt {

namespace {

QLineEdit *field(const char *name, const QString &placeholder, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    return edit;
}

}  // namespace

PublishingSettings::PublishingSettings(QWidget *parent) : QGroupBox(QStringLiteral("Публикация"), parent)
{
    setObjectName(QStringLiteral("GroupBoxPublishing"));
    EditBroker = field("EditBroker", QStringLiteral("mqtt://узел:1883/velt — пусто: не публиковать"), this);
    EditUser = field("EditUser", QStringLiteral("без пользователя"), this);
    EditPassword = field("EditPassword", QString(), this);
    EditPassword->setEchoMode(QLineEdit::Password);
    EditDiscoveryPrefix = field("EditDiscoveryPrefix", QStringLiteral("пусто: без обнаружения"), this);
    EditDiscoveryPrefix->setText(QStringLiteral("homeassistant"));
    EditMetrics = field("EditMetrics", QStringLiteral("127.0.0.1:9464 — пусто: нет"), this);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Брокер MQTT"), EditBroker);
    form->addRow(QStringLiteral("Пользователь"), EditUser);
    form->addRow(QStringLiteral("Пароль"), EditPassword);
    form->addRow(QStringLiteral("Home Assistant"), EditDiscoveryPrefix);
    form->addRow(QStringLiteral("Метрики Prometheus"), EditMetrics);
    setToolTip(QStringLiteral("Показания и тревоги для систем предприятия: MQTT (SCADA, Node-RED, Home Assistant) "
                              "и метрики Prometheus. Действует со следующего пуска измерений."));
    for (QLineEdit *edit : {EditBroker, EditUser, EditPassword, EditDiscoveryPrefix, EditMetrics})
        connect(edit, &QLineEdit::textChanged, this, &PublishingSettings::changed);
}

std::optional<PublishingOptions> PublishingSettings::options(QString *problem) const
{
    PublishingOptions options;
    const QString broker = EditBroker->text().trimmed();
    if (!broker.isEmpty()) {
        const std::optional<MqttAddress> address = ParseMqttAddress(broker, problem);
        if (!address)
            return std::nullopt;
        MqttOptions mqtt;
        mqtt.address = *address;
        if (!EditUser->text().trimmed().isEmpty())
            mqtt.address.user = EditUser->text().trimmed();
        mqtt.password = EditPassword->text();
        mqtt.discoveryPrefix = EditDiscoveryPrefix->text().trimmed();
        options.mqtt = mqtt;
    }
    const QString metrics = EditMetrics->text().trimmed();
    if (!metrics.isEmpty()) {
        const std::optional<MetricsAddress> address = ParseMetricsAddress(metrics, problem);
        if (!address)
            return std::nullopt;
        options.metrics = address;
    }
    return options;
}

void PublishingSettings::Remember(QSettings *settings)
{
    const std::pair<QLineEdit *, QString> fields[] = {{EditBroker, QStringLiteral("publishing/broker")},
                                                      {EditUser, QStringLiteral("publishing/user")},
                                                      {EditPassword, QStringLiteral("publishing/password")},
                                                      {EditDiscoveryPrefix, QStringLiteral("publishing/discovery-prefix")},
                                                      {EditMetrics, QStringLiteral("publishing/metrics")}};
    for (const auto &[edit, key] : fields)
        if (settings->contains(key))
            edit->setText(settings->value(key).toString());
    for (const auto &[edit, key] : fields) {
        connect(edit, &QLineEdit::editingFinished, settings, [settings, edit = edit, key = key] {
            settings->setValue(key, edit->text());
            settings->sync();
            // The password is in there: the user's alone.
            QFile::setPermissions(settings->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        });
    }
}

}  // namespace velt
