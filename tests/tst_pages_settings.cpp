// The two pages' chart/table switch, page changes, "Очистить", the settings
// window's sliders, its assessment choices and the meter's record, and the
// charts' mouse zoom and scroll.

#include "tests/support/program.h"
#include "tests/support/scoped_env.h"
#include "ui/chart_view.h"
#include "ui/instrument_settings.h"
#include "ui/lab_settings.h"
#include "ui/survey_place_fields.h"
#include "ui/live_page.h"
#include "ui/logger_page.h"
#include "ui/string_grid.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QTest>

using velt::test::Program;

// Drives the main window's pages, the settings window and single chart and field widgets through
// their controls, and checks what each change leaves behind. That includes the remembered page
// views and status text, clearing, slider limits, the read timer, chart zoom, pan and point
// labels, and the lab's instrument, place and lab-details records. Most slots build a whole
// Program and reach its forms through public members; the chart, settings and field slots build
// one widget on its own. Slots that persist anything write into a QTemporaryDir and read the
// result back with QSettings, LoadInstruments or LoadLab.
class TestPagesSettings : public QObject {
    Q_OBJECT
private slots:
    void wheelOverAnUnfocusedControlChangesNothing_data();
    void wheelOverAnUnfocusedControlChangesNothing();
    void eachPageRemembersChartsOrTable();
    void loggerPageBlanksTheStatusMessage();
    void clearResetsReadoutsAndKeepsRows();
    void verticalSlidersNeverCross();
    void intervalSliderSetsTheReadTimer();
    void windowSliderSetsTheChartWindow();
    void mouseZoomsRestoresAndScrolls();
    void chartKeepsEachPointsLabel_data();
    void chartKeepsEachPointsLabel();
    void assessmentChoicesSurviveARestart();
    void instrumentRecordIsKeptInTheLabFile();
    void instrumentFieldsRefuseWhatIsNotARecord_data();
    void instrumentFieldsRefuseWhatIsNotARecord();
    void placeFieldsTakeOnlyAPlace_data();
    void placeFieldsTakeOnlyAPlace();
    void labDetailsAreKeptInTheLabFile();
};

void TestPagesSettings::wheelOverAnUnfocusedControlChangesNothing_data()
{
    // Each row names a combo box of the settings window by the object name findChild looks it up
    // with.
    QTest::addColumn<QString>("control");
    QTest::newRow("Энерготраты") << "ComboBoxMetabolic";
    QTest::newRow("Категория работ") << "ComboBoxCategory";
}

// Twelve notches over a combo box of the settings window, scrolled by the
// wheel, once set the metabolic class to 4 and saved it.
void TestPagesSettings::wheelOverAnUnfocusedControlChangesNothing()
{
    QFETCH(QString, control);
    // A TFOptions on its own, shown but not yet made active, so the box has no focus for the first
    // turn.
    velt::TFOptions options;
    options.show();
    auto *box = options.findChild<QComboBox *>(control);
    QVERIFY(box);
    box->setCurrentIndex(0);
    // One notch is an angleDelta of 120 eighths of a degree; a negative y is a turn towards the
    // user, which on a combo box moves to a later item.
    const auto turn = [box] {
        for (int notch = 0; notch < 12; ++notch) {
            QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // sendEvent delivers each wheel event at once, so the index can be read right after
            // the loop.
            QApplication::sendEvent(box, &wheel);
        }
    };
    turn();
    // Without focus, all twelve notches must leave the first item selected.
    QCOMPARE(box->currentIndex(), 0);
    // With the focus, the wheel is the user's choice.
    options.activateWindow();
    // Focus only takes hold in an active window, hence the wait of up to 5000 ms before setFocus.
    QVERIFY2(QTest::qWaitForWindowActive(&options, 5000), "waiting for the settings window to be active");
    box->setFocus();
    QVERIFY(box->hasFocus());
    turn();
    QVERIFY(box->currentIndex() > 0);
}

void TestPagesSettings::eachPageRemembersChartsOrTable()
{
    Program p;
    velt::TFMain &m = *p.FMain;
    // The program opens on page 1.
    QCOMPARE(m.PageControl->currentIndex(), 1);
    m.PageControl->setCurrentIndex(0);
    // TabSet is shared by both pages; on page 0 it starts at the charts.
    QCOMPARE(m.TabSet->currentIndex(), 0);
    m.TabSet->setCurrentIndex(1);  // "Данные"
    QVERIFY(m.TabSheet1->TableShown());
    // The start/stop button stays reachable on page 0 while the table is shown.
    QVERIFY(m.ButtonStartStop->isVisibleTo(m.TabSheet1));

    m.PageControl->setCurrentIndex(1);
    // Page 1 brings its own choice, the charts, back to the shared tab set without touching page
    // 0's table.
    QCOMPARE(m.TabSet->currentIndex(), 0);
    QVERIFY(!m.TabSheet3->TableShown());
    QVERIFY(m.TabSheet1->TableShown());

    m.PageControl->setCurrentIndex(0);
    // Back on page 0, the tab set shows that page's remembered "Данные" choice again.
    QCOMPARE(m.TabSet->currentIndex(), 1);
    QVERIFY(m.TabSheet1->TableShown());
    m.TabSet->setCurrentIndex(0);
    QVERIFY(!m.TabSheet1->TableShown());
}

void TestPagesSettings::loggerPageBlanksTheStatusMessage()
{
    Program p;
    velt::TFMain &m = *p.FMain;
    m.PageControl->setCurrentIndex(0);
    m.StatusBar->SetText(velt::StatusPanel::Message, "message");
    m.PageControl->setCurrentIndex(1);
    // Page 1 replaces the message with a single space, not an empty string.
    QCOMPARE(p.status(), QStringLiteral(" "));
    m.StatusBar->SetText(velt::StatusPanel::Message, "message");
    m.PageControl->setCurrentIndex(0);
    // Going back to page 0 does not blank the panel: a message set on page 1 survives the switch.
    QCOMPARE(p.status(), QStringLiteral("message"));
}

void TestPagesSettings::clearResetsReadoutsAndKeepsRows()
{
    Program p;
    velt::LivePage &live = *p.FMain->TabSheet1;
    // One reading fills the readouts and a table row; the alarm callback ignores every quantity.
    live.ShowRecord(velt::MakeRecord("10:00:00", 500, 200, 250, velt::TgShown::Measured), [](velt::AlarmQuantity) {});
    QCOMPARE(live.Label25->text(), QStringLiteral("17.5"));
    // Three rows before clearing, and the same count is expected after it.
    QCOMPARE(live.StringGridD->RowCount(), 3);
    // No archive here: asked first; a "no" leaves everything as it was.
    QStringList asked;
    // const_cast reaches the options behind the const accessor so confirm can be replaced. The
    // lambda answers no to the first question and yes to every later one, since asked.size() is 1
    // and then 2.
    velt::MainOptions &options = const_cast<velt::MainOptions &>(p.FMain->options());
    options.confirm = [&asked](const QString &question) {
        asked << question;
        return asked.size() > 1;
    };
    // First click, answered no: the readout keeps 17.5.
    p.FMain->Button2->click();
    QCOMPARE(live.Label25->text(), QStringLiteral("17.5"));
    p.FMain->Button2->click();
    QCOMPARE(asked.size(), 2);
    // The question names the archive as off, which is the state this Program is in.
    QVERIFY2(asked[0].contains(QStringLiteral("Архив выключен")), qPrintable(asked[0]));
    QCOMPARE(p.status(), QStringLiteral("Графики очищены; показания остались в таблице"));
    // Nine readout labels return to "0.0" and every series, in column order, is emptied, while the
    // table keeps its rows and its first cell's 17.5.
    for (QLabel *label : {live.Label21, live.Label22, live.Label23, live.Label25, live.Label26, live.Label27,
                          live.Label28, live.Label29, live.Label30})
        QCOMPARE(label->text(), QStringLiteral("0.0"));
    for (const velt::SeriesRef &series : live.seriesInColumnOrder())
        QCOMPARE(series.chart->Count(series.index), 0);
    QCOMPARE(live.StringGridD->RowCount(), 3);
    QCOMPARE(live.StringGridD->Cells(1, 1), QStringLiteral("17.5"));
}

void TestPagesSettings::verticalSlidersNeverCross()
{
    Program p;
    // The settings window's Y sliders drive the value chart's Y range directly, which starts at 0
    // to 100.
    velt::TFOptions &o = p.FOptions;
    velt::ChartView &chart = *p.FMain->ChartValue;
    QCOMPARE(chart.YRange().lower, 0.0);
    QCOMPARE(chart.YRange().upper, 100.0);

    o.TrackBarYMin->setValue(40);
    QCOMPARE(chart.YRange().lower, 40.0);
    QCOMPARE(o.StaticTextYMin->text(), QStringLiteral("Min 40"));
    // Max cannot meet Min: setting it to 40 with Min at 40 leaves 41, and both the label and the
    // chart follow the corrected value.
    o.TrackBarYMax->setValue(40);
    QCOMPARE(o.TrackBarYMax->value(), 41);
    QCOMPARE(o.StaticTextYMax->text(), QStringLiteral("Max 41"));
    QCOMPARE(chart.YRange().upper, 41.0);

    o.TrackBarYMax->setValue(100);
    // Min 99 is allowed because Max is 100, one above it.
    o.TrackBarYMin->setValue(99);
    QCOMPARE(chart.YRange().lower, 99.0);
    QCOMPARE(chart.YRange().upper, 100.0);
    // With Min at 99 the lowest Max is 100, so asking for 1 leaves it at 100.
    o.TrackBarYMax->setValue(1);
    QCOMPARE(o.TrackBarYMax->value(), 100);
}

void TestPagesSettings::intervalSliderSetsTheReadTimer()
{
    Program p;
    velt::TFMain &m = *p.FMain;
    // The slider counts seconds and the timer milliseconds: 600 s becomes 600000 ms, and a stopped
    // timer stays stopped.
    p.FOptions.TrackBarInterv->setValue(600);
    QCOMPARE(m.TimerInterval.interval(), 600000);
    QVERIFY(!m.TimerInterval.isActive());
    QCOMPARE(p.FOptions.LabelInterv->text(), QStringLiteral("Интервал измерений, 600 cek."));
    m.TimerInterval.start();
    // A running timer keeps running after the change, on the new period counted from now: more
    // than 9000 of its 10000 ms remain.
    p.FOptions.TrackBarInterv->setValue(10);
    QVERIFY(m.TimerInterval.isActive());
    QCOMPARE(m.TimerInterval.interval(), 10000);
    QVERIFY(m.TimerInterval.remainingTime() > 9000);
    m.TimerInterval.stop();
}

void TestPagesSettings::windowSliderSetsTheChartWindow()
{
    Program p;
    // ChartWindow starts at 100 and takes the slider's value as it is; the label is "Kol" followed
    // by the number.
    QCOMPARE(p.FMain->ChartWindow, 100);
    p.FOptions.TrackBarXKol->setValue(250);
    QCOMPARE(p.FMain->ChartWindow, 250);
    QCOMPARE(p.FOptions.StaticTextXKol->text(), QStringLiteral("Kol 250"));
}

void TestPagesSettings::mouseZoomsRestoresAndScrolls()
{
    // A ChartView on its own, 400 × 300, with both axes running 0 to 100.
    velt::ChartView chart;
    chart.resize(400, 300);
    chart.SetXRange(0, 100);
    chart.SetYRange(0, 100);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    // replot after the window is exposed, so axisRect has its real geometry before points are
    // picked from it.
    chart.replot();
    const QRect plot = chart.axisRect()->rect();
    // a and b sit at one quarter and three quarters of the plot area in each direction, so a box
    // from a to b covers 25 to 75 on both axes.
    const QPoint a = plot.topLeft() + QPoint(plot.width() / 4, plot.height() / 4);
    const QPoint b = plot.topLeft() + QPoint(plot.width() * 3 / 4, plot.height() * 3 / 4);

    QTest::mousePress(&chart, Qt::LeftButton, {}, a);
    QTest::mouseMove(&chart, b);
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, b);
    QVERIFY(chart.Zoomed());
    // Compared within 2 units rather than exactly, because pixel positions round the data values.
    QVERIFY(std::abs(chart.XRange().lower - 25) < 2 && std::abs(chart.XRange().upper - 75) < 2);
    QVERIFY(std::abs(chart.YRange().lower - 25) < 2 && std::abs(chart.YRange().upper - 75) < 2);

    // Dragging towards the upper left undoes the zoom.
    QTest::mousePress(&chart, Qt::LeftButton, {}, b);
    QTest::mouseMove(&chart, a);
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, a);
    // The reversed drag restores the full 0 to 100 range exactly.
    QVERIFY(!chart.Zoomed());
    QCOMPARE(chart.XRange().lower, 0.0);
    QCOMPARE(chart.XRange().upper, 100.0);

    // The right button drags the view along.
    QTest::mousePress(&chart, Qt::RightButton, {}, b);
    // A right-drag from b to a moves the content left by half the plot width, about 50 units,
    // giving a view of roughly 50 to 150; the check allows down to 40 for rounding.
    QTest::mouseMove(&chart, a);
    QTest::mouseRelease(&chart, Qt::RightButton, {}, a);
    QVERIFY(chart.XRange().lower > 40);
    // Panning shifts the range without changing its width of 100.
    QVERIFY(std::abs(chart.XRange().size() - 100) < 1e-9);
}

void TestPagesSettings::chartKeepsEachPointsLabel_data()
{
    // Steps: "p" adds points at once ("x" without a label, "x=label" with
    // one, all alike), "x" one point; the labels read back in the chart's
    // order, a point without its own reading as its X.
    QTest::addColumn<QStringList>("steps");
    // labels: what Label returns for each point, in the chart's order.
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("a labelled point after many without")
        << QStringList{"p 1 2 3", "x 4=d"} << QStringList{"1", "2", "3", "d"};
    // 1.5 falls between 1 and 2, so its label comes second.
    QTest::newRow("a labelled point among points without")
        << QStringList{"p 1 2 3", "x 1.5=a"} << QStringList{"1", "a", "2", "3"};
    QTest::newRow("a point without among labelled ones")
        << QStringList{"x 1=a", "x 3=c", "x 2"} << QStringList{"a", "2", "c"};
    QTest::newRow("labelled points after points without")
        << QStringList{"p 1 2", "p 3=c 4=d"} << QStringList{"1", "2", "c", "d"};
    QTest::newRow("points without after labelled ones")
        << QStringList{"p 1=a 2=b", "p 3 4", "x 5=e"} << QStringList{"a", "b", "3", "4", "e"};
    // A point at an x already taken goes after the points there: a2 follows a and comes before b
    // at x 2.
    QTest::newRow("at the same x, after the points there")
        << QStringList{"x 1=a", "x 2=b", "x 1=a2"} << QStringList{"a", "a2", "b"};
    // 2=b and 3=c fall between 1 and 5, so they are inserted before the last point rather than
    // appended.
    QTest::newRow("labelled points before the last ones")
        << QStringList{"p 1 5", "p 2=b 3=c"} << QStringList{"1", "b", "c", "5"};
}

void TestPagesSettings::chartKeepsEachPointsLabel()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, labels);
    velt::ChartView chart;
    chart.AddSeries(Qt::red);
    for (const QString &step : steps) {
        // A step is its kind word followed by space-separated points; X is the part before '=' and
        // the label, if any, the part after.
        QStringList points = step.split(QLatin1Char(' '));
        const QString kind = points.takeFirst();
        QVector<double> xs;
        QVector<QString> own;
        for (const QString &point : points) {
            xs << point.section(QLatin1Char('='), 0, 0).toDouble();
            // own gets an entry only for a labelled point, which is why a "p" step's points are
            // either all labelled or none.
            if (point.contains(QLatin1Char('=')))
                own << point.section(QLatin1Char('='), 1);
        }
        // Every Y is 1.0, so only the X positions decide the order.
        if (kind == QLatin1String("p"))
            chart.AddPoints(0, xs, QVector<double>(xs.size(), 1.0), own);
        else
            chart.AddXY(0, xs.first(), 1.0, own.value(0));
    }
    QCOMPARE(chart.Count(0), labels.size());
    QStringList read;
    for (int i = 0; i < chart.Count(0); ++i)
        read << chart.Label(0, i);
    QCOMPARE(read, labels);
    // Asking past the last point gives a null string.
    QVERIFY(chart.Label(0, chart.Count(0)).isNull());
}

void TestPagesSettings::assessmentChoicesSurviveARestart()
{
    QTemporaryDir dir;
    // The settings live in an INI file in a temporary directory; the inner scope ends the first
    // QSettings and TFOptions before the second pair reads the file.
    const QString file = dir.filePath(QStringLiteral("velt-monitor.conf"));
    {
        QSettings settings(file, QSettings::IniFormat);
        velt::TFOptions options;
        // Remember ties the options to this QSettings; the choices below are made with no explicit
        // save, so they reach the file through it.
        options.Remember(&settings);
        // Nothing remembered yet: no category, no WBGT assessment.
        QCOMPARE(options.settings().category, velt::WorkCategory::None);
        QVERIFY(!options.wbgtConditions());
        QVERIFY(!options.ComboBoxClothing->isEnabled());
        // The disabled clothing box carries a tooltip.
        QVERIFY(!options.ComboBoxClothing->toolTip().isEmpty());
        // The category index is the WorkCategory value itself, so the combo's order follows the
        // enum.
        options.ComboBoxCategory->setCurrentIndex(static_cast<int>(velt::WorkCategory::IIb));
        // Metabolic class and clothing are chosen by item data (3 and "sms"), not by position.
        options.ComboBoxMetabolic->setCurrentIndex(options.ComboBoxMetabolic->findData(3));
        options.CheckBoxAcclimatised->setChecked(false);
        options.ComboBoxClothing->setCurrentIndex(options.ComboBoxClothing->findData(QStringLiteral("sms")));
        // Before any choice of its own, the decision rule is Simple.
        QCOMPARE(options.settings().rule, velt::DecisionRule::Simple);
        options.ComboBoxDecisionRule->setCurrentIndex(options.ComboBoxDecisionRule->findData(QStringLiteral("guarded")));
    }
    // The program starts again.
    QSettings settings(file, QSettings::IniFormat);
    velt::TFOptions options;
    options.Remember(&settings);
    QCOMPARE(options.settings().category, velt::WorkCategory::IIb);
    // After rereading, the category shows as "IIб".
    QCOMPARE(options.ComboBoxCategory->currentText(), QStringLiteral("IIб"));
    const std::optional<velt::WbgtConditions> wbgt = options.wbgtConditions();
    QVERIFY(wbgt);
    QCOMPARE(wbgt->metabolicClass, 3);
    QCOMPARE(wbgt->acclimatised, false);
    QCOMPARE(wbgt->clothing, QStringLiteral("sms"));
    // With conditions present the clothing box is enabled, just as it was disabled while they were
    // absent.
    QVERIFY(options.ComboBoxClothing->isEnabled());
    QCOMPARE(options.settings().rule, velt::DecisionRule::Guarded);
}

namespace {

// Types into a field and leaves it, as the user does.
void typeInto(QLineEdit *field, const QString &text)
{
    // setText alone does not emit editingFinished, the signal these fields act on, so it is
    // emitted here.
    field->setText(text);
    emit field->editingFinished();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // Returns an empty array when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

void TestPagesSettings::instrumentRecordIsKeptInTheLabFile()
{
    QTemporaryDir config;
    const QString path = config.filePath(QStringLiteral("velt-monitor/instruments.txt"));
    // The subdirectory is made first so the other meter's record can be written before the group
    // opens the file.
    QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("velt-monitor"))));
    {
        // Another meter the lab keeps stays as it is.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[instrument]\nmodel = ВИКС/25\nserial = 77\naccuracy-rh = 3\naccuracy-ta = 0.3\n"
                   "accuracy-tg = 0.6\n");
    }
    velt::InstrumentSettings group(nullptr, path);
    // The spy starts before ShowModel; at least one change must follow the typing.
    QSignalSpy changed(&group, &velt::InstrumentSettings::changed);
    group.ShowModel(QStringLiteral("ВИКС/24"));
    // A model without a record: its name, and nothing invented.
    QCOMPARE(group.EditModel->text(), QStringLiteral("ВИКС/24"));
    QVERIFY(group.EditSerial->text().isEmpty());
    QVERIFY(group.EditAccuracy[0]->text().isEmpty());
    typeInto(group.EditSerial, QStringLiteral("1234"));
    typeInto(group.EditCertificate, QStringLiteral("С-ВЯ/01-03-2025/1"));
    typeInto(group.EditValidUntil, QStringLiteral("01.03.2026"));
    typeInto(group.EditAccuracy[0], QStringLiteral("2"));
    // A comma decimal is accepted: "0,2" is read as ta's 0.2. Index 1 is ta and index 2 is tg, as
    // the checks below show.
    typeInto(group.EditAccuracy[1], QStringLiteral("0,2"));
    // Only tg's distribution is set, to Normal; ta keeps Rectangular.
    group.ComboDistribution[2]->setCurrentIndex(group.ComboDistribution[2]->findData(static_cast<int>(velt::Distribution::Normal)));
    typeInto(group.EditAccuracy[2], QStringLiteral("0.5"));
    QVERIFY(changed.count() >= 1);
    // What the file holds now is what velt-cli and the station read.
    const velt::InstrumentsLoad load = velt::LoadInstruments(path);
    QVERIFY2(load.error.isEmpty(), qPrintable(load.error));
    // Two records: the ВИКС/25 one written before and the new ВИКС/24 one. The group's own list
    // matches the file.
    QCOMPARE(load.records.size(), 2);
    QCOMPARE(load.records, group.records());
    const std::optional<velt::InstrumentRecord> record = velt::InstrumentForModel(load.records, QStringLiteral("ВИКС/24"));
    QVERIFY(record);
    QCOMPARE(record->serial, QStringLiteral("1234"));
    QCOMPARE(record->certificate, QStringLiteral("С-ВЯ/01-03-2025/1"));
    // The date is read as DD.MM.YYYY, so 01.03.2026 is 1 March.
    QCOMPARE(record->validUntil, QDate(2026, 3, 1));
    QCOMPARE(record->accuracy.ta, (velt::StatedAccuracy{0.2, velt::Distribution::Rectangular}));
    QCOMPARE(record->accuracy.tg, (velt::StatedAccuracy{0.5, velt::Distribution::Normal}));
    // No coverage was typed, and it reads 2.0.
    QCOMPARE(record->accuracy.coverage, 2.0);
    // The other meter's record keeps its serial.
    QCOMPARE(velt::InstrumentForModel(load.records, QStringLiteral("ВИКС/25"))->serial, QStringLiteral("77"));
    // The expired verification is said beside the fields.
    QCOMPARE(group.LabelProblem->text(), QStringLiteral("Поверка прибора истекла 01.03.2026"));

    // A new serial number replaces the record shown, not beside it.
    typeInto(group.EditSerial, QStringLiteral("1235"));
    const QList<velt::InstrumentRecord> after = velt::LoadInstruments(path).records;
    // Still two records after the serial changes.
    QCOMPARE(after.size(), 2);
    QCOMPARE(velt::InstrumentForModel(after, QStringLiteral("ВИКС/24"))->serial, QStringLiteral("1235"));

    // The settings window reads the user's file and hands its records on
    // with the rest.
    const velt::test::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().toUtf8());
    velt::TFOptions options;
    QCOMPARE(options.settings().instruments, after);
    // A "#" would start a comment in the file and cut the number short.
    typeInto(group.EditCertificate, QStringLiteral("# 15-2025"));
    // On save, "#" is written as "№".
    QCOMPARE(velt::InstrumentForModel(velt::LoadInstruments(path).records, QStringLiteral("ВИКС/24"))->certificate,
             QStringLiteral("№ 15-2025"));
}

void TestPagesSettings::instrumentFieldsRefuseWhatIsNotARecord_data()
{
    QTest::addColumn<QByteArray>("file");  // what the lab's file holds before
    QTest::addColumn<QString>("field");    // the field's object name
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("problem");
    // A readable file holding one record for the model shown.
    const QByteArray good = "[instrument]\nmodel = ВИКС/24\nserial = 1\n";
    QTest::newRow("a date not a date") << good << "EditInstrumentValidUntil" << "31.02.2026"
                                       << "Дата поверки «31.02.2026»: нужна ДД.ММ.ГГГГ";
    // An accuracy must be above zero, so -0.2 is refused.
    QTest::newRow("a negative accuracy") << good << "EditAccuracyTa" << "-0.2"
                                         << "Погрешность «-0.2»: нужно число больше нуля";
    QTest::newRow("a word for k") << good << "EditInstrumentCoverage" << "два"
                                  << "Коэффициент охвата «два»: нужно число больше нуля";
    // A file the program cannot read is never written over.
    QTest::newRow("a malformed file") << QByteArray("[instrument]\nmodel = ВИКС/24\nserial = 1\nwho = me\n")
                                      << "EditInstrumentSerial" << "2" << "Файл приборов не принят: ";
}

void TestPagesSettings::instrumentFieldsRefuseWhatIsNotARecord()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, problem);
    QTemporaryDir config;
    const QString path = config.filePath(QStringLiteral("instruments.txt"));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    velt::InstrumentSettings group(nullptr, path);
    // ShowModel comes before the spy, so only what the typing emits is counted.
    group.ShowModel(QStringLiteral("ВИКС/24"));
    QSignalSpy changed(&group, &velt::InstrumentSettings::changed);
    auto *edit = group.findChild<QLineEdit *>(field);
    QVERIFY2(edit, qPrintable(field));
    typeInto(edit, typed);
    // Each refusal shows its problem in the visible label, emits no change and leaves the file
    // byte for byte as it was.
    QVERIFY2(group.LabelProblem->text().startsWith(problem), qPrintable(group.LabelProblem->text()));
    QVERIFY(group.LabelProblem->isVisibleTo(&group));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(fileBytes(path), file);
}

void TestPagesSettings::placeFieldsTakeOnlyAPlace_data()
{
    QTest::addColumn<QString>("survey");
    QTest::addColumn<QString>("workplace");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("problem");  // empty: a place is taken
    // Decimal commas and an "м²" unit are accepted: "36,5 м²" and "1,5".
    QTest::newRow("a point on a workplace") << "Цех 2" << "Пульт" << "14.07.2026" << "36,5 м²" << "1,5" << "";
    // All fields left empty is a valid place.
    QTest::newRow("no survey at all") << "" << "" << "" << "" << "" << "";
    // A height needs a survey, and (next row) a workplace too.
    QTest::newRow("a height of no survey") << "" << "" << "" << "" << "1.5" << "относятся к обследованию";
    QTest::newRow("a height of no workplace") << "Цех 2" << "" << "" << "" << "1.5" << "относятся к рабочему месту";
    QTest::newRow("a height in words") << "Цех 2" << "Пульт" << "" << "" << "высоко" << "Высота «высоко»";
    // 7 m is refused, just as a height in words is.
    QTest::newRow("a height of 7 m") << "Цех 2" << "Пульт" << "" << "" << "7" << "Высота «7»";
    QTest::newRow("a date that is none") << "Цех 2" << "Пульт" << "31.02.2026" << "" << "" << "Дата обследования «31.02.2026»";
    // An area of 0 is refused.
    QTest::newRow("no area") << "Цех 2" << "Пульт" << "" << "0" << "" << "Площадь «0»";
}

void TestPagesSettings::placeFieldsTakeOnlyAPlace()
{
    QFETCH(QString, survey);
    QFETCH(QString, workplace);
    QFETCH(QString, date);
    QFETCH(QString, area);
    QFETCH(QString, height);
    QFETCH(QString, problem);
    velt::SurveyPlaceFields fields;
    // validityChanged is spied before any typing, so its count covers every setText below.
    QSignalSpy validity(&fields, &velt::SurveyPlaceFields::validityChanged);
    fields.EditSurvey->setText(survey);
    fields.EditWorkplace->setText(workplace);
    fields.EditSurveyDate->setText(date);
    fields.EditArea->setText(area);
    // The height is an editable combo, set through its text.
    fields.ComboHeight->setCurrentText(height);
    const std::optional<velt::SurveyPlace> place = fields.Place();
    if (problem.isEmpty()) {
        QVERIFY2(place, qPrintable(fields.LabelPlaceProblem->text()));
        QVERIFY(fields.LabelPlaceProblem->isHidden());
        // A place that is taken emits no validityChanged at all.
        QCOMPARE(validity.count(), 0);
        // What was taken shows again as it was typed, and reads the same.
        velt::SurveyPlaceFields again;
        // SetPlace followed by Place must return an equal place.
        again.SetPlace(*place);
        QCOMPARE(again.Place(), place);
        if (!height.isEmpty())
            QCOMPARE(place->height, std::optional<double>(1.5));
        if (!area.isEmpty())
            QCOMPARE(place->area, std::optional<double>(36.5));
    } else {
        QVERIFY(!place);
        QVERIFY2(fields.LabelPlaceProblem->text().contains(problem), qPrintable(fields.LabelPlaceProblem->text()));
        QVERIFY(validity.count() >= 1);
        // The last signal carries false.
        QCOMPARE(validity.last().first().toBool(), false);
    }
}

void TestPagesSettings::labDetailsAreKeptInTheLabFile()
{
    QTemporaryDir config;
    // velt-monitor is not created here, so the group must make it when it saves.
    const QString path = config.filePath(QStringLiteral("velt-monitor/lab.txt"));
    {
        // The first group is destroyed before LoadLab reads the file.
        velt::LabSettings group(nullptr, path);
        // A fresh path shows no problem.
        QVERIFY(group.LabelLabProblem->isHidden());
        typeInto(group.EditLabName, QStringLiteral("ИЛ «Микроклимат»"));
        typeInto(group.EditLabAddress, QStringLiteral("г. Тула, ул. Литейная, д. 1, пом. #3"));
        typeInto(group.EditApprover, QStringLiteral("Петров П. П."));
    }
    const velt::LabLoad load = velt::LoadLab(path);
    QVERIFY2(load.error.isEmpty(), qPrintable(load.error));
    QCOMPARE(load.lab.name, QStringLiteral("ИЛ «Микроклимат»"));
    // "#3" is saved as "№3".
    QCOMPARE(load.lab.address, QStringLiteral("г. Тула, ул. Литейная, д. 1, пом. №3"));
    QCOMPARE(load.lab.approver, QStringLiteral("Петров П. П."));

    // A file the program cannot read is the lab's to mend, never written over.
    const QByteArray malformed = "[lab]\nname = ИЛ\nphone = 123\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The unknown key "phone" makes the file unreadable.
        file.write(malformed);
    }
    velt::LabSettings group(nullptr, path);
    // The problem label names the offending key.
    QVERIFY(group.LabelLabProblem->text().contains(QStringLiteral("phone")));
    typeInto(group.EditLabName, QStringLiteral("Другая"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Typing a name leaves the file exactly as it was written.
    QCOMPARE(file.readAll(), malformed);
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TestPagesSettings)
#include "tst_pages_settings.moc"
