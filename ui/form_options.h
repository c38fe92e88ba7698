#pragma once

#include "ui/live_settings.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QSlider;

namespace velt {

class InstrumentSettings;
class LabSettings;
class PublishingSettings;

// The settings window "Настройки": alarm limits and sound, the logger
// chart's vertical range, the live charts' window width, the read interval,
// the scheduled measurement, the category of work with ISO 7243's
// conditions and the decision rule, the meter's record, and the publishing. What they set goes out as one value,
// LiveSettings, whenever a control changes.
class TFOptions : public QWidget {
    Q_OBJECT
public:
    explicit TFOptions(QWidget *parent = nullptr);

    // The settings as the controls hold them now.
    LiveSettings settings() const;
    // The meter identified is one whose limits can be watched: their check
    // boxes are enabled.
    void SetMeterSupported();
    // The model the meter identified itself as: its record in "Прибор".
    void ShowMeterModel(const QString &model);

    QCheckBox *CheckBoxT, *CheckBoxRH, *CheckBoxV, *CheckBoxBeep;
    QLineEdit *EditTmin, *EditTmax, *EditRHmin, *EditRHmax, *EditVmin, *EditVmax;
    QSlider *TrackBarYMax, *TrackBarYMin, *TrackBarXKol, *TrackBarInterv;
    QLabel *StaticTextYMax, *StaticTextYMin, *StaticTextXKol, *LabelInterv;
    // Beside "звуковая индикация" when the machine has no sound output.
    QLabel *LabelNoSound = nullptr;
    void ShowSoundOutput(bool available);
    QCheckBox *CheckBoxTimer;
    QLineEdit *MaskEditTimeN, *MaskEditTimeK;
    QPushButton *ButtonClose;
    // "Категория работ": не задана, Iа, Iб, IIа, IIб, III, in WorkCategory's order.
    QComboBox *ComboBoxCategory = nullptr;
    // ISO 7243 beside it: "не оценивать" or a metabolic class 0..4, the
    // acclimatisation and the clothing (its code in each item's data).
    QComboBox *ComboBoxMetabolic = nullptr;
    QCheckBox *CheckBoxAcclimatised = nullptr;
    QComboBox *ComboBoxClothing = nullptr;
    // "Правило принятия решения": простое, защищённое (DecisionRule's order).
    QComboBox *ComboBoxDecisionRule = nullptr;
    // "Прибор": the meter's record, its verification and accuracy.
    InstrumentSettings *GroupInstrument = nullptr;
    LabSettings *GroupLab = nullptr;  // the lab that signs survey protocols
    // "Публикация": the broker and the metrics.
    PublishingSettings *GroupPublishing = nullptr;

    // Nothing while "не оценивать" is chosen.
    std::optional<WbgtConditions> wbgtConditions() const;
    // The category and the WBGT conditions come back from settings and go
    // into them whenever they change, so that a restart keeps them.
    void Remember(QSettings *settings);

    void TrackBarYMaxChange();
    void TrackBarYMinChange();
    void TrackBarXKolChange();
    void TrackBarIntervChange();

signals:
    void settingsChanged(const velt::LiveSettings &settings);

private:
    void tellSettings();
    QWidget *buildLimits();
    QWidget *buildScale();
    QWidget *buildInterval();
    QWidget *buildSchedule();
    QWidget *buildCategory();

};

// Marks a limit edit whose text is not a number, so the user sees why it
// will not sound.
void ShowLimitValidity(QLineEdit *edit);

}  // namespace velt
