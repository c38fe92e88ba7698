// The protocol in the window: the ТНС verdict beside the live digits for
// the category chosen in the settings, and the header, category and pages
// of the workbook and PDF exports.

#include "measure/measurement_record.h"
#include "measure/thc_judgement.h"
#include "reports/protocol_pdf.h"
#include "tests/support/meter_fixture.h"
#include "tests/support/program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/xlsx_reader.h"
#include "ui/form_options.h"
#include "ui/live_page.h"
#include "ui/string_grid.h"
#include "ui/xls_export.h"

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QFile>
#include <QDir>
#include <QRegularExpression>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using velt::test::Program;
using velt::WorkCategory;

// Registers WorkCategory with Qt's meta-type system, which QTest::addColumn and QFETCH need in
// order to carry it as a column of the data-driven tests below.
Q_DECLARE_METATYPE(velt::WorkCategory)

class TestProtocolWindow : public QObject {
    Q_OBJECT
private slots:
    void verdictBesideTheThcDigits_data();
    void verdictBesideTheThcDigits();
    void exportsCarryTheHeaderAndCategory();
    void emptyProtocolIsSaidNotWritten();
    void labNormsGiveTheLiveClass_data();
    void labNormsGiveTheLiveClass();
    void instrumentRecordDecidesTheLiveClass_data();
    void instrumentRecordDecidesTheLiveClass();
};

// Each row pairs a work category with one meter reading, given as the raw integer words the
// simulator returns, and the sign the verdict label must start with. The first two rows share one
// reading, so only the category separates a hidden verdict from "▲".
void TestProtocolWindow::verdictBesideTheThcDigits_data()
{
    QTest::addColumn<WorkCategory>("category");
    QTest::addColumn<int>("rh");  // words in tenths
    QTest::addColumn<int>("ta");
    QTest::addColumn<int>("tg");
    QTest::addColumn<QString>("sign");  // empty: no verdict shown
    QTest::newRow("no category") << WorkCategory::None << 600 << 300 << 350 << "";
    QTest::newRow("hot shop, IIа") << WorkCategory::IIa << 600 << 300 << 350 << "▲";
    QTest::newRow("cold store, IIа") << WorkCategory::IIa << 400 << 150 << 150 << "▼";
    QTest::newRow("warm room, Iб") << WorkCategory::Ib << 600 << 250 << 300 << "✓";
}

// The simulated meter answers with the row's reading and the category is picked in the options. A
// session runs until the live grid has filled, then the two labels are compared with a verdict
// computed here from the same reading.
void TestProtocolWindow::verdictBesideTheThcDigits()
{
    QFETCH(WorkCategory, category);
    QFETCH(int, rh);
    QFETCH(int, ta);
    QFETCH(int, tg);
    QFETCH(QString, sign);
    velt::sim::MeterModel model;
    model.readings = {{static_cast<std::uint16_t>(rh), static_cast<std::uint16_t>(ta), static_cast<std::uint16_t>(tg)}};
    Program p(model);
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    // The enumerator's value is used directly as the combo box index, so the order of the
    // WorkCategory values and the order of the combo's items must agree.
    p.FOptions.ComboBoxCategory->setCurrentIndex(static_cast<int>(category));
    m.TimerInterval.setInterval(300);
    m.ButtonStartStop->click();
    // At least three rows in the live grid counts as a reading having been shown. On a timeout the
    // program's status line goes into the failure message, so a silent meter can be told from a
    // slow one.
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridD->RowCount() >= 3; }, 10000),
             qPrintable("waiting for a reading; status: " + p.status()));
    // The second click stops the session, so no later reading changes the labels while they are
    // checked.
    m.ButtonStartStop->click();

    QLabel *verdict = m.TabSheet1->LabelThcVerdict;
    QLabel *conditionsClass = m.TabSheet1->LabelThcClass;
    // An empty sign marks the row without a category: both labels must then stay hidden, and
    // nothing else is checked.
    if (sign.isEmpty()) {
        QVERIFY2(verdict->isHidden(), "nothing changes on screen without a category");
        QVERIFY(conditionsClass->isHidden());
        return;
    }
    QVERIFY(!verdict->isHidden());
    // The category and the class under the verdict.
    QVERIFY(!conditionsClass->isHidden());
    // Only the start of the class text is fixed: the category's own text followed by " · класс ".
    // The class after it is left to the norms.
    QVERIFY2(conditionsClass->text().startsWith(velt::WorkCategoryText(category) + QStringLiteral(" · класс ")),
             qPrintable(conditionsClass->text()));
    // The expected verdict is worked out apart from the window. A record is built from the same
    // words, and its derived ТНС is rounded to one decimal. It is then judged against the
    // category's permissible range in the built-in norms, whose optional must hold a value for
    // every category in the rows.
    const velt::MeasurementRecord record = velt::MakeRecord({}, rh, ta, tg, velt::TgShown::Measured);
    const velt::ThcVerdict expected =
        velt::VerdictOnThc(velt::RoundToTenth(record.derived.THC), *velt::PermissibleThc(category, velt::BuiltInNorms()));
    // The label reads the sign, one space, then the words ThcVerdictText gives for the expected
    // verdict.
    QCOMPARE(verdict->text(), sign + ' ' + velt::ThcVerdictText(expected));
    // Seen in colour, and read in words.
    QVERIFY(verdict->styleSheet().contains("color"));
}

// Downloads a logger's 30 records, chooses category IIа and exports the protocol as a workbook and
// then as a PDF. Each dialog the exports would open is replaced by a callback in the window's
// options.
void TestProtocolWindow::exportsCarryTheHeaderAndCategory()
{
    Program p(velt::test::LoggerModel(30, 1));
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    m.ButtonZagruzit->click();
    // The logger model holds 30 records, and the wait expects 32 grid rows with the link idle. The
    // exports therefore read a finished download rather than a table still filling.
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridL->RowCount() == 32 && !m.link().busy(); }, 20000),
             qPrintable("waiting for the logger download; status: " + p.status()));
    // Index 1 is the logger page, the one whose grid holds the downloaded records; the category is
    // chosen only after the download.
    m.PageControl->setCurrentIndex(1);
    p.FOptions.ComboBoxCategory->setCurrentIndex(static_cast<int>(WorkCategory::IIa));

    QTemporaryDir dir;
    // options() returns a const reference; the cast lets the test point documents at a temporary
    // directory and swap in callbacks. openFile reports success without opening anything.
    velt::MainOptions &options = const_cast<velt::MainOptions &>(m.options());
    options.documentsDir = dir.path();
    options.openFile = [](const QString &) { return true; };
    // Counts how often the protocol header is asked for; each export asks once, so the count must
    // reach 2 after the PDF.
    int asked = 0;
    options.askProtocolDetails = [&asked](velt::ProtocolDetails &details) {
        ++asked;
        details.organisation = QStringLiteral("ООО «Литейный цех»");
        details.workplace = QStringLiteral("Участок 4");
        details.operatorName = QStringLiteral("Петров И. И.");
        return true;
    };
    const QString book = velt::XlsExport(m);
    QVERIFY(!book.isEmpty());
    velt::test::XlsxSheet summary;
    QString error;
    QVERIFY2(summary.load(book, &error, 2), qPrintable(error));
    const QMap<QString, QString> beside = velt::test::ValuesBesideLabels(summary);
    QCOMPARE(beside.value("Организация"), QStringLiteral("ООО «Литейный цех»"));
    QCOMPARE(beside.value("Прибор"), QStringLiteral("ВИКС/24, код типа 24"));
    QCOMPARE(beside.value("Записей"), QStringLiteral("30"));
    QCOMPARE(beside.value("Категория работ"), QStringLiteral("IIа"));
    // The date of measurement from the logger's own clock, and the shift's
    // assessment with the norms it used.
    QVERIFY(m.StringGridL->grid().Rows()[1][0].endsWith(QStringLiteral(" 9.3.17")));
    QCOMPARE(beside.value("Дата измерений"), QStringLiteral("09.03.2017"));
    QVERIFY(!beside.value("Класс условий труда").isEmpty());
    QVERIFY(beside.contains("ТНС средний (взвешенный по времени), °C"));
    QCOMPARE(beside.value("Нормы"), QStringLiteral("встроенные нормы"));

    const QString pdf = dir.filePath("protocol.pdf");
    // Only a suggested name ending in ".pdf" gets the temporary path. Any other suggestion gets an
    // empty path, and PdfExport would then not return the expected file.
    options.askPdfPath = [&pdf](const QString &suggested) {
        return suggested.endsWith(".pdf") ? pdf : QString();
    };
    QCOMPARE(velt::PdfExport(m), pdf);
    QCOMPARE(asked, 2);
    QProcess pdftotext;
    // "-layout" keeps words that share a line in the PDF on one line of text, and "-" sends the
    // text to standard output instead of a file.
    pdftotext.start("pdftotext", {"-layout", pdf, "-"});
    QVERIFY2(pdftotext.waitForFinished(60000), "waiting for pdftotext (package poppler-utils)");
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    QVERIFY2(text.contains("ООО «Литейный цех»") && text.contains("Участок 4"), qPrintable(text.left(2000)));
    // The footer "стр. N из M" on the first page gives M, and the text must then also hold "стр. M
    // из M". For example, "стр. 1 из 3" requires "стр. 3 из 3", so the total printed matches the
    // pages written.
    const QRegularExpressionMatch pageOne = QRegularExpression(QStringLiteral("стр\\. 1 из (\\d+)")).match(text);
    QVERIFY2(pageOne.hasMatch(), qPrintable(text.left(3000)));
    QVERIFY2(text.contains(QStringLiteral("стр. %1 из %1").arg(pageOne.captured(1))), qPrintable(text.right(300)));
    // Every logger row's time label, as the table shows it.
    for (int row = 1; row <= 30; ++row)
        QVERIFY2(text.contains(m.StringGridL->grid().Rows()[row][0]), qPrintable(QString::number(row)));

    // A cancelled header asks nothing more and writes nothing.
    options.askProtocolDetails = [](velt::ProtocolDetails &) { return false; };
    QVERIFY(velt::PdfExport(m).isEmpty());
}

// With no logger data on the shown page, both the PDF export and printing refuse. Each reports the
// same message once through reportError, and the file-path callback is never reached.
void TestProtocolWindow::emptyProtocolIsSaidNotWritten()
{
    Program p;
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    m.PageControl->setCurrentIndex(1);  // the logger page, nothing downloaded
    velt::MainOptions &options = const_cast<velt::MainOptions &>(m.options());
    QStringList reported;
    options.reportError = [&reported](const QString &text) { reported << text; };
    bool askedForAFile = false;
    options.askPdfPath = [&askedForAFile](const QString &) {
        askedForAFile = true;
        return QString();
    };
    QVERIFY(velt::PdfExport(m).isEmpty());
    QVERIFY(!velt::PrintProtocol(m));
    // Two identical entries, one from PdfExport and one from PrintProtocol, in that order.
    QCOMPARE(reported, (QStringList{"Нет данных для протокола", "Нет данных для протокола"}));
    QVERIFY(!askedForAFile);
}

// Each row may write a lab norms file; the window must show the class those norms give for one
// reading, and report an error when the file cannot be read. The lab's row for IIа puts 25.7 in
// class 2. A file whose third line holds a word where a number belongs leaves the installed norms,
// class 3.2, in force.
void TestProtocolWindow::labNormsGiveTheLiveClass_data()
{
    QTest::addColumn<QByteArray>("labFile");  // empty: none
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("said");
    // The hot shop's ТНС 25.7 is class 3.2 in IIа by the installed norms.
    QTest::newRow("installed norms") << QByteArray() << QStringLiteral("IIа · класс 3.2") << false;
    QTest::newRow("the lab's edition") << QByteArray("[thc-classes]\nsource = лабораторная редакция\n"
                                                     "IIа 20.5 27.0 27.5 28.2 29.3 30.5\n")
                                       << QStringLiteral("IIа · класс 2") << false;
    QTest::newRow("a malformed file") << QByteArray("[thc-classes]\nsource = x\nIIа 20.5 27.0 много\n")
                                      << QStringLiteral("IIа · класс 3.2") << true;
}

void TestProtocolWindow::labNormsGiveTheLiveClass()
{
    QFETCH(QByteArray, labFile);
    QFETCH(QString, shown);
    QFETCH(bool, said);
    QTemporaryDir config;
    // XDG_CONFIG_HOME points at an empty temporary directory, so no norms file from the user's own
    // configuration takes part and the lab file, when written, is the one found.
    const velt::test::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().toUtf8());
    if (!labFile.isEmpty()) {
        QVERIFY(QDir().mkpath(config.filePath("velt-monitor")));
        QFile file(config.filePath("velt-monitor/norms.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The QFile is closed, and its data written out, when it leaves this block, before the
        // window below is built.
        file.write(labFile);
    }
    velt::sim::MeterModel model;
    // The words 450, 300 and 350 give ТНС 25.7, as the grid check below confirms.
    model.readings = {{450, 300, 350}};
    QStringList reported;
    // reportError is set through the Program's option hook, its last constructor argument, so it
    // is in place from the window's creation onwards.
    Program p(model, {}, {}, {}, {}, [&reported](velt::MainOptions &options) {
        options.reportError = [&reported](const QString &text) { reported << text; };
    });
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    p.FOptions.ComboBoxCategory->setCurrentIndex(static_cast<int>(WorkCategory::IIa));
    m.TimerInterval.setInterval(300);
    m.ButtonStartStop->click();
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridD->RowCount() >= 3; }, 10000),
             qPrintable("waiting for a reading; status: " + p.status()));
    m.ButtonStartStop->click();
    QCOMPARE(m.StringGridD->Cells(1, 1), QStringLiteral("25.7"));
    QCOMPARE(m.TabSheet1->LabelThcClass->text(), shown);
    QCOMPARE(reported.size(), said ? 1 : 0);
    // The error names the file and its third line, as "path:3: ", the line where the malformed
    // data sits.
    if (said)
        QVERIFY2(reported[0].contains(config.filePath("velt-monitor/norms.txt") + ":3: "), qPrintable(reported[0]));
}

// Each row may write an instrument record and picks a decision rule; the row gives the expected
// uncertainty text, class and status-bar warning. The simple rule keeps the value's class even
// with U known. In these rows the guarded rule gives 3.3 whenever U is known. A record for another
// model is not used, so neither U nor a warning appears, though its validity date is past.
void TestProtocolWindow::instrumentRecordDecidesTheLiveClass_data()
{
    QTest::addColumn<QByteArray>("instruments");  // empty: no file
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("uncertainty");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("warning");  // empty: none in the status bar
    const QByteArray record = "[instrument]\nmodel = ВИКС/24\nserial = 1234\nverification = С-ВЯ/01-03-2025/1\n"
                              "accuracy-rh = 2\naccuracy-ta = 0.2\naccuracy-tg = 0.5\n";
    // ТНС 25.9 in IIа: class 3.2 by the value; with U 0.4 it lies between
    // 25.5, the top of 3.1, and 26.3, in 3.3.
    QTest::newRow("no record") << QByteArray() << "simple" << "неопределённость не задана" << "IIа · класс 3.2" << "";
    QTest::newRow("expired, simple") << record + "valid-until = 2026-03-01\n" << "simple" << "U = 0.4 °C (k = 2)"
                                     << "IIа · класс 3.2" << "Поверка прибора истекла 01.03.2026";
    QTest::newRow("valid, guarded") << record + "valid-until = 2099-03-01\n" << "guarded" << "U = 0.4 °C (k = 2)"
                                    << "IIа · класс 3.3" << "";
    QTest::newRow("no date, guarded") << record << "guarded" << "U = 0.4 °C (k = 2)" << "IIа · класс 3.3"
                                      << "Срок поверки прибора не указан";
    QTest::newRow("another model's record")
        << QByteArray("[instrument]\nmodel = ВИКС/25\nserial = 9\nvalid-until = 2020-01-01\naccuracy-rh = 2\n"
                      "accuracy-ta = 0.2\naccuracy-tg = 0.5\n")
        << "guarded" << "неопределённость не задана" << "IIа · класс 3.2" << "";
}

// Reads the warning as soon as the meter is identified and then measures once with IIа and the
// row's rule. The labels and the protocol details must agree on the record and the rule used.
void TestProtocolWindow::instrumentRecordDecidesTheLiveClass()
{
    QFETCH(QByteArray, instruments);
    QFETCH(QString, rule);
    QFETCH(QString, uncertainty);
    QFETCH(QString, shown);
    QFETCH(QString, warning);
    QTemporaryDir config;
    const velt::test::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().toUtf8());
    if (!instruments.isEmpty()) {
        QVERIFY(QDir().mkpath(config.filePath("velt-monitor")));
        QFile file(config.filePath("velt-monitor/instruments.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(instruments);
    }
    velt::sim::MeterModel model;
    // The words 450, 300 and 357 give ТНС 25.9, the value the data rows are built around.
    model.readings = {{450, 300, 357}};
    Program p(model);
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    // The verification is said as soon as the meter is known, and measuring
    // is not held back by it.
    QCOMPARE(m.VerificationWarning->isVisibleTo(&m), !warning.isEmpty());
    QCOMPARE(m.VerificationWarning->text(), warning);
    QVERIFY(m.ButtonStartStop->isEnabled());
    p.FOptions.ComboBoxCategory->setCurrentIndex(static_cast<int>(WorkCategory::IIa));
    // findData selects the item whose data is the row's word, "simple" or "guarded".
    p.FOptions.ComboBoxDecisionRule->setCurrentIndex(p.FOptions.ComboBoxDecisionRule->findData(rule));
    m.TimerInterval.setInterval(300);
    m.ButtonStartStop->click();
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridD->RowCount() >= 3; }, 10000),
             qPrintable("waiting for a reading; status: " + p.status()));
    m.ButtonStartStop->click();
    QCOMPARE(m.StringGridD->Cells(1, 1), QStringLiteral("25.9"));
    QCOMPARE(m.TabSheet1->LabelThcUncertainty->text(), uncertainty);
    QCOMPARE(m.TabSheet1->LabelThcClass->text(), shown);
    // Only the rows whose class ends in 3.3 carry a tooltip naming the span between 3.1 and 3.3.
    if (shown.endsWith(QStringLiteral("3.3")))
        QVERIFY2(m.TabSheet1->LabelThcClass->toolTip().contains(QStringLiteral("класс между 3.1 и 3.3")),
                 qPrintable(m.TabSheet1->LabelThcClass->toolTip()));
    // The protocol names the same record and rule.
    const velt::ProtocolDetails details = m.protocolDetails();
    QCOMPARE(details.rule, velt::DecisionRuleFromWord(rule).value());
    // The details carry an instrument exactly when the uncertainty label shows a value rather than
    // kNoUncertaintyText, so a record that is not used reaches neither of them.
    QCOMPARE(details.instrument.has_value(), uncertainty != velt::kNoUncertaintyText);
}

// QTEST_MAIN runs every private slot. The moc include is needed because the Q_OBJECT class is
// declared in this source file.
QTEST_MAIN(TestProtocolWindow)
#include "tst_protocol_window.moc"
