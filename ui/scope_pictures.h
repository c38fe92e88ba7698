#pragma once

#include <QFrame>
#include <QPixmap>

class QLabel;

namespace velt {

class ChartView;

// The screen of an oscilloscope: a dark cyan graticule of 10 x 8 squares
// with dotted centre lines and small marks along them.
QPixmap GraticulePicture(const QSize &size);

// A chart in the bezel of an oscilloscope screen, in a lowered panel.
class ScopePanel : public QFrame {
    Q_OBJECT
public:
    explicit ScopePanel(ChartView *chart, QWidget *parent = nullptr);
    ChartView *chart() const { return chart_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChartView *chart_;
};

// A live chart as the monitoring page shows it: the graticule behind the
// lines, no axes, title, legend or frame, a fixed vertical range.
void StyleAsScope(ChartView *chart, double yMin, double yMax);

// A lowered panel with one or two captions on the left and one or two large
// seven-segment readouts on the right, the first red, the second yellow.
class DigitPanel : public QFrame {
    Q_OBJECT
public:
    DigitPanel(const QString &firstCaption, const QString &secondCaption, QWidget *parent = nullptr);
    QLabel *first() const { return first_; }
    QLabel *second() const { return second_; }
    QLabel *firstCaption() const { return firstCaption_; }
    // Three short lines of small text under the first caption, hidden
    // until used; their room is kept, so that showing them never moves the
    // digits. The third heads the second row, over its caption.
    QLabel *firstNote() const { return firstNote_; }
    QLabel *firstNoteSecondLine() const { return firstNoteSecondLine_; }
    QLabel *firstNoteThirdLine() const { return firstNoteThirdLine_; }
    QLabel *secondCaption() const { return secondCaption_; }

private:
    QLabel *first_ = nullptr;
    QLabel *second_ = nullptr;
    QLabel *firstCaption_ = nullptr;
    QLabel *firstNote_ = nullptr;
    QLabel *firstNoteSecondLine_ = nullptr;
    QLabel *firstNoteThirdLine_ = nullptr;
    QLabel *secondCaption_ = nullptr;
};

// A readout of a DigitPanel framed in amber while its quantity is at or
// beyond a limit: seen as well as heard, whatever the digits' colour.
void SetReadoutFramed(QLabel *readout, bool framed);

inline const QString kDigitFace = QStringLiteral("Digital Readout Thick Upright");

}  // namespace velt
