#pragma once

#include "archive/archive_store.h"
#include "measure/instrument_record.h"
#include "measure/norms.h"
#include "measure/shift_assessment.h"
#include "measure/wbgt_reference.h"
#include "reports/csv_text.h"
#include "reports/protocol_summary.h"
#include "reports/run_assessment.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QTableWidget;

namespace velt {

class LoggerPage;

// The window "Архив": the recorded runs, newest first, and the run opened
// in the logger page's table and chart beside its assessment by the norms.
// A run can be exported as the protocol workbook or as CSV, and deleted.
class TFArchive : public QWidget {
    Q_OBJECT
public:
    explicit TFArchive(const QString &archivePath, QWidget *parent = nullptr);
    ~TFArchive() override;

    QTableWidget *RunList = nullptr;
    LoggerPage *RunView = nullptr;
    QLabel *RunTitle = nullptr;
    QLabel *ExportNote = nullptr;  // "Записано: FILE" after an export
    // The opened run's assessment as "name, value" rows, by the category
    // and WBGT conditions of the settings.
    QTableWidget *RunAssessment = nullptr;
    QPushButton *ButtonExportBook = nullptr, *ButtonExportCsv = nullptr, *ButtonDelete = nullptr;
    QPushButton *ButtonServer = nullptr, *ButtonLocal = nullptr;
    // "Место…" of the opened run in its survey; "Протокол обследования…" of
    // the survey the opened run belongs to.
    QPushButton *ButtonPlace = nullptr, *ButtonSurveyProtocol = nullptr;

    // Lists the runs again; the run that was open stays open while the
    // archive still holds it.
    void Reload();
    // The run in the list's row, into the table and chart.
    void OpenRun(int listRow);
    qint64 openedRun() const { return opened_; }
    // The opened run as a workbook (.xlsx) or CSV (csv: for programs or for
    // the spreadsheet); false with a message.
    // details: the protocol's header and category; the meter is the run's.
    bool ExportRun(const QString &path, ProtocolDetails details = {}, TableFormat csv = TableFormat::Csv);
    // The name the export dialogues propose for the opened run: the
    // protocol's name with the run's start, in the documents folder.
    QString SuggestedExportPath(const QString &suffix) const;
    // Where the proposals go; empty: the user's documents folder.
    QString documentsDir;
    // The category of work and the WBGT conditions in force, for the
    // assessment and the workbook's verdict.
    std::function<WorkCategory()> workCategory;
    std::function<std::optional<WbgtConditions>()> wbgtConditions;
    // The rule a class is decided by, and the lab's records of its meters:
    // a run is judged with the accuracy of the model that recorded it.
    // Empty: the simple rule, and the instruments file in force.
    std::function<DecisionRule()> decisionRule;
    std::function<QList<InstrumentRecord>()> instruments;
    // The opened run's assessment again, after the settings changed.
    void ShowAssessment();
    bool DeleteOpenedRun();
    // Marks the opened run of this workstation's archive with place; it is
    // forwarded again to the central archive. False with a message.
    bool SetOpenedRunPlace(const SurveyPlace &place);
    // The protocol of the opened run's survey, all its runs judged, as a
    // workbook (.xlsx) or PDF; false with a message.
    bool SaveSurveyProtocolTo(const QString &path);
    // Asks for a place, filled in with the run's; empty: a dialog asks.
    std::function<bool(SurveyPlace &)> askPlace;
    // Asks where the survey's protocol goes; empty: a file dialog asks.
    std::function<QString(const QString &suggested)> askSurveyProtocolPath;

    // "Сервер архива…": every station's runs on a central archive, read
    // only. False with a message when the address is wrong or the server
    // cannot be reached; the window stays on what it showed.
    bool ConnectServer(const QString &url);
    // Back to this workstation's archive.
    void ConnectLocal();
    bool onServer() const { return server_; }

    // Asks for the server's address; empty: a dialog asks.
    std::function<QString(const QString &suggested)> askServerAddress;

    // Replies to "delete this run?"; empty: a message box asks.
    std::function<bool(const QString &question)> confirm;
    std::function<void(const QString &text)> reportError;

private:
    bool ensureOpen();
    void report(const QString &text);

    void showSource();
    // The rule and the record of the opened run's meter.
    ProtocolDetails runDecision(ProtocolDetails details) const;
    // What the opened run is assessed by: the settings in force, the rule
    // and record of its meter, and the lab's norms when they are needed.
    struct AssessmentBasis {
        AssessmentRequest request;
        ProtocolDetails decided;
        NormsLoad norms;
    };
    AssessmentBasis assessmentBasis() const;
    // Its lines; no assessment: the request asked for none.
    void showAssessment(const AssessmentBasis &basis, const std::optional<ShiftAssessment> &shift);

    QString path_;
    std::unique_ptr<ArchiveStore> store_;
    bool server_ = false;
    QString lastServer_;  // shown without its password
    QList<RunSummary> runs_;
    qint64 opened_ = 0;
    // The opened run's listing, null when none is open.
    const RunSummary *openedSummary() const;
    // The opened run's readings as the assessment weighs them.
    QList<AssessedSample> openedSamples_;
};

}  // namespace velt
