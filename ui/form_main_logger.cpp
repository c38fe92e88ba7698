// The main window's logger download and the logger chart's quantity.

#include "archive/archive_thread.h"
#include "archive/run_recorder.h"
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
    const int r = StringGridL->RowCount() - 1;
    ++downloadRecords_;
    TabSheet3->AddRow(record.address, LoggerProtocolRow(record), QString::number(record.address));
    ChartValue->FitXTo(0);
    ChartValue->Refresh();
    Progress->Update(r);
}

void TFMain::ButtonZagruzitClick()
{
    if (!meterThere(ButtonZagruzit->text()))
        return;
    ButtonZagruzit->setText(kCaptionDownloading);
    downloadRunning_ = true;
    const RunStart runStart = runStartOf(kRunDownload);
    const ArchiveThread::Run run = archive_ ? archive_->NewRun() : 0;
    downloadRun_ = run;
    downloadRecords_ = 0;
    skippedReadings_ = 0;
    downloadCancel_ = std::make_shared<std::atomic<bool>>(false);
    Progress->Start();
    auto cancel = downloadCancel_;
    auto end = std::make_shared<DownloadOutcome>();
    link_->Run(
        [this, cancel, end, run, runStart](SerialLink &link) {
            // Nothing is cleared: a second download's rows follow the first
            // one's, so that a meter that answers and then falls silent
            // never wipes what is on the page. "Очистить" starts a clean one.
            if (run)
                archive_->BeginRun(run, runStart);
            *end = DownloadLogger(link, *cancel, [this, run](const LoggerRecord &record) {
                // On disk before it is in the table.
                if (run)
                    archive_->Record(run, record, [this, record] { addLoggerRecord(record); });
                else
                    PostTo(this, [this, record] { addLoggerRecord(record); });
            });
        },
        [this, end, run](ExchangeResult result) {
            if (run) {
                // Once the last record has come through the archive.
                const QString ending = !result.ok() ? (result.portGone() ? RunEnding::PortLost : RunEnding::Silent)
                                       : end->end == DownloadEnd::Cancelled ? RunEnding::Cancelled
                                       : end->end == DownloadEnd::NotData   ? RunEnding::NotData
                                                                            : RunEnding::Complete;
                archive_->EndRun(run, ending, [this, result, end] { finishDownload(result, *end); });
                downloadRun_ = 0;
                return;
            }
            finishDownload(result, *end);
        });
}

void TFMain::finishDownload(const ExchangeResult &result, const DownloadOutcome &end)
{
    downloadRunning_ = false;
    keepFocusOffTheClock();
    Progress->Finish();
    ButtonZagruzit->setText(kCaptionDownload);
    if (!result.ok())
        StatusBar->SetText(StatusPanel::Message, result.statusText);
    else
        StatusBar->SetText(StatusPanel::Message, DownloadEndText(end, downloadRecords_));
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
