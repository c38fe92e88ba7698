#pragma once

#include "measure/instrument_record.h"

#include <QGroupBox>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;

namespace velt {

// The settings window's "Прибор": the lab's record of the meter in hand,
// its serial number, verification certificate and until when it is valid,
// the stated accuracy of RH, ta and tg with their distributions, and the
// coverage factor. The records live in the lab's instruments file, one a
// meter, which velt-cli and the station read too; the record shown is the
// one of the model identified, and an edit goes into the file as soon as
// every field is well formed.
class InstrumentSettings : public QGroupBox {
    Q_OBJECT
public:
    // path: the instruments file; empty: the user's.
    explicit InstrumentSettings(QWidget *parent = nullptr, const QString &path = QString());

    QLineEdit *EditModel, *EditSerial, *EditCertificate, *EditValidUntil, *EditCoverage;
    // ± of RH, ta and tg, and their distributions, in that order.
    std::array<QLineEdit *, 3> EditAccuracy{};
    std::array<QComboBox *, 3> ComboDistribution{};
    // Why the file or a field is not taken, or that the verification is
    // due; hidden when all is well.
    QLabel *LabelProblem = nullptr;

    // Every record of the file, with the edits taken.
    const QList<InstrumentRecord> &records() const { return records_; }
    // The meter identified: its record into the fields, or empty fields
    // with its model.
    void ShowModel(const QString &model);
    // The record the fields hold; nothing, with why, while one is malformed.
    std::optional<InstrumentRecord> fieldsRecord(QString *problem) const;

signals:
    // The records changed and are in the file.
    void changed();

private:
    void showRecord(const InstrumentRecord &record);
    void takeFields();
    void showProblem(const QString &text);

    QString path_;
    QList<InstrumentRecord> records_;
    // The serial number the record in the fields was kept under: a new
    // one takes its place rather than beside it.
    QString shownSerial_;
    QString fileProblem_;
    bool showing_ = false;
};

}  // namespace velt
