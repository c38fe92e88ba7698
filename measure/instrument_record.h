#pragma once

#include "measure/uncertainty.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace velt {

// What a lab keeps of each of its meters: the serial number, the
// verification (поверка) certificate and until when it is valid, and the
// stated accuracies its uncertainty is worked out from. One record a meter,
// known by its serial number; a measurement takes the record of the model
// the meter identified itself as.
struct InstrumentRecord {
    QString model;
    QString serial;
    QString certificate;
    QDate validUntil;
    InstrumentAccuracy accuracy;
    bool operator==(const InstrumentRecord &) const = default;
};

struct InstrumentsLoad {
    QList<InstrumentRecord> records;
    // "FILE:LINE: reason" for a malformed file; then no record is taken.
    QString error;
};

// A file of [instrument] sections, "name = value" lines:
//   model, serial, verification (the certificate), valid-until (YYYY-MM-DD),
//   accuracy-rh, accuracy-ta, accuracy-tg ("2" or "2 rectangular",
//   "0.5 normal", "0.3 triangular") and coverage (k, default 2).
InstrumentsLoad ParseInstruments(const QString &text, const QString &name);
InstrumentsLoad LoadInstruments(const QString &path);
// The same records as such a file.
QString InstrumentsText(const QList<InstrumentRecord> &records);
// The lab's records in the user's configuration folder
// (~/.config/velt-monitor/instruments.txt).
QString UserInstrumentsFile();
// The records there, none when there is no such file.
InstrumentsLoad InstrumentsInForce();

// The record of the model a meter identified itself as; a record that
// names no model serves any meter when it is the only one.
std::optional<InstrumentRecord> InstrumentForModel(const QList<InstrumentRecord> &records, const QString &model);
// The records with this one put in the place of its serial number's, or
// added.
QList<InstrumentRecord> WithInstrument(QList<InstrumentRecord> records, const InstrumentRecord &record);

// What is wrong with the verification of a meter the lab keeps a record of,
// on day: "Поверка прибора истекла 01.03.2026", "Срок поверки прибора не
// указан"; empty when it is valid, or when there is no record (a protocol
// then says so of the record itself). It never stops a measurement.
QString VerificationProblem(const std::optional<InstrumentRecord> &record, const QDate &day);

// "ВИКС/24, зав. № 1234, поверка С-ВЯ/… до 01.03.2027" for a protocol.
QString InstrumentText(const InstrumentRecord &record);
// How a distribution is named to the user: "равномерное", "треугольное",
// "нормальное, 95 %".
QString DistributionText(Distribution distribution);
// "±2 % (равномерное), ±0.2 °C …, k = 2" or kNoUncertaintyText.
QString AccuracyText(const InstrumentAccuracy &accuracy);

}  // namespace velt
