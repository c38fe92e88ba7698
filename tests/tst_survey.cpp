// A workplace survey: the points a room is advised to have and the heights
// a posture needs, a place refused as it is entered, and a survey recorded
// by velt-cli against the simulated meter, its protocol read back from the
// workbook and from the PDF's text.

#include "measure/norms.h"
#include "measure/survey_place.h"
#include "reports/survey_document.h"
#include "tests/support/cli_runner.h"
#include "tests/support/xlsx_reader.h"
#include "tools/sim/meter_simulator.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using velt::test::cli::runCli;

namespace {

// Names the one survey that all twelve runs go into. `survey list` must report it first, and
// `survey protocol` selects it by this name.
const QString kSurvey = QStringLiteral("Литейный завод, июль");

// One run of the survey: where, and the globe temperature in tenths that
// the meter reads there (RH 45.0 %, ta 30.0 °C throughout, so that the
// wet-bulb temperature is 21.7 °C and ТНС = 0.7 · 21.7 + 0.3 · tg).
struct SurveyRun {
    // Passed as --workplace. Runs that share it are gathered under one workplace in the protocol.
    const char *workplace;
    const char *area;
    const char *posture;
    // The point's number within its workplace. Two runs with the same number record two heights of
    // one point.
    int point;
    // Kept as text and handed to --height unchanged.
    const char *height;
    // Sent to the simulated meter as its globe reading. For example, 300 is 30.0 °C, which gives
    // ТНС 0.7·21.7 + 0.3·30.0 = 24.19, shown as 24.2.
    int tg;
};

// Category IIа: class 2 up to 25.1, 3.1 to 25.5, 3.2 to 26.2, 3.3 to 27.3.
const SurveyRun kRuns[] = {
    // The casting bay, 250 m², worked standing: 0.1 and 1.5 m.
    {"Литейный участок", "250", "стоя", 1, "0.1", 300},  // ТНС 24.2, class 2
    {"Литейный участок", "250", "стоя", 1, "1.5", 340},  // 25.4, 3.1
    {"Литейный участок", "250", "стоя", 2, "0.1", 320},  // 24.8, 2
    {"Литейный участок", "250", "стоя", 2, "1.5", 370},  // 26.3, 3.3: the worst
    {"Литейный участок", "250", "стоя", 3, "0.1", 350},  // 25.7, 3.2
    {"Литейный участок", "250", "стоя", 3, "1.0", 360},  // 26.0, 3.2, at a seated height
    // The control room, 60 m², worked seated: 0.1 and 1.0 m.
    {"Пульт управления", "60", "сидя", 1, "0.1", 300},  // 24.2, 2
    {"Пульт управления", "60", "сидя", 1, "1.0", 320},  // 24.8, 2
    {"Пульт управления", "60", "сидя", 2, "0.1", 300},  // 24.2, 2
    {"Пульт управления", "60", "сидя", 2, "1.0", 340},  // 25.4, 3.1: the worst
    {"Пульт управления", "60", "сидя", 3, "0.1", 320},  // 24.8, 2
    {"Пульт управления", "60", "сидя", 3, "1.0", 330},  // 25.1, 2
};

// The hand-worked verdict on each workplace.
struct Expected {
    // cls is the workplace's class. deciding is the start of its deciding-point line, before the ±
    // U. points and missing are the whole texts of the points line and the missing-heights line.
    QString workplace, cls, deciding, points, missing;
};
// Worked from kRuns. The worst ТНС decides the class. 250 m² lies above 100 and up to 400, so 8
// points are advised and 3 leave 5 short; 60 m² gets 4 and leaves 1 short. The casting bay's point
// 3 was taken at 1.0 m, not 1.5 m, while each control-room point has both seated heights.
const Expected kExpected[] = {
    {QStringLiteral("Литейный участок"), QStringLiteral("3.3"), QStringLiteral("т. 2, 1.5 м, ТНС = 26.3"),
     QStringLiteral("3 из 8 рекомендуемых для 250 м²: недостаточно, не хватает 5 точек"), QStringLiteral("т. 3: 1.5 м")},
    {QStringLiteral("Пульт управления"), QStringLiteral("3.1"), QStringLiteral("т. 2, 1.0 м, ТНС = 25.4"),
     QStringLiteral("3 из 4 рекомендуемых для 60 м²: недостаточно, не хватает 1 точки"),
     QStringLiteral("нет: все точки измерены на высотах для работы сидя")},
};

}  // namespace

class TestSurvey : public QObject {
    Q_OBJECT
private slots:
    void pointsAndHeightsByTheNorms_data();
    void pointsAndHeightsByTheNorms();
    void placeIsRefusedAsEntered_data();
    void placeIsRefusedAsEntered();
    void surveyOfTwoWorkplacesGivesItsProtocol();
};

void TestSurvey::pointsAndHeightsByTheNorms_data()
{
    QTest::addColumn<double>("area");
    QTest::addColumn<int>("points");
    QTest::newRow("a small room") << 40.0 << 4;
    QTest::newRow("100 m² is still small") << 100.0 << 4;
    // Only an area strictly above 100 m² moves to the next step: 100.0 stays at 4, while 100.5
    // gives 8.
    QTest::newRow("just over 100") << 100.5 << 8;
    QTest::newRow("400 m²") << 400.0 << 8;
    // Above 400 m², points at most 10 m apart: one to each 10 × 10 m, and
    // never fewer than the 8 of a smaller room.
    QTest::newRow("just over 400") << 401.0 << 8;
    // 1234 m² holds 12.34 squares of 10 × 10 m, rounded up to 13. By the same count 401 m² would
    // give 5, which the floor of 8 lifts back to 8.
    QTest::newRow("a hall of 1234 m²") << 1234.0 << 13;
}

void TestSurvey::pointsAndHeightsByTheNorms()
{
    QFETCH(double, area);
    QFETCH(int, points);
    const velt::Norms &norms = velt::BuiltInNorms();
    // AdvisedPoints answers an optional, so the expected count is wrapped and compares equal only
    // when a value is present.
    QCOMPARE(velt::AdvisedPoints(area, norms), std::optional<int>(points));
    // Every row also checks the heights each posture needs, in ascending order. These do not
    // depend on the area.
    QCOMPARE(velt::RequiredHeights(velt::kPostureSitting, norms), (QList<double>{0.1, 1.0}));
    QCOMPARE(velt::RequiredHeights(velt::kPostureStanding, norms), (QList<double>{0.1, 1.5}));
    // Both rules must carry a non-empty source in the norms, under these two keys.
    QVERIFY(!norms.sources.value(QStringLiteral("survey-points")).isEmpty());
    QVERIFY(!norms.sources.value(QStringLiteral("survey-heights")).isEmpty());
}

void TestSurvey::placeIsRefusedAsEntered_data()
{
    // options are appended to a command. said is a fragment that the error output must contain.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("said");
    // The survey and workplace that a point needs, so that each later row fails on its one bad
    // value alone.
    const QStringList survey = {"--survey", "Цех 2", "--workplace", "Станок 5"};
    // --point without --survey is refused as belonging to a survey. With a survey but no
    // workplace, it is refused as belonging to a workplace.
    QTest::newRow("a point of no survey") << QStringList{"--point", "2"} << "относятся к обследованию";
    QTest::newRow("a point of no workplace") << QStringList{"--survey", "Цех 2", "--point", "2"}
                                             << "относятся к рабочему месту";
    // Point numbers start at 1, so 0 is refused.
    QTest::newRow("point 0") << survey + QStringList{"--point", "0"} << "--point: ожидается номер точки от 1";
    // A height out of range and a height in words fail the same check.
    QTest::newRow("a height of 7 m") << survey + QStringList{"--height", "7"} << "--height: ожидается высота";
    QTest::newRow("a height in words") << survey + QStringList{"--height", "высоко"} << "--height: ожидается высота";
    QTest::newRow("lying") << survey + QStringList{"--posture", "лёжа"} << "--posture: ожидается сидя или стоя";
    QTest::newRow("spring") << survey + QStringList{"--period", "весна"} << "--period: ожидается тёплый или холодный";
    QTest::newRow("no area") << survey + QStringList{"--area", "-5"} << "--area: ожидается площадь";
    // Dates are taken only as year-month-day, so the day.month.year form is refused.
    QTest::newRow("a date") << survey + QStringList{"--survey-date", "14.07.2026"} << "--survey-date: ожидается ГГГГ-ММ-ДД";
    // The survey option is accepted only with monitor and download, so archive list refuses it.
    QTest::newRow("a survey of archive list") << QStringList{"--survey", "Цех 2"} << "задаются с monitor и download";
}

void TestSurvey::placeIsRefusedAsEntered()
{
    QFETCH(QStringList, options);
    QFETCH(QString, said);
    // Refused before any meter is looked for.
    const QStringList command = options.contains(QStringLiteral("--survey")) && options.size() == 2
                                    ? QStringList{"archive", "list"}
                                    : QStringList{"--port", "/dev/null", "monitor", "--count", "1"};
    // Exactly two options led by --survey select the archive list command. Every other row runs
    // monitor against /dev/null, a path that is no meter, with --count 1.
    const auto run = runCli(command + options);
    // Exit code 2 marks refused options. The message goes to standard error, which is also printed
    // if the check fails.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(QString::fromUtf8(run.err).contains(said), run.err.constData());
}

void TestSurvey::surveyOfTwoWorkplacesGivesItsProtocol()
{
    // Everything the test writes lives in this folder and is removed with it.
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("archive.sqlite"));
    // Each run gets its own simulated meter and its own velt-cli process, all writing into one
    // archive file. Twelve runs therefore leave twelve point-heights under two workplaces.
    for (const SurveyRun &point : kRuns) {
        velt::sim::MeterModel model;
        // One reading, in tenths: RH 450 is 45.0 %, ta 300 is 30.0 °C, and tg is the run's own
        // value.
        model.readings = {{450, 300, static_cast<std::uint16_t>(point.tg)}};
        velt::sim::MeterSimulator meter(model);
        QVERIFY2(meter.start(), "the simulated meter's pseudo-terminal");
        // --count 1 takes that single reading. Category, survey, date, period and organisation are
        // the same in every run; workplace, area, posture, point and height change.
        const auto run = runCli({"--port", QString::fromStdString(meter.devicePath()), "--archive", archive,
                                 "monitor", "--count", "1", "--category", "IIа", "--survey", kSurvey,
                                 "--survey-date", "2026-07-14", "--period", "тёплый", "--organisation",
                                 "АО «Литейщик»", "--workplace", QString::fromUtf8(point.workplace), "--area",
                                 point.area, "--posture", QString::fromUtf8(point.posture), "--point",
                                 QString::number(point.point), "--height", point.height});
        // The CLI's standard error becomes the failure message.
        QVERIFY2(run.exitCode == 0, run.err.constData());
    }
    const auto listed = runCli({"--archive", archive, "survey", "list"});
    QVERIFY2(listed.exitCode == 0, listed.err.constData());
    // The first line of survey list is split on tabs. It must lead with the survey's name, its
    // workplace count 2 and its measurement count 12; any further fields are not checked.
    const QStringList survey = QString::fromUtf8(listed.out).trimmed().split(QLatin1Char('\t'));
    QCOMPARE(survey.mid(0, 3), (QStringList{kSurvey, "2", "12"}));

    // The meter's record: accuracy known, verification run out.
    const QString instruments = dir.filePath(QStringLiteral("instruments.txt"));
    const QString lab = dir.filePath(QStringLiteral("lab.txt"));
    // The instrument file's validity ends before the survey date, so the protocol must report the
    // verification as expired. The lab file supplies the lab's name and the approver for the
    // header.
    for (const auto &[path, text] :
         {std::pair{instruments, QByteArray("[instrument]\nserial = 1234\nverification = С-ВЯ/01-03-2025/1\n"
                                           "valid-until = 2026-03-01\naccuracy-rh = 2\naccuracy-ta = 0.2\n"
                                           "accuracy-tg = 0.5\n")},
          std::pair{lab, QByteArray("[lab]\nname = ИЛ «Микроклимат»\naddress = г. Тула, ул. Литейная, 1\n"
                                    "approver = Петров П. П.\n")}}) {
        QFile file(path);
        // Each file is closed, and so flushed, when QFile leaves scope at the end of its
        // iteration.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Shared by both outputs; only the -o path differs between the workbook and the PDF.
    const QStringList protocol = {"--archive", archive, "survey", "protocol", kSurvey, "--instrument", instruments,
                                  "--lab", lab, "--operator", "Иванов И. И.", "--number", "17/2026"};
    const QString book = dir.filePath(QStringLiteral("survey.xlsx"));
    const auto written = runCli(protocol + QStringList{"-o", book});
    QVERIFY2(written.exitCode == 0, written.err.constData());
    // The expired verification is warned of on standard error even though the protocol is still
    // written with exit code 0.
    QVERIFY2(QString::fromUtf8(written.err).contains(QStringLiteral("Поверка прибора истекла 01.03.2026")),
             written.err.constData());

    // The workbook, row by row: the header's lines, then each workplace.
    velt::test::XlsxSheet sheet;
    QString error;
    // load fills error on failure, and that text becomes the message.
    QVERIFY2(sheet.load(book, &error), qPrintable(error));
    QMap<QString, QString> header;
    QMap<QString, QMap<QString, QString>> verdicts;  // workplace → its lines under the table
    QMap<QString, QStringList> classes;               // workplace → each row's class
    // Stays empty until the first workplace heading, so every labelled row before it lands in the
    // header.
    QString workplace;
    // Rows are 1-based and read up to the last used one. Column A holds a label or a point, and
    // column D holds a value.
    for (int row = 1; row <= sheet.lastRow(); ++row) {
        const QString a = sheet.text(QStringLiteral("A%1").arg(row));
        const QString d = sheet.text(QStringLiteral("D%1").arg(row));
        if (a.startsWith(QStringLiteral("Рабочее место: "))) {
            // 15 is the length of "Рабочее место: ", so what remains is the workplace's name.
            workplace = a.mid(15);
            continue;
        }
        // Header rows keep label → value, and rows with an empty label are skipped.
        if (workplace.isEmpty()) {
            if (!a.isEmpty())
                header.insert(a, d);
            continue;
        }
        // "3.1 (класс между 2 и 3.2)": the class, and where U takes it.
        const QString cls = sheet.text(QStringLiteral("I%1").arg(row)).section(QLatin1Char(' '), 0, 0);
        // A numeric A cell marks a measurement row, whose class is kept in table order. Any other
        // labelled row is one of the verdict lines under the table.
        if (sheet.cell(QStringLiteral("A%1").arg(row)) && sheet.cell(QStringLiteral("A%1").arg(row))->number)
            classes[workplace] << cls;
        else if (!a.isEmpty())
            verdicts[workplace].insert(a, d);
    }
    // The header is keyed by label; the protocol number comes from --number.
    QCOMPARE(header.value(velt::kProtocolNumberLine), QStringLiteral("17/2026"));
    QCOMPARE(header.value(QStringLiteral("Лаборатория")), QStringLiteral("ИЛ «Микроклимат»"));
    QCOMPARE(header.value(QStringLiteral("Заказчик")), QStringLiteral("АО «Литейщик»"));
    QCOMPARE(header.value(QStringLiteral("Период года")), QStringLiteral("тёплый"));
    // The date is entered as year-month-day but shown as day.month.year.
    QCOMPARE(header.value(QStringLiteral("Дата обследования")), QStringLiteral("14.07.2026"));
    // The same expiry text that went to standard error must appear in the header.
    QCOMPARE(header.value(QStringLiteral("Поверка")), QStringLiteral("Поверка прибора истекла 01.03.2026"));
    QCOMPARE(header.value(QStringLiteral("Измерения провёл")), QStringLiteral("Иванов И. И."));
    QCOMPARE(header.value(QStringLiteral("Протокол утвердил")), QStringLiteral("Петров П. П."));
    QVERIFY2(header.value(QStringLiteral("Правило принятия решения")).startsWith(QStringLiteral("простое принятие")),
             qPrintable(header.value(QStringLiteral("Правило принятия решения"))));
    // The method line must cite 2.2.4.3359-16, and the instrument line must carry the serial from
    // the instrument file.
    QVERIFY(header.value(QStringLiteral("Метод (нормы)")).contains(QStringLiteral("2.2.4.3359-16")));
    QVERIFY(header.value(QStringLiteral("Средство измерений")).contains(QStringLiteral("зав. № 1234")));
    // Row classes follow kRuns' order, one per ТНС: 24.2 gives 2, 25.4 gives 3.1, 26.3 gives 3.3,
    // and 25.7 and 26.0 give 3.2.
    QCOMPARE(classes.value(QStringLiteral("Литейный участок")),
             (QStringList{"2", "3.1", "2", "3.3", "3.2", "3.2"}));
    QCOMPARE(classes.value(QStringLiteral("Пульт управления")), (QStringList{"2", "2", "2", "3.1", "2", "2"}));
    for (const Expected &expected : kExpected) {
        const QMap<QString, QString> lines = verdicts.value(expected.workplace);
        // Each workplace's verdict lines are looked up by the label constants from
        // survey_document.h.
        QCOMPARE(lines.value(velt::kWorkplaceClassLine), expected.cls);
        // The deciding point's ТНС stated with its U.
        QVERIFY2(lines.value(velt::kDecidingPointLine).startsWith(expected.deciding + QStringLiteral(" ± ")),
                 qPrintable(lines.value(velt::kDecidingPointLine)));
        // The points line and the missing-heights line are compared whole.
        QCOMPARE(lines.value(velt::kPointsLine), expected.points);
        QCOMPARE(lines.value(velt::kMissingHeightsLine), expected.missing);
    }

    // The same on the PDF's pages.
    const QString pdf = dir.filePath(QStringLiteral("survey.pdf"));
    // The same command, now writing to a .pdf path.
    const auto printed = runCli(protocol + QStringList{"-o", pdf});
    QVERIFY2(printed.exitCode == 0, printed.err.constData());
    QProcess text;
    // pdftotext must be installed. It keeps the layout and writes the text to standard output,
    // named by "-".
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY2(text.waitForFinished(30000), "pdftotext did not finish within its bound");
    // simplified folds line breaks and runs of spaces into single spaces, so phrases split by the
    // layout still match.
    const QString pages = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    QVERIFY2(pages.contains(QStringLiteral("Протокол № 17/2026")), qPrintable(pages));
    QVERIFY2(pages.contains(QStringLiteral("Поверка прибора истекла 01.03.2026")), qPrintable(pages));
    for (const Expected &expected : kExpected) {
        // Each workplace's phrases are searched from its heading to the end of the text.
        const qsizetype at = pages.indexOf(QStringLiteral("Рабочее место: ") + expected.workplace);
        QVERIFY2(at >= 0, qPrintable(expected.workplace));
        // On failure, at most the first 1500 characters of this part are shown.
        const QString part = pages.mid(at);
        for (const QString &said : {QStringLiteral("Класс условий труда рабочего места %1").arg(expected.cls),
                                    QStringLiteral("Определяющая точка %1 ± ").arg(expected.deciding),
                                    QStringLiteral("Точек измерений ") + expected.points})
            QVERIFY2(part.contains(said), qPrintable(QStringLiteral("«%1» not in: %2").arg(said, part.left(1500))));
    }
    // A page-count footer must appear, starting from page 1.
    QVERIFY2(pages.contains(QStringLiteral("стр. 1 из ")), qPrintable(pages.right(200)));
}

QTEST_GUILESS_MAIN(TestSurvey)
#include "tst_survey.moc"
