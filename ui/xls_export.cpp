#include "ui/xls_export.h"

#include "reports/measurement_protocol.h"
#include "reports/protocol_book.h"
#include "reports/protocol_pdf.h"
#include "ui/logger_page.h"
#include "ui/form_main.h"
#include "ui/live_page.h"
#include "ui/protocol_details_dialog.h"
#include "text/quiet_messages.h"
#include "ui/status_panels.h"
#include "ui/string_grid.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QUrl>

namespace velt {

namespace {

// The rows the export takes: the live readings on the charts when the live
// page is selected, else the logger table's.
QList<ProtocolRow> currentProtocol(TFMain &form)
{
    const bool livePage = form.PageControl->currentIndex() == 0;
    return livePage ? form.TabSheet1->readings() : form.TabSheet3->rows();
}

// The header of the protocol: asked, with the meter and category as the
// window knows them.
bool detailsFor(TFMain &form, ProtocolDetails &details)
{
    details = form.protocolDetails();
    const MainOptions &options = form.options();
    return options.askProtocolDetails ? options.askProtocolDetails(details) : AskProtocolDetails(&form, details);
}

void report(TFMain &form, const QString &text)
{
    if (form.options().reportError)
        form.options().reportError(text);
    else
        QMessageBox::critical(&form, QStringLiteral("Ошибка"), text);
}

// A protocol of no rows is no protocol: said, and nothing written or printed.
bool hasRows(TFMain &form, const QList<ProtocolRow> &rows)
{
    if (!rows.isEmpty())
        return true;
    const QString text = QStringLiteral("Нет данных для протокола");
    if (form.options().reportError)
        form.options().reportError(text);
    else
        QMessageBox::information(&form, kApplicationTitle, text);
    return false;
}

QString documentsFolder(const MainOptions &options)
{
    QString folder = options.documentsDir;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    return folder;
}

}  // namespace

QString ProtocolFilePath(const QString &folder, const QDateTime &moment)
{
    const QString stem =
        QStringLiteral("Протокол измерений микроклимата %1").arg(moment.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
    QString path = QDir(folder).filePath(stem + QStringLiteral(".xlsx"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1 (%2).xlsx").arg(stem).arg(n));
    return path;
}

QString XlsExport(TFMain &form)
{
    const QList<ProtocolRow> rows = currentProtocol(form);
    ProtocolDetails details;
    if (!detailsFor(form, details))
        return {};
    const MainOptions &options = form.options();
    const QString path = ProtocolFilePath(documentsFolder(options), QDateTime::currentDateTime());
    QString reason;
    if (!SaveProtocol(ProtocolFile::Workbook, path, rows, details, &reason)) {
        const QString text = QStringLiteral("Ошибка записи книги %1!\n%2").arg(QDir::toNativeSeparators(path), reason);
        if (options.reportError)
            options.reportError(text);
        else
            QMessageBox::critical(&form, QStringLiteral("Ошибка"), text);
        return {};
    }

    form.StatusBar->SetText(StatusPanel::Message, QStringLiteral("Записано: %1").arg(QDir::toNativeSeparators(path)));
    bool opened = false;
    if (options.openFile) {
        opened = options.openFile(path);
    } else {
        // Where the desktop has no launcher, Qt says so on the terminal; the
        // message below names the file instead.
        const QuietMessages quiet({QStringLiteral("Unable to detect a launcher")});
        opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    if (!opened) {
        const QString text = QStringLiteral("Книга записана в файл %1.\nПрограмма для открытия таблиц не найдена.")
                                 .arg(QDir::toNativeSeparators(path));
        if (options.reportError)
            options.reportError(text);
        else
            QMessageBox::information(&form, kApplicationTitle, text);
    }
    return path;
}

QString PdfExport(TFMain &form)
{
    const QList<ProtocolRow> rows = currentProtocol(form);
    if (!hasRows(form, rows))
        return {};
    ProtocolDetails details;
    if (!detailsFor(form, details))
        return {};
    const MainOptions &options = form.options();
    QString suggested = ProtocolFilePath(documentsFolder(options), QDateTime::currentDateTime());
    suggested.replace(suggested.size() - 5, 5, QStringLiteral(".pdf"));
    QString path = options.askPdfPath ? options.askPdfPath(suggested)
                                      : QFileDialog::getSaveFileName(&form, QStringLiteral("Протокол в PDF"), suggested,
                                                                     QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return {};
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    QString reason;
    if (!SaveProtocol(ProtocolFile::Pdf, path, rows, details, &reason)) {
        report(form, QStringLiteral("Не удалось записать %1: %2").arg(QDir::toNativeSeparators(path), reason));
        return {};
    }
    form.StatusBar->SetText(StatusPanel::Message, QStringLiteral("Записано: %1").arg(QDir::toNativeSeparators(path)));
    return path;
}

bool PrintProtocol(TFMain &form)
{
    const QList<ProtocolRow> rows = currentProtocol(form);
    if (!hasRows(form, rows))
        return false;
    ProtocolDetails details;
    if (!detailsFor(form, details))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(kProtocolTitle);
    // The pages are laid out on the whole sheet, their own margins included.
    printer.setFullPage(true);
    QPrintDialog dialog(&printer, &form);
    dialog.setWindowTitle(QStringLiteral("Печать протокола"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (!PaintProtocol(printer, rows, details)) {
        report(form, QStringLiteral("Протокол не удалось напечатать: принтер недоступен"));
        return false;
    }
    return true;
}

}  // namespace velt
