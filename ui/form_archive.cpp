/*
 * TFArchive browses an ArchiveStore, which is either the local file at path_, opened for reading
 * the first time ensureOpen is called, or a server opened for reading by ConnectServer. Reload
 * fills the run list from ListRuns. OpenRun reads one run into the LoggerPage, computes its
 * assessment, and stores the run's id in opened_; openedSummary uses that id to find the run in
 * runs_. Deleting a run or setting its place goes through a separate store opened for writing,
 * then resets store_ and calls Reload. The many std::function members, such as reportError,
 * confirm and askPlace, replace a dialog or a stored setting whenever they are set.
 */
#include "ui/form_archive.h"
#include "reports/lab_details.h"
#include "reports/survey_protocol.h"
#include "ui/survey_place_dialog.h"

#include "archive/run_recorder.h"
#include "reports/output_target.h"

#include "reports/run_assessment.h"
#include "reports/run_protocol.h"
#include "ui/protocol_details_dialog.h"
#include "ui/chart_view.h"
#include "ui/logger_page.h"
#include "ui/string_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSettings>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <future>
#include <utility>

namespace velt {

// Only widgets and connections are built here. Nothing is read from the archive until Reload or
// OpenRun is called.
TFArchive::TFArchive(const QString &archivePath, QWidget *parent) : QWidget(parent), path_(archivePath)
{
    setObjectName(QStringLiteral("FArchive"));
    setWindowTitle(QStringLiteral("Архив"));

    // Nine columns, one for each of the nine cells Reload writes per run.
    RunList = new QTableWidget(0, 9, this);
    RunList->setObjectName(QStringLiteral("RunList"));
    RunList->setHorizontalHeaderLabels({QStringLiteral("Вид"), QStringLiteral("Начало"), QStringLiteral("Конец"),
                                        QStringLiteral("Прибор"), QStringLiteral("Порт"), QStringLiteral("Записей"),
                                        QStringLiteral("Окончание"), QStringLiteral("Станция"),
                                        QStringLiteral("Место")});
    RunList->setSelectionBehavior(QAbstractItemView::SelectRows);
    RunList->setSelectionMode(QAbstractItemView::SingleSelection);
    RunList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RunList->verticalHeader()->hide();
    RunList->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    RunList->horizontalHeader()->setStretchLastSection(true);

    RunView = new LoggerPage(this);
    RunView->ButtonZagruzit->hide();
    // Row 0 of the page's grid holds the column headers, one for each of the kRecordColumns
    // columns.
    for (int col = 0; col < kRecordColumns; ++col)
        RunView->StringGridL->SetCell(col, 0, kRecordHeaders[col]);
    RunView->ShowTable(true);
    RunTitle = new QLabel(this);
    RunTitle->setObjectName(QStringLiteral("RunTitle"));

    auto *reload = new QPushButton(QStringLiteral("Обновить"), this);
    auto *chartOrTable = new QPushButton(QStringLiteral("График / таблица"), this);
    ButtonExportBook = new QPushButton(QStringLiteral("В книгу…"), this);
    ButtonExportCsv = new QPushButton(QStringLiteral("В CSV…"), this);
    ButtonDelete = new QPushButton(QStringLiteral("Удалить"), this);
    // These stay disabled until OpenRun opens a run; Reload disables them again.
    for (QPushButton *button : {ButtonExportBook, ButtonExportCsv, ButtonDelete})
        button->setEnabled(false);
    ButtonPlace = new QPushButton(QStringLiteral("Место…"), this);
    ButtonPlace->setObjectName(QStringLiteral("ButtonPlace"));
    ButtonSurveyProtocol = new QPushButton(QStringLiteral("Протокол обследования…"), this);
    ButtonSurveyProtocol->setObjectName(QStringLiteral("ButtonSurveyProtocol"));
    for (QPushButton *button : {ButtonPlace, ButtonSurveyProtocol})
        button->setEnabled(false);
    ButtonServer = new QPushButton(QStringLiteral("Сервер архива…"), this);
    ButtonLocal = new QPushButton(QStringLiteral("Архив станции"), this);
    // showSource shows ButtonLocal only while a server is connected.
    ButtonLocal->hide();

    // Two rows, so that the window still fits a small screen: the archive
    // and what was written above, what is done with the opened run below.
    auto *sources = new QHBoxLayout;
    sources->addWidget(reload);
    sources->addWidget(ButtonServer);
    sources->addWidget(ButtonLocal);
    ExportNote = new QLabel(this);
    ExportNote->setObjectName(QStringLiteral("ExportNote"));
    ExportNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sources->addWidget(ExportNote, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(chartOrTable);
    buttons->addWidget(ButtonExportBook);
    buttons->addWidget(ButtonExportCsv);
    buttons->addWidget(ButtonPlace);
    buttons->addWidget(ButtonSurveyProtocol);
    buttons->addWidget(ButtonDelete);

    // The assessment beside the run: a name and its value per row, both
    // wrapped in a narrow column rather than cut.
    auto *assessmentArea = new QWidget(this);
    auto *assessmentLayout = new QVBoxLayout(assessmentArea);
    assessmentLayout->setContentsMargins(0, 0, 0, 0);
    auto *assessmentTitle = new QLabel(QStringLiteral("<b>Оценка по нормам</b>"), assessmentArea);
    RunAssessment = new QTableWidget(0, 2, assessmentArea);
    RunAssessment->setObjectName(QStringLiteral("RunAssessment"));
    RunAssessment->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RunAssessment->setWordWrap(true);
    RunAssessment->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RunAssessment->horizontalHeader()->hide();
    RunAssessment->verticalHeader()->hide();
    RunAssessment->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    RunAssessment->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    RunAssessment->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    assessmentLayout->addWidget(assessmentTitle);
    assessmentLayout->addWidget(RunAssessment, 1);

    auto *viewArea = new QWidget(this);
    auto *viewLayout = new QVBoxLayout(viewArea);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->addWidget(RunTitle);
    auto *besides = new QSplitter(Qt::Horizontal, viewArea);
    besides->addWidget(RunView);
    besides->addWidget(assessmentArea);
    besides->setStretchFactor(0, 3);
    besides->setStretchFactor(1, 2);
    besides->setSizes({760, 420});
    viewLayout->addWidget(besides, 1);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(RunList);
    split->addWidget(viewArea);
    split->setStretchFactor(1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(sources);
    layout->addLayout(buttons);
    resize(1200, 700);

    connect(reload, &QPushButton::clicked, this, &TFArchive::Reload);
    // Clicking the run already open reads it again from the store.
    connect(RunList, &QTableWidget::cellActivated, this, [this](int row, int) { OpenRun(row); });
    connect(RunList, &QTableWidget::cellClicked, this, [this](int row, int) { OpenRun(row); });
    connect(RunView->ComboBoxZ, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Only the series whose number equals the combo index stays visible, so index 2 shows
        // series 2 and hides series 0, 1 and 3.
        for (int series = 0; series < 4; ++series)
            RunView->ChartValue->SetActive(series, series == index);
        RunView->ChartValue->Refresh();
    });
    connect(chartOrTable, &QPushButton::clicked, this, [this] { RunView->ShowTable(!RunView->TableShown()); });
    connect(ButtonExportBook, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Книга"), SuggestedExportPath(".xlsx"),
                                                          QStringLiteral("Книга (*.xlsx)"));
        ProtocolDetails details;
        if (workCategory)
            details.category = workCategory();
        if (wbgtConditions)
            details.wbgt = wbgtConditions();
        // runDecision adds the decision rule and the instrument that matches the opened run's
        // meter model. AskProtocolDetails can then edit the result before the export.
        details = runDecision(details);
        if (!path.isEmpty() && AskProtocolDetails(this, details))
            ExportRun(path.endsWith(QLatin1String(".xlsx")) ? path : path + QStringLiteral(".xlsx"), details);
    });
    connect(ButtonExportCsv, &QPushButton::clicked, this, [this] {
        // For the spreadsheet first: a Russian Excel opens it into columns.
        const QString forExcel = QStringLiteral("CSV для Excel: «;», десятичная запятая (*.csv)");
        const QString forPrograms = QStringLiteral("CSV для программ: «,», десятичная точка (*.csv)");
        // Preset to the Excel filter so that filter is the dialog's default. Any choice other than
        // the programs filter writes the Excel variant.
        QString chosen = forExcel;
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("CSV"), SuggestedExportPath(".csv"),
                                                          forExcel + QStringLiteral(";;") + forPrograms, &chosen);
        if (!path.isEmpty())
            ExportRun(path.endsWith(QLatin1String(".csv")) ? path : path + QStringLiteral(".csv"), {},
                      chosen == forPrograms ? TableFormat::Csv : TableFormat::CsvExcel);
    });
    connect(ButtonDelete, &QPushButton::clicked, this, &TFArchive::DeleteOpenedRun);
    connect(ButtonPlace, &QPushButton::clicked, this, [this] {
        const RunSummary *run = openedSummary();
        if (!run)
            return;
        // A copy is edited, so the run's place changes only when the dialog is accepted and
        // SetOpenedRunPlace writes it.
        SurveyPlace place = run->place;
        if (askPlace ? askPlace(place) : AskSurveyPlace(this, place))
            SetOpenedRunPlace(place);
    });
    connect(ButtonSurveyProtocol, &QPushButton::clicked, this, [this] {
        const RunSummary *run = openedSummary();
        // The survey protocol is built from the survey the run belongs to, so a run without one
        // has nothing to build.
        if (!run || run->place.survey.isEmpty())
            return;
        const QString suggested = QDir(documentsDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                                              : documentsDir)
                                      .filePath(QStringLiteral("Протокол обследования %1.xlsx").arg(run->place.survey));
        const QString path = askSurveyProtocolPath
                                 ? askSurveyProtocolPath(suggested)
                                 : QFileDialog::getSaveFileName(this, QStringLiteral("Протокол обследования"), suggested,
                                                                QStringLiteral("Книга (*.xlsx);;PDF (*.pdf)"));
        if (!path.isEmpty())
            SaveSurveyProtocolTo(path);
    });
    connect(ButtonServer, &QPushButton::clicked, this, [this] {
        QString url;
        if (askServerAddress) {
            // The last address tried is offered as the starting value.
            url = askServerAddress(lastServer_);
        } else {
            bool ok = false;
            url = QInputDialog::getText(this, QStringLiteral("Сервер архива"),
                                        QStringLiteral("Адрес: postgresql://ПОЛЬЗОВАТЕЛЬ:ПАРОЛЬ@СЕРВЕР:ПОРТ/БАЗА"),
                                        QLineEdit::Normal, lastServer_, &ok);
            if (!ok)
                return;
        }
        // Blank input is ignored rather than reported, and surrounding spaces are dropped before
        // parsing.
        if (!url.trimmed().isEmpty())
            ConnectServer(url.trimmed());
    });
    connect(ButtonLocal, &QPushButton::clicked, this, &TFArchive::ConnectLocal);
}

bool TFArchive::ConnectServer(const QString &url)
{
    QString reason;
    const std::optional<ServerAddress> address = ParseServerAddress(url, &reason);
    // A malformed address leaves the current store and source unchanged.
    if (!address) {
        report(QStringLiteral("Сервер архива: %1").arg(reason));
        return false;
    }
    // libpq gives up after its connect timeout; the wait is short and shown.
    // Browsing only reads: nothing on the server is created or changed.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<ArchiveStore> store = ArchiveStore::OpenServerForReading(*address, &reason);
    QApplication::restoreOverrideCursor();
    // Set even when the connection fails, so the next prompt starts from the address just tried.
    lastServer_ = address->display();
    if (!store) {
        report(QStringLiteral("Сервер архива %1 недоступен: %2").arg(address->display(), reason));
        return false;
    }
    // The server store replaces the current one. Because server_ is now true, OpenRun keeps
    // deletion and place editing disabled.
    store_ = std::move(store);
    server_ = true;
    showSource();
    Reload();
    return true;
}

void TFArchive::ConnectLocal()
{
    // With store_ empty, the Reload below makes ensureOpen reopen the local file at path_.
    store_.reset();
    server_ = false;
    showSource();
    Reload();
}

void TFArchive::showSource()
{
    // Only the address without its password ever reaches the title.
    setWindowTitle(server_ ? QStringLiteral("Архив — %1").arg(store_->path()) : QStringLiteral("Архив"));
    // store_->path() is read only when server_ is set, which happens only after ConnectServer has
    // stored a server store.
    ButtonLocal->setVisible(server_);
}

TFArchive::~TFArchive() = default;

// Every error of this window passes through here: to reportError if it is set, otherwise to a
// warning box titled with the window title.
void TFArchive::report(const QString &text)
{
    if (reportError)
        reportError(text);
    else
        QMessageBox::warning(this, windowTitle(), text);
}

bool TFArchive::ensureOpen()
{
    // An open store is kept and reused by later calls.
    if (store_)
        return true;
    // Nothing recorded yet: an empty list, not an error.
    if (!QFileInfo::exists(path_))
        return false;
    QString reason;
    // Browsing only reads: a file that is no archive is named and left as
    // it is, and a missing one is not created.
    store_ = ArchiveStore::OpenForReading(path_, &reason);
    // store_ stays empty after a failure, so each later call tries again and reports again.
    if (!store_)
        report(QStringLiteral("Архив %1 не читается: %2").arg(path_, reason));
    return store_ != nullptr;
}

void TFArchive::Reload()
{
    // The opened run is remembered so the loop at the end can reopen it: after a place change it
    // shows again, and after a deletion it is gone and the view stays empty.
    const qint64 wasOpen = opened_;
    opened_ = 0;
    RunTitle->clear();
    ExportNote->clear();
    RunView->ClearRows();
    for (QPushButton *button : {ButtonExportBook, ButtonExportCsv, ButtonDelete, ButtonPlace, ButtonSurveyProtocol})
        button->setEnabled(false);
    // If the store cannot be opened, runs_ is empty and the list shows no rows.
    runs_ = ensureOpen() ? store_->ListRuns() : QList<RunSummary>();
    RunList->setRowCount(static_cast<int>(runs_.size()));
    for (int row = 0; row < runs_.size(); ++row) {
        const RunSummary &run = runs_[row];
        // The meter column shows the model name, or the numeric meter type when the model is
        // empty.
        const QString meter = run.meterModel.isEmpty() ? QString::number(run.meterType) : run.meterModel;
        const QStringList cells = {RunKindText(run.kind),        run.startedLocal,         run.endedLocal,
                                   meter,                     run.port,                 QString::number(run.rows),
                                   RunEndingText(run.ending),    run.station,              SurveyPlaceText(run.place)};
        for (int col = 0; col < cells.size(); ++col)
            RunList->setItem(row, col, new QTableWidgetItem(cells[col]));
    }
    for (int row = 0; row < runs_.size(); ++row) {
        if (wasOpen && runs_[row].id == wasOpen) {
            RunList->selectRow(row);
            OpenRun(row);
        }
    }
}

void TFArchive::OpenRun(int listRow)
{
    // Out-of-range rows, or an archive that cannot be opened, leave the view as it is.
    if (listRow < 0 || listRow >= runs_.size() || !ensureOpen())
        return;
    const RunSummary &run = runs_[listRow];
    // A damaged run is said, and what could be read is shown. The run shown
    // before is read over.
    ShownRun read;
    read.rows = RunView->TakeRows();
    read.samples = std::exchange(openedSamples_, {});
    QString problem;
    if (!ReadRunToShow(*store_, run, &read, &problem))
        report(problem);
    const QList<ProtocolRow> &shown = read.rows;
    // opened_ is set before the assessment so that openedSummary and runDecision, used by
    // assessmentBasis and showAssessment, find this run.
    opened_ = run.id;
    // The assessment is made on another thread while the table and the
    // chart are filled.
    const AssessmentBasis basis = assessmentBasis();
    std::future<std::optional<ShiftAssessment>> assessed =
        std::async(std::launch::async | std::launch::deferred,
                   [samples = read.samples, request = basis.request, norms = basis.norms.norms] {
                       return AssessSamples(samples, request, norms);
                   });
    RunView->AddRows(read.seqs, shown);
    // The bottom axis is fitted to series 0, from the run's first to its last point.
    RunView->ChartValue->FitXTo(0);
    RunView->ChartValue->Refresh();
    openedSamples_ = std::move(read.samples);
    // get() waits for the assessment, or runs it now if it was deferred.
    showAssessment(basis, assessed.get());
    // A run still under way, or cut off by a crash, has no end to name.
    RunTitle->setText(run.endedLocal.isEmpty()
                          ? QStringLiteral("%1, %2 (не завершён), записей: %3")
                                .arg(RunKindText(run.kind), run.startedLocal)
                                .arg(shown.size())
                          : QStringLiteral("%1, %2 — %3, записей: %4")
                                .arg(RunKindText(run.kind), run.startedLocal, run.endedLocal)
                                .arg(shown.size()));
    for (QPushButton *button : {ButtonExportBook, ButtonExportCsv})
        button->setEnabled(true);
    // The central archive is every station's record: browsed here, never
    // pruned from one workstation.
    ButtonDelete->setEnabled(!server_);
    // Setting a place writes to the archive, so like deletion it is not offered for the server.
    ButtonPlace->setEnabled(!server_);
    ButtonSurveyProtocol->setEnabled(!run.place.survey.isEmpty());
}

namespace {

// The day the run was measured on, which its meter's verification is
// judged at.
QDate runDay(const RunSummary &run) { return run.startedUtc.toLocalTime().date(); }

}  // namespace

TFArchive::AssessmentBasis TFArchive::assessmentBasis() const
{
    AssessmentBasis basis;
    // Without the workCategory hook the category is None.
    basis.request.category = workCategory ? workCategory() : WorkCategory::None;
    if (wbgtConditions)
        basis.request.wbgt = wbgtConditions();
    // An empty ProtocolDetails gives only the rule and the instrument for the opened run's meter
    // model.
    basis.decided = runDecision({});
    basis.request.decision = basis.decided.decision();
    // Norms are loaded only when AssessmentAsked accepts the request; otherwise basis.norms keeps
    // its default value.
    if (AssessmentAsked(basis.request))
        basis.norms = NormsInForce();
    return basis;
}

// Recomputes from the samples kept by OpenRun, for example after the settings change, without
// reading the run again. With no run opened, the table is emptied.
void TFArchive::ShowAssessment()
{
    if (!opened_) {
        RunAssessment->setRowCount(0);
        return;
    }
    const AssessmentBasis basis = assessmentBasis();
    showAssessment(basis, AssessSamples(openedSamples_, basis.request, basis.norms.norms));
}

void TFArchive::showAssessment(const AssessmentBasis &basis, const std::optional<ShiftAssessment> &shift)
{
    RunAssessment->setRowCount(0);
    QList<QPair<QString, QString>> lines;
    // Every nullopt from AssessSamples is shown as the hint to choose a work category.
    if (!shift) {
        lines = {{QStringLiteral("Категория работ не выбрана"), QStringLiteral("выберите её в окне «Настройки»")}};
    } else {
        lines = AssessmentLines(*shift, basis.request, basis.norms.norms);
        if (const auto &instrument = basis.decided.instrument) {
            lines.append({QStringLiteral("Средство измерений"), InstrumentText(*instrument)});
            // openedSummary is dereferenced here, so this relies on opened_ naming a run in runs_,
            // as both callers ensure. Verification is judged on the day the run began.
            if (const QString problem = VerificationProblem(instrument, runDay(*openedSummary())); !problem.isEmpty())
                lines.append({QStringLiteral("Поверка"), problem});
        }
        if (!basis.norms.error.isEmpty())
            lines.append({QStringLiteral("Нормы лаборатории не приняты"), basis.norms.error});
    }
    RunAssessment->setRowCount(static_cast<int>(lines.size()));
    for (int row = 0; row < lines.size(); ++row) {
        RunAssessment->setItem(row, 0, new QTableWidgetItem(lines[row].first));
        RunAssessment->setItem(row, 1, new QTableWidgetItem(lines[row].second));
    }
}

bool TFArchive::ExportRun(const QString &path, ProtocolDetails details, TableFormat csv)
{
    const RunSummary *run = openedSummary();
    if (!run || !ensureOpen())
        return false;
    // The run as the archive holds it, by the same road as velt-cli's and
    // velt-web's exports.
    QString reason;
    // The extension decides the format in any letter case. Only the workbook carries norms and
    // protocol details; CSV ignores the details it is given.
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        details.norms = NormsInForce().norms;
        switch (SaveRunProtocol(*store_, *run, ProtocolFile::Workbook, path, details, &reason)) {
        case RunProtocolResult::Saved:
            break;
        case RunProtocolResult::RunUnreadable:
            report(reason);
            return false;
        case RunProtocolResult::NotWritten:
            report(QStringLiteral("Ошибка записи книги %1!\n%2").arg(path, reason));
            return false;
        }
    } else {
        QString problem;
        RunTableResult table = RunTableResult::Written;
        // The writer returns false when the table cannot be produced. table records why, so an
        // unreadable run is reported as such below and not as a write failure.
        const bool written = WriteFileInPieces(path, [&](const ByteSink &write) {
            table = WriteRunTable(*store_, *run, csv, write, &problem);
            return table == RunTableResult::Written;
        }, &reason);
        // Checked before written, because a failure to read the run also makes written false.
        if (table == RunTableResult::RunUnreadable) {
            report(problem);
            return false;
        }
        if (!written) {
            report(QStringLiteral("Не удалось записать %1: %2").arg(path, reason));
            return false;
        }
    }
    ExportNote->setText(QStringLiteral("Записано: %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

ProtocolDetails TFArchive::runDecision(ProtocolDetails details) const
{
    // Without the decisionRule hook the rule is Simple. All other fields of details pass through
    // unchanged.
    details.rule = decisionRule ? decisionRule() : DecisionRule::Simple;
    const RunSummary *run = openedSummary();
    const QList<InstrumentRecord> records = instruments ? instruments() : InstrumentsInForce().records;
    // With no opened run the model is empty, so the instrument comes from matching an empty model.
    details.instrument = InstrumentForModel(records, run ? run->meterModel : QString());
    return details;
}

const RunSummary *TFArchive::openedSummary() const
{
    // The pointer points into runs_ and is valid only until Reload replaces that list. While
    // opened_ is 0 the result is nullptr.
    for (const RunSummary &run : runs_)
        if (opened_ && run.id == opened_)
            return &run;
    return nullptr;
}

QString TFArchive::SuggestedExportPath(const QString &suffix) const
{
    QString folder = documentsDir;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString started;
    if (const RunSummary *run = openedSummary())
        started = run->startedLocal;
    // Colons are replaced so the run's start time can be part of a file name: "10:15" becomes
    // "10-15".
    started.replace(QLatin1Char(':'), QLatin1Char('-'));
    // With no opened run, trimmed drops the trailing space the empty time would leave.
    const QString stem = QStringLiteral("Протокол измерений микроклимата %1").arg(started).trimmed();
    QString path = QDir(folder).filePath(stem + suffix);
    // If "X.csv" exists, "X (2).csv" is tried, then "X (3).csv", and so on until a free name is
    // found.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
    return path;
}

bool TFArchive::DeleteOpenedRun()
{
    // Server archives are never changed from here, and nothing happens without an opened run.
    if (!opened_ || server_ || !ensureOpen())
        return false;
    const QString question = QStringLiteral("Удалить из архива %1?").arg(RunTitle->text());
    const bool yes = confirm ? confirm(question)
                             : QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    if (!yes)
        return false;
    // The one change this window makes, through a store opened for writing
    // for just that.
    QString reason;
    const std::unique_ptr<ArchiveStore> writable = ArchiveStore::Open(path_, &reason);
    if (!writable || !writable->DeleteRun(opened_)) {
        // If the store opened, its own last error is shown; otherwise the reason it could not be
        // opened.
        report(QStringLiteral("Не удалось удалить: %1").arg(writable ? writable->lastError() : reason));
        return false;
    }
    // The reading store is dropped so that Reload reopens the file and lists it without the
    // deleted run.
    store_.reset();
    Reload();
    return true;
}

bool TFArchive::SetOpenedRunPlace(const SurveyPlace &place)
{
    if (!opened_ || server_)
        return false;
    // An invalid place is reported and nothing is written.
    if (const QString problem = SurveyPlaceProblem(place); !problem.isEmpty()) {
        report(problem);
        return false;
    }
    // Like a deletion, through a store opened for writing for just that.
    QString reason;
    const std::unique_ptr<ArchiveStore> writable = ArchiveStore::Open(path_, &reason);
    if (!writable || !writable->SetPlace(opened_, place)) {
        report(QStringLiteral("Место не записано: %1").arg(writable ? writable->lastError() : reason));
        return false;
    }
    // Reload reopens the same run, since its id is unchanged, so the new place shows in the list
    // and the view.
    store_.reset();
    Reload();
    return true;
}

bool TFArchive::SaveSurveyProtocolTo(const QString &named)
{
    const RunSummary *run = openedSummary();
    if (!run || run->place.survey.isEmpty() || !ensureOpen())
        return false;
    const bool pdf = named.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    // ".pdf" in any case gives a PDF. ".xlsx" is kept as it is, and any other name gets ".xlsx"
    // appended, so "survey" becomes "survey.xlsx".
    const QString path = pdf || named.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? named : named + QStringLiteral(".xlsx");
    SurveyProtocolRequest request;
    request.survey = run->place.survey;
    request.lab = LabInForce().lab;
    // The measurer's name comes from the program's stored setting protocol/operator and is empty
    // when it has not been set.
    request.measuredBy = QSettings(QStringLiteral("velt-monitor"), QStringLiteral("velt-monitor"))
                             .value(QStringLiteral("protocol/operator"))
                             .toString();
    request.rule = decisionRule ? decisionRule() : DecisionRule::Simple;
    request.instruments = instruments ? instruments() : InstrumentsInForce().records;
    request.norms = NormsInForce().norms;
    if (workCategory)
        request.category = workCategory();
    QString reason;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const SurveyProtocolResult result =
        MakeSurveyProtocol(*store_, request, pdf ? ProtocolFile::Pdf : ProtocolFile::Workbook, path, &reason);
    QApplication::restoreOverrideCursor();
    if (result != SurveyProtocolResult::Saved) {
        report(QStringLiteral("Протокол обследования «%1» не записан: %2").arg(request.survey, reason));
        return false;
    }
    // Like the exports, the written path is shown in the note below the list.
    ExportNote->setText(QStringLiteral("Записано: %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

}  // namespace velt
