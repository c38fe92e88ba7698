// The main window's archive: the central archive its runs are forwarded
// to, and the window "Архив".

#include "archive/archive_forwarder.h"
#include "archive/archive_thread.h"
#include "ui/form_archive.h"
#include "ui/form_main.h"
#include "ui/status_panels.h"
#include "ui/window_toggle.h"

#include <QLabel>
#include <QStatusBar>

namespace velt {

// Creates the forwarder over the archive file and a status-bar label that starts hidden. The label
// is shown only while the forwarder reports rows waiting, so a count of zero hides it again. The
// connections are made before start(), so any signal the forwarder sends once started reaches the
// label.
void TFMain::startForwarding(const ServerAddress &server)
{
    forwarder_ = new ArchiveForwarder(options_.archivePath, server, this);
    ArchiveBacklog = new QLabel(statusBar());
    ArchiveBacklog->setObjectName(QStringLiteral("ArchiveBacklog"));
    ArchiveBacklog->setStyleSheet(QStringLiteral("QLabel { color: #8a5a00; }"));
    ArchiveBacklog->setContentsMargins(4, 0, 6, 0);
    ArchiveBacklog->hide();
    statusBar()->addPermanentWidget(ArchiveBacklog);
    connect(forwarder_, &ArchiveForwarder::waiting, this, [this](qint64 rows) {
        ArchiveBacklog->setText(BacklogText(rows));
        ArchiveBacklog->setVisible(rows > 0);
    });
    // Each of these two signals passes its text straight to the tooltip, so the tooltip holds
    // whatever the server's latest state message was.
    connect(forwarder_, &ArchiveForwarder::serverUnavailable, ArchiveBacklog, &QLabel::setToolTip);
    connect(forwarder_, &ArchiveForwarder::serverAvailable, ArchiveBacklog, &QLabel::setToolTip);
    forwarder_->start();
}

// With no archive path there is nothing to show, so only a status message is given. The window is
// built once and kept. Its callbacks read settings_ each time they are called, so later changes in
// the settings window reach it without rebuilding it.
void TFMain::N10Click()
{
    if (options_.archivePath.isEmpty()) {
        StatusBar->SetText(StatusPanel::Message, QStringLiteral("Архив выключен: программа запущена с --no-archive"));
        return;
    }
    if (!FArchive) {
        FArchive = new TFArchive(options_.archivePath, this);
        FArchive->workCategory = [this] { return settings_.category; };
        FArchive->wbgtConditions = [this] { return settings_.wbgt; };
        FArchive->decisionRule = [this] { return settings_.rule; };
        FArchive->instruments = [this] { return settings_.instruments; };
        // A child of the main window that still opens as a window of its own.
        FArchive->setWindowFlag(Qt::Window);
    }
    // Whatever is under way has been committed by the time the list is read.
    if (archive_)
        archive_->Then([this] { FArchive->Reload(); });
    else
        FArchive->Reload();
    ShowInFront(FArchive);
}

}  // namespace velt
