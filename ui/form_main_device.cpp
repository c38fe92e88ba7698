// The main window's exchanges with the meter's memory cells and clock.

#include "link/post.h"
#include "logger/device_clock.h"
#include "logger/memory_cells.h"
#include "ui/form_main.h"
#include "ui/status_panels.h"
#include "ui/string_grid.h"

#include <QClipboard>
#include <QPushButton>
#include <QGuiApplication>
#include <QSpinBox>

namespace velt {

// DeviceType is copied at the click, so the exchange uses the type known then even if a new search
// resets it before the link runs this. The first function does the exchange with the meter and
// passes every widget change through PostTo. The second shows the result once the exchange ends.
void TFMain::ButtonReadMemoClick()
{
    if (!meterThere(ButtonReadMemo->text()))
        return;
    const std::int8_t deviceType = DeviceType;
    link_->Run(
        [this, deviceType](SerialLink &link) {
            PostTo(this, [this] { StatusBar->SetText(StatusPanel::Message, kTextMemoryReading); });
            ReadMemoryCells(link, deviceType, [this](int row, int column, const QString &text) {
                // SetCell takes the column before the row; the reader hands them over the other
                // way round.
                PostTo(this, [this, row, column, text] { StringGridM->SetCell(column, row, text); });
            });
        },
        [this](ExchangeResult result) { StatusBar->SetText(StatusPanel::Message, result.ok() ? kTextMemoryDone : result.statusText); });
}

// Needs no meter: it copies the rows already in the memory table.
void TFMain::Button1Click()
{
    QGuiApplication::clipboard()->setText(ClipboardText(StringGridM->grid().Rows()));
    StatusBar->SetText(StatusPanel::Message, QStringLiteral("Скопировано в буфер обмена"));
}

void TFMain::ButtonSaveClick()
{
    if (!meterThere(ButtonSave->text()))
        return;
    // A field still being edited counts with what it shows once corrected.
    for (QSpinBox *field : {CSpinEditChas, CSpinEditMin, CSpinEditDen, CSpinEditMes, CSpinEditGod})
        field->interpretText();
    // The values are read here and captured by copy, so edits made after the click do not change
    // the time that is sent.
    const ClockFields fields{CSpinEditChas->value(), CSpinEditMin->value(), CSpinEditDen->value(),
                             CSpinEditMes->value(), CSpinEditGod->value()};
    link_->Run(
        [this, fields](SerialLink &link) {
            PostTo(this, [this] { StatusBar->SetText(StatusPanel::Message, kTextClockWriting); });
            SetMeterClock(link, fields);
        },
        [this](ExchangeResult result) { StatusBar->SetText(StatusPanel::Message, result.ok() ? kTextClockDone : result.statusText); });
}

}  // namespace velt
