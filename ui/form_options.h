#pragma once

#include "measure/wbgt_reference.h"
#include "measure/work_category.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QSlider;
class QTimer;

namespace velt {

class ChartView;
class PublishingSettings;

// The settings window "Настройки": alarm limits and sound, the logger
// chart's vertical range, the live charts' window width, the read interval
// and the scheduled measurement. The monitoring reads its controls directly.
class TFOptions : public QWidget {
    Q_OBJECT
public:
    explicit TFOptions(QWidget *parent = nullptr);

    // What the sliders act on: the logger chart and the read timer.
    void Attach(ChartView *chartValue, QTimer *timerInterval);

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
    // "Публикация": the broker and the metrics.
    PublishingSettings *GroupPublishing = nullptr;

    WorkCategory category() const;
    // Nothing while "не оценивать" is chosen.
    std::optional<WbgtConditions> wbgtConditions() const;
    // The category and the WBGT conditions come back from settings and go
    // into them whenever they change, so that a restart keeps them.
    void Remember(QSettings *settings);

    void TrackBarYMaxChange();
    void TrackBarYMinChange();
    void TrackBarXKolChange();
    void TrackBarIntervChange();

private:
    QWidget *buildLimits();
    QWidget *buildScale();
    QWidget *buildInterval();
    QWidget *buildSchedule();
    QWidget *buildCategory();

    ChartView *chartValue_ = nullptr;
    QTimer *timerInterval_ = nullptr;
};

// Marks a limit edit whose text is not a number, so the user sees why it
// will not sound.
void ShowLimitValidity(QLineEdit *edit);

}  // namespace velt
