#pragma once

#include "measure/measurement_record.h"
#include "measure/thc_judgement.h"
#include "publish/alarm_tracker.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace velt {

// The quantities a reading is published with, in the live table's order.
struct PublishedQuantity {
    const char *key;   // JSON field and discovery id: "rh", "ta", …
    QString name;      // as the program names it
    QString unit;
    QString deviceClass;  // Home Assistant's, where one fits
    // The shown value, nothing where the table shows none.
    std::optional<double> (*value)(const MeasurementRecord &record);
};
const QList<PublishedQuantity> &PublishedQuantities();

// One reading as the plant's systems get it.
struct PublishedReading {
    QDateTime time;
    QString station;
    qint64 seq = 0;
    std::optional<MeasurementRecord> record;  // none: a reading the meter missed
    std::optional<ThcJudgement> judgement;    // where a category is set
};

// {"time": ISO 8601 with offset, "station", "seq", "rh", …, "verdict",
// "class"}, or {"time", "station", "seq", "gap": true} with every value
// null; the keys in order, as Qt's JSON writer orders them.
QByteArray ReadingJson(const PublishedReading &reading);
// The same object appended to out, its time as given (the reading's own
// written in another zone, say, as AppendTimeWithOffset writes it; null
// for none) and with "label" when one is given: the one writer of a
// reading's JSON, written straight as text, as a page of five thousand
// rows needs.
void AppendReadingJson(QByteArray &out, const PublishedReading &reading, const QByteArray *time,
                       const QString *label = nullptr);
// {"station", "quantity", "value", "limit", "state": "raised"|"cleared", "time"}.
QByteArray AlarmJson(const AlarmEvent &event, const QString &station);

// Home Assistant's discovery: one retained config a quantity.
struct DiscoveryMessage {
    QString topic;
    QByteArray payload;
};
QList<DiscoveryMessage> DiscoveryMessages(const QString &discoveryPrefix, const QString &topicPrefix,
                                          const QString &station, const QString &meterModel);

// The topics of a station under a prefix.
QString ReadingTopic(const QString &prefix, const QString &station);
QString StatusTopic(const QString &prefix, const QString &station);
QString AlarmTopic(const QString &prefix, const QString &station);

// ISO 8601 with the offset from UTC, "2026-12-13T09:15:03+03:00".
QString TimeWithOffset(const QDateTime &time);

}  // namespace velt
