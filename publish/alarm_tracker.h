#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace velt {

// A limit an alarm watches: a quantity's bounds. Beyond the maximum is at
// or above it (the settings window's limits), or only above it where the
// bound itself is still within (a class's upper bound).
struct AlarmLimit {
    QString quantity;  // "ta", "rh", "tg", "thc"
    std::optional<double> minimum, maximum;
    bool boundIsBeyond = true;
};

struct AlarmEvent {
    QString quantity;
    double value = 0;
    double limit = 0;
    bool raised = false;  // false: cleared
    QDateTime time;
};

// Alarms with hysteresis: raised once a value has stayed beyond its limit
// for the delay, cleared only once it is back inside by the margin. A
// missed reading changes nothing.
class AlarmTracker {
public:
    AlarmTracker(double delaySeconds = 0, double margin = 0.2) : delay_(delaySeconds), margin_(margin) {}

    void SetLimits(const QList<AlarmLimit> &limits);
    // A reading's values by quantity; the alarms it raised and cleared.
    QList<AlarmEvent> Feed(const QDateTime &time, const QMap<QString, double> &values);
    bool Active(const QString &quantity) const { return states_.value(quantity).active; }
    QStringList Quantities() const;

private:
    struct State {
        std::optional<QDateTime> beyondSince;
        bool active = false;
        double limit = 0;
        bool aboveMaximum = false;
    };

    double delay_;
    double margin_;
    QList<AlarmLimit> limits_;
    QMap<QString, State> states_;
};

}  // namespace velt
