// The main window's logger download and the logger chart's quantity.

#include "link/post.h"
#include "logger/logger_download.h"
#include "ui/chart_view.h"
#include "ui/download_progress.h"
#include "ui/form_main.h"
#include "ui/logger_page.h"
#include "ui/status_panels.h"
#include "ui/string_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include <atomic>
#include <memory>

namespace velt {

namespace {

// The four logger curves: quantity and the colour its points are drawn in.
struct LoggerCurve {
    int series;
    QColor colour;
};
const LoggerCurve kCurves[4] = {{0, QColor(255, 0, 0)},      // Series1: THC
                                {1, QColor(0, 255, 0)},      // Series2: RH
                                {2, QColor(255, 255, 0)},    // Series3: ta
                                {3, QColor(0, 255, 255)}};   // Series4: tg'

}  // namespace

void TFMain::ComboBoxZChange(int index)
{
    if (index < 0 || index > 3)
        return;
    for (int series = 0; series < 4; ++series)
        ChartValue->SetActive(series, series == index);
    ChartValue->Refresh();
}

void TFMain::addLoggerRecord(const LoggerRecord &record)
{
    const MeasurementRecord row = LoggerRow(record);
    const int r = StringGridL->RowCount() - 1;
    StringGridL->grid().SetRow(r, row.cells());
    const QString label = QString::number(record.address);
    const float values[4] = {row.derived.THC, row.RH, row.ta, row.derived.tgPrime};
    for (int i = 0; i < 4; ++i)
        ChartValue->AddXY(kCurves[i].series, record.address, RoundToTenth(values[i]), label);
    StringGridL->SetRowCount(r + 2);
    ChartValue->FitXTo(0);
    ChartValue->Refresh();
    Progress->Update(r);
}

void TFMain::clearLoggerView()
{
    StringGridL->SetRowCount(1);
    StringGridL->SetRowCount(2);
    for (const LoggerCurve &curve : kCurves) {
        ChartValue->Clear(curve.series);
        ChartValue->SetColour(curve.series, curve.colour);
    }
    ChartValue->Refresh();
}

void TFMain::ButtonZagruzitClick()
{
    ButtonZagruzit->setText(kCaptionDownloading);
    downloadRunning_ = true;
    skippedReadings_ = 0;
    downloadCancel_ = std::make_shared<std::atomic<bool>>(false);
    Progress->Start();
    auto cancel = downloadCancel_;
    auto end = std::make_shared<DownloadEnd>(DownloadEnd::LastAddress);
    link_->Run(
        [this, cancel, end](SerialLink &link) {
            // Each download starts afresh, so that every row and point
            // belongs to this download and each point's time label to its
            // own record; but only once the meter has answered: a download
            // that gets no answer leaves the last one on the page.
            PostTo(this, [this] { clearLoggerView(); });
            *end = DownloadLogger(link, *cancel, [this](const LoggerRecord &record) {
                PostTo(this, [this, record] { addLoggerRecord(record); });
            });
        },
        [this, end](ExchangeResult result) {
            downloadRunning_ = false;
            keepFocusOffTheClock();
            Progress->Finish();
            ButtonZagruzit->setText(kCaptionDownload);
            const int records = StringGridL->RowCount() - 2;
            if (!result.ok())
                StatusBar->SetText(3, result.statusText);
            else if (*end == DownloadEnd::Cancelled)
                StatusBar->SetText(3, QStringLiteral("Загрузка отменена, записей: %1").arg(records));
            else if (records == 0)
                StatusBar->SetText(3, kTextLoggerEmpty);
            else
                StatusBar->SetText(3, QStringLiteral("Загрузка завершена, записей: %1").arg(records));
        });
}

void TFMain::CancelDownload()
{
    if (downloadCancel_)
        downloadCancel_->store(true);
    keepFocusOffTheClock();
    Progress->ButtonCancel->setEnabled(false);
}

void TFMain::keepFocusOffTheClock()
{
    // A progress bar that goes, or its button disabled, would hand the focus
    // on along the chain, into the clock's fields, where a stray key changes
    // the time to be sent.
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == Progress || Progress->isAncestorOf(focus)))
        PageControl->setFocus(Qt::OtherFocusReason);
}

}  // namespace velt
