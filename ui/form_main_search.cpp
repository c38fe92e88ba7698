// The main window's search for the meter: its identification once a port
// answers, searching again when it goes, and the port the user names.

#include "link/identification.h"
#include "link/status_texts.h"
#include "ui/form_main.h"
#include "ui/form_options.h"
#include "ui/live_page.h"
#include "ui/meter_notice.h"
#include "ui/port_chooser.h"
#include "ui/status_panels.h"

#include <QPushButton>

namespace velt {

// Called by the timer while no meter is known. Until the link finds one, the status says so. The
// first callback gives the type code early. The second gives the full identification: a failure
// starts a new search, and a success stores the meter and enables Start only for a supported
// model.
void TFMain::TimerDetektTimer()
{
    if (!link_->DeviceFound()) {
        StatusBar->SetText(StatusPanel::Message, kTextNotFound);
        return;
    }
    NoMeter->Clear();
    // The identification runs once: nothing searches or identifies again.
    TimerDetekt.stop();
    const QString port = link_->PortName();
    StatusBar->SetText(StatusPanel::Port, port);
    link_->Identify(
        [this](std::int8_t type) {
            DeviceType = type;
            StatusBar->SetText(StatusPanel::TypeCode, TypeCodeText(type));
        },
        [this, port](ExchangeResult result, Identification id) {
            if (!result.ok()) {
                StatusBar->SetText(StatusPanel::Message, result.statusText);
                if (!result.portGone())  // that one searches again already
                    searchAgain();
                return;
            }
            DeviceType = id.DeviceType;
            // Without a subtype in the answer, the earlier value stays, which is zero after a new
            // search.
            if (id.DeviceSubType)
                DeviceSubType = *id.DeviceSubType;
            meter_ = KnownMeter{port, id};
            const IdentificationView view = ViewOf(id);
            StatusBar->SetText(StatusPanel::TypeCode, view.typeText);
            if (view.modelText)
                StatusBar->SetText(StatusPanel::Model, *view.modelText);
            if (FOptions)
                FOptions->ShowMeterModel(meter_->model());
            showVerification();
            if (view.supported) {
                ButtonStartStop->setEnabled(true);
                ButtonStartStop->setToolTip(QString());
                if (FOptions)
                    FOptions->SetMeterSupported();
            }
        });
}

// Clears everything known of the meter and starts the detection timer again. The Start button is
// disabled only when no session timer runs, so a running session keeps its Stop button.
void TFMain::searchAgain(const QStringList &ports)
{
    for (StatusPanel panel : {StatusPanel::Port, StatusPanel::Model, StatusPanel::TypeCode})
        StatusBar->SetText(panel, QString());
    DeviceType = 0;
    DeviceSubType = 0;
    meter_.reset();
    showVerification();
    if (!TimerInterval.isActive() && !TimerPeriod.isActive()) {
        ButtonStartStop->setEnabled(false);
        ButtonStartStop->setToolTip(kTextWaitsForMeter);
    }
    if (ports.isEmpty())
        link_->SearchAgain();
    else
        link_->SearchPorts(ports);
    TimerDetekt.start();
}

// An empty answer, such as a cancelled dialog, leaves the search as it is.
void TFMain::ChoosePortClick()
{
    const QString port = options_.askPort ? options_.askPort() : ChooseMeterPort(this);
    if (!port.isEmpty())
        searchAgain({port});
}

// Asks only whether the link has found a device, so this is true even before identification has
// finished.
bool TFMain::meterThere(const QString &buttonCaption)
{
    if (link_->DeviceFound())
        return true;
    NoMeter->ShowRefused(buttonCaption);
    StatusBar->SetText(StatusPanel::Message, kTextNotFound);
    return false;
}

}  // namespace velt
