#pragma once

#include "measure/measurement_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

namespace velt {

// What a station tells Prometheus.
struct StationMetrics {
    QString station;
    // The latest reading; none before the first one and while the meter is
    // lost, so that no stale value is scraped.
    std::optional<MeasurementRecord> latest;
    std::optional<QDateTime> lastReadingTime;
    qint64 backlogRows = 0;  // rows the central archive still waits for
    qint64 readings = 0;
    qint64 missedReadings = 0;
    QMap<QString, bool> alarms;  // quantity ("ta", "thc", …) to whether its alarm is raised
};

// The text exposition format, every family with its HELP and TYPE lines.
QByteArray MetricsText(const StationMetrics &metrics);

}  // namespace velt
