#pragma once

#include "link/no_meter_advice.h"

#include <QFrame>

class QLabel;
class QPushButton;

namespace velt {

// The banner over the main window while no meter answers: it stays until
// the meter is found, says what to check, and offers to search again or to
// pick the port by hand.
class MeterNotice : public QFrame {
    Q_OBJECT
public:
    explicit MeterNotice(QWidget *parent = nullptr);

    // A pass over the ports found nothing.
    void ShowMissing(const SearchPass &pass);
    // A button that needs the meter was pressed while there is none.
    void ShowRefused(const QString &buttonCaption);
    // The meter answered: the banner goes.
    void Clear();

    QString text() const;

    QLabel *Advice = nullptr;
    QLabel *Refusal = nullptr;
    QPushButton *ButtonSearch = nullptr;
    QPushButton *ButtonChoosePort = nullptr;

signals:
    void searchAgainRequested();
    void choosePortRequested();
};

}  // namespace velt
