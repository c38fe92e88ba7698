// velt-cli against the simulated meter, and its memory text against the
// main window's clipboard.

#include "archive/archive_store.h"
#include "archive/run_recorder.h"
#include "link/commands.h"
#include "measure/thc_judgement.h"
#include "link/serial_link.h"
#include "tests/support/cli_runner.h"
#include "tests/support/meter_fixture.h"
#include "tests/support/program.h"
#include "tests/support/test_shard.h"
#include "tests/support/xlsx_reader.h"
#include "tools/cli/messages.h"
#include "tools/cli/option_table.h"
#include "tools/cli/request.h"
#include "tools/sim/meter_simulator.h"
#include "ui/form_help.h"
#include "ui/form_logo.h"
#include "ui/form_main.h"
#include "ui/form_options.h"
#include "ui/form_stat.h"
#include "ui/status_panels.h"
#include "ui/string_grid.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>

#include <cmath>
#include <csignal>
#include <functional>
#include <sys/resource.h>

using velt::sim::MeterSimulator;
using Bytes = std::vector<std::uint8_t>;
using namespace velt::test::cli;

namespace {

// Starts a simulated meter for the given model and hands it back only when start() succeeds; on
// failure the simulator is destroyed here and null is returned, so every caller checks the pointer
// with QVERIFY before using it. A default-constructed model serves tests that need no particular
// meter.
std::unique_ptr<MeterSimulator> startMeter(velt::sim::MeterModel model = {})
{
    auto meter = std::make_unique<MeterSimulator>(std::move(model));
    // The conditional moves the meter out only when start() returns true, so a caller never
    // receives a simulator that is not running.
    return meter->start() ? std::move(meter) : nullptr;
}

// The simulator's device path as a QString, which is the value tests pass after --port; several
// tests strip the leading "/dev/" from it because velt-cli names ports without that folder.
QString pathOf(const MeterSimulator &meter) { return QString::fromStdString(meter.devicePath()); }

}  // namespace

namespace {

// Reads a whole file as UTF-8 lines. It returns an empty list when the file cannot be opened, so
// polling loops that wait for a background monitor's file simply see zero lines until it exists.
QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // Splitting text that ends in a newline leaves one empty last piece; dropping it makes size()
    // equal the number of written lines, e.g. "h\nr1\n" gives 2, not 3. Only that single trailing
    // empty piece is removed.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace

namespace {

// The rows a protocol workbook holds, read until the first empty time cell.
int workbookRows(const QString &path)
{
    // A workbook that cannot be loaded yields -1, which never equals an expected row count, so the
    // calling comparison fails instead of passing on zero rows.
    velt::test::XlsxSheet sheet;
    if (!sheet.load(path))
        return -1;
    int rows = 0;
    // Data rows begin at sheet row 3, so data row k sits in cell A(k+2). Counting stops at the
    // first empty time cell: 57 rows fill A3 to A59, A60 is empty, and the result is 57.
    while (!sheet.text(QStringLiteral("A%1").arg(rows + 3)).isEmpty())
        ++rows;
    return rows;
}

// Names of the plain files in the temporary folder. Tests compare this with the single expected
// name to show that no temporary sibling file was left behind.
QStringList filesIn(const QTemporaryDir &dir) { return QDir(dir.path()).entryList(QDir::Files); }

}  // namespace

namespace {

// velt-cli monitor started in cli with the options before the command, for
// count readings 3 s apart, once it has printed rows of them (after its
// header) into out; false when it did not within 30 s.
bool monitorPrinting(QProcess &cli, const CliSetting &setting, const QStringList &options, int count, int rows,
                     QByteArray *out)
{
    // The setting is applied through prepare before start, because it has to be in place before
    // the child process launches.
    prepare(cli, setting);
    // The options are placed before the command words. The interval is 3 s, while usageErrors
    // shows that 2 is refused.
    cli.start(QStringLiteral(VELT_CLI_PATH),
              options + QStringList{"monitor", "--count", QString::number(count), "--interval", "3"});
    // If the process never starts, the function gives up at once instead of waiting out the 30 s
    // deadline.
    if (!cli.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(30000);
    // The header takes one line, so having printed rows readings means seeing rows + 1 newlines;
    // with rows = 1 the loop waits for 2. The loop also ends when the deadline passes or the
    // process stops running, so a monitor that exits early does not hold the test for the full 30
    // s.
    while (out->count('\n') < rows + 1 && !deadline.hasExpired() && cli.state() == QProcess::Running) {
        // Each wait lasts at most 200 ms, so the deadline and the process state are checked often.
        // Output is appended even when the wait timed out, because data may have arrived at its
        // very end.
        cli.waitForReadyRead(200);
        *out += cli.readAllStandardOutput();
    }
    // The count is checked again because any of three conditions can end the loop. On success the
    // process may still be running, and the caller is left to end it, signal it or wait for it.
    return out->count('\n') >= rows + 1;
}

}  // namespace

// A Qt Test class. Each private slot is a test function, and a slot whose name ends in _data
// supplies the rows for the slot of the same name without that suffix.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before every test function and every data row.
    void init();
    void readPrintsTheLiveTableRow_data();
    void readPrintsTheLiveTableRow();
    void identifyPrintsPortTypeAndModel();
    void setClockSendsTheGivenTime_data();
    void setClockSendsTheGivenTime();
    void memoryTextEqualsTheWindowsClipboard_data();
    void memoryTextEqualsTheWindowsClipboard();
    void silentPortExitsWithNoReply();
    void downloadWritesTheLoggerTable();
    void interruptedDownloadKeepsWhatItRead_data();
    void interruptedDownloadKeepsWhatItRead();
    void earlierFileStaysWhenNothingCame_data();
    void earlierFileStaysWhenNothingCame();
    void workbookThatCannotBeWrittenFailsBeforeTheTransfer();
    void failedWritesEndWithStatusFour_data();
    void failedWritesEndWithStatusFour();
    void memoryPrintsTheCellsReadBeforeTheSilence();
    void portFaultsAreNamed_data();
    void portFaultsAreNamed();
    void portHeldByAnotherProgram_data();
    void portHeldByAnotherProgram();
    void readBesideAWindowSessionOnOnePort();
    void archiveShowsARunAsItWasPrinted_data();
    void archiveShowsARunAsItWasPrinted();
    void archiveExportsARun_data();
    void archiveExportsARun();
    void archiveCommandErrors_data();
    void archiveCommandErrors();
    void killedMonitorKeepsEveryPrintedRow();
    void archiveThatCannotBeWrittenNeverStopsTheMeasurement_data();
    void archiveThatCannotBeWrittenNeverStopsTheMeasurement();
    void diskFullAtTheStartKeepsEveryRowOnceSpaceReturns_data();
    void diskFullAtTheStartKeepsEveryRowOnceSpaceReturns();
    void twoProgramsRecordIntoOneArchiveAtOnce();
    void runOfAKilledRecorderIsEndedAtTheNextOpening();
    void downloadToAWorkbook();
    void monitorAppendsRowsAsTheyArrive();
    void monitorStopsOnInterruptKeepingItsRows();
    void monitorEndsWhenTheMeterFallsSilent();
    void keepGoingRecordsGapsAndGoesOn_data();
    void stationUnitsCommandRecordsIntoItsStateFolder();
    void workbookCarriesTheProtocolHeaderAndCategory();
    void monitorAddsTheVerdictForTheCategory();
    void monitorAddsTheWbgtAssessment();
    void keepGoingRecordsGapsAndGoesOn();
    void usageErrors_data();
    void usageErrors();
    void answerToAReaderThatClosedEndsQuietly_data();
    void answerToAReaderThatClosedEndsQuietly();
    void completionOffersWhatTheParserTakes_data();
    void completionOffersWhatTheParserTakes();
    void completionOffersVerbsAndValues_data();
    void completionOffersVerbsAndValues();
    void everyProgramSpeaksRussianOnItsCommandLine_data();
    void everyProgramSpeaksRussianOnItsCommandLine();
};

void TestCli::init()
{
    // InThisShard decides from the current test function's name, which splits the test functions
    // across parallel runs; a function that belongs to another shard is skipped here rather than
    // run twice.
    if (!velt::test::InThisShard(QTest::currentTestFunction()))
        QSKIP("run by another shard");
}

// The same single reading is printed in two locales. The decimal separator follows the locale
// velt-cli runs under: a point in C.UTF-8 and a comma in ru_RU.UTF-8. Whole values carry no
// separator in either.
void TestCli::readPrintsTheLiveTableRow_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("values");
    QTest::newRow("point") << "C.UTF-8" << "17.5\t17\t50\t20\t25\t14.3\t9.3\t28.3\t49.7";
    QTest::newRow("comma") << "ru_RU.UTF-8" << "17,5\t17\t50\t20\t25\t14,3\t9,3\t28,3\t49,7";
}

void TestCli::readPrintsTheLiveTableRow()
{
    QFETCH(QString, locale);
    QFETCH(QString, values);
    velt::sim::MeterModel model;
    // A single fixed reading, so the printed values are the same on every run and can be compared
    // as literal text.
    model.readings = {{500, 200, 250}};
    auto meter = startMeter(model);
    QVERIFY(meter);
    // The first --port names a device that does not exist and the second names the simulator. The
    // run is still expected to succeed, so the missing device named first does not end it.
    const CliRun run = runCli({"--port", "/dev/velt-missing", "--port", pathOf(*meter), "read"}, locale);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    const QStringList lines = QString::fromUtf8(run.out).split('\n');
    // Three pieces: the header, one reading, and the empty piece that follows the final newline.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[2].isEmpty());
    QCOMPARE(lines[0], QStringLiteral("Время\tTHC,*C\tWBGT,*C\tRH,%\ttв.,*C\ttсф.,*C\ttвт.,*C\ttтр.,*C\ttрад.,*C\tW,Вт/м2"));
    // The time cell changes from run to run, so it is only checked to parse as HH:mm:ss;
    // everything after the first tab is compared exactly.
    const int tab = lines[1].indexOf('\t');
    QVERIFY(QTime::fromString(lines[1].left(tab), "HH:mm:ss").isValid());
    QCOMPARE(lines[1].mid(tab + 1), values);
    // After the exchange the simulator's list of violations must still be empty.
    QVERIFY(meter->violations().empty());
}

void TestCli::identifyPrintsPortTypeAndModel()
{
    velt::sim::MeterModel model;
    model.typeCode = 65;
    model.subType = 2;
    auto meter = startMeter(model);
    QVERIFY(meter);
    const CliRun run = runCli({"--port", pathOf(*meter), "identify"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out),
             QStringLiteral("port\t%1\ntype\t65\nsubtype\tгол.1\nmodel\t\n").arg(pathOf(*meter).mid(5)));
}

void TestCli::setClockSendsTheGivenTime_data()
{
    QTest::addColumn<QString>("at");
    QTest::addColumn<Bytes>("sent");      // empty: refused
    QTest::addColumn<QString>("refusal");  // what the refusal names
    // A row with a non-empty byte vector must be accepted and sent exactly as listed. An empty
    // vector marks a refusal, whose message must contain the refusal text. The last row checks the
    // latest moment the fields accept.
    QTest::newRow("a working day") << "2017-03-09 14:07" << Bytes{0xAF, 7, 14, 9, 3, 17} << "";
    QTest::newRow("the fields' last moment") << "2100-12-31 23:59" << Bytes{0xAF, 59, 23, 31, 12, 100} << "";
    // The window's fields send 31.02 as they are: so does velt-cli.
    QTest::newRow("31 February") << "2026-02-31 08:00" << Bytes{0xAF, 0, 8, 31, 2, 26} << "";
    // 2008 and 2101 lie just outside the accepted year range from 2009 to 2100, one at each end.
    QTest::newRow("2008") << "2008-12-31 10:00" << Bytes{} << "год: от 2009 до 2100";
    QTest::newRow("2101") << "2101-01-01 00:00" << Bytes{} << "год: от 2009 до 2100";
    QTest::newRow("month 13") << "2017-13-01 10:00" << Bytes{} << "месяц: от 1 до 12";
    QTest::newRow("hour 24") << "2017-03-09 24:00" << Bytes{} << "час: от 0 до 23";
    // A date with no time part is refused, and the message names the expected format.
    QTest::newRow("no time") << "2017-03-09" << Bytes{} << "ожидается «ГГГГ-ММ-ДД ЧЧ:ММ»";
}

void TestCli::setClockSendsTheGivenTime()
{
    QFETCH(QString, at);
    QFETCH(Bytes, sent);
    QFETCH(QString, refusal);
    auto meter = startMeter();
    QVERIFY(meter);
    const CliRun run = runCli({"--port", pathOf(*meter), "set-clock", "--at", at});
    // An empty expected message means a refusal. It must end with the usage status 2, and
    // lastClockMessage must stay empty, showing that nothing reached the meter.
    if (sent.empty()) {
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(QString::fromUtf8(run.err).contains(refusal), run.err.constData());
        QVERIFY(meter->lastClockMessage().empty());
        return;
    }
    QCOMPARE(run.exitCode, 0);
    // For accepted times the meter's last clock message must equal the expected bytes exactly,
    // including the leading byte.
    QCOMPARE(meter->lastClockMessage(), sent);
}

void TestCli::memoryTextEqualsTheWindowsClipboard_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("type 24") << 24;
    // The row name states what is checked further down: for type 50 the humidity and temperature
    // cells are shown as "-".
    QTest::newRow("type 50 blanks humidity and temperature") << 50;
}

void TestCli::memoryTextEqualsTheWindowsClipboard()
{
    QFETCH(int, type);
    velt::sim::MeterModel model;
    // The cast narrows to the byte type of typeCode; the data values 24 and 50 fit in it.
    model.typeCode = static_cast<std::uint8_t>(type);
    velt::test::Program p(model);
    // The window program is built around a simulator of this type and must identify it before the
    // rest of the test can go on.
    QVERIFY(p.identify());
    velt::TFMain &window = *p.FMain;
    QCOMPARE(int(window.DeviceType), type);

    // The window is idle with its port closed: the command line may use it.
    const CliRun run = runCli({"--port", pathOf(*p.meter), "memory"});
    QCOMPARE(run.exitCode, 0);

    // QTRY_VERIFY polls until the window enables the button, after velt-cli has let go of the
    // port.
    QTRY_VERIFY(window.ButtonReadMemo->isEnabled());
    window.ButtonReadMemo->click();
    // The memory read in the window runs asynchronously, so the test waits up to 10 s for the
    // completion message before copying; copying earlier would put only part of the memory on the
    // clipboard.
    QTRY_COMPARE_WITH_TIMEOUT(window.StatusBar->Text(velt::StatusPanel::Message), QStringLiteral("Чтение ячеек памяти завершено"), 10000);
    // This click copies the memory table to the clipboard, as the status message checked two lines
    // below confirms.
    window.Button1->click();

    const QByteArray clipboard = QGuiApplication::clipboard()->text().toUtf8();
    // velt-cli's standard output must equal the window's clipboard text byte for byte once that
    // text is encoded as UTF-8.
    QCOMPARE(run.out, clipboard);
    QCOMPARE(window.StatusBar->Text(velt::StatusPanel::Message), QStringLiteral("Скопировано в буфер обмена"));
    // For type 50 the last two cells of the row read "-" instead of numbers; for type 24 they hold
    // values.
    QVERIFY(clipboard.contains(type == 50 ? "\t0.13\t-\t-\n" : "\t0.13\t41\t20.5\n"));
}

void TestCli::silentPortExitsWithNoReply()
{
    velt::sim::LineFaults dead;
    dead.dead = true;
    // Built directly instead of with startMeter, because startMeter takes only a model and this
    // meter needs the faults that make it silent.
    MeterSimulator meter({}, dead);
    QVERIFY(meter.start());
    // Each of the four port commands must give the same no-reply answer: status 3, three lines on
    // standard error, and nothing on standard output.
    for (const char *command : {"identify", "read", "memory", "set-clock"}) {
        const CliRun run = runCli({"--port", pathOf(meter), command});
        QCOMPARE(run.exitCode, 3);
        // Which port was tried and what to check, as the window's notice says.
        const QStringList said = QString::fromUtf8(run.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(said.value(0), QStringLiteral("Нет отклика от прибора"));
        // The port in the message is the device path without "/dev/", e.g. "pts/3".
        const QString port = QString::fromStdString(meter.devicePath()).remove(QStringLiteral("/dev/"));
        QCOMPARE(said.value(1), QStringLiteral("Порт %1 открыт, но прибор не отвечает.").arg(port));
        QVERIFY2(said.value(2).startsWith(QStringLiteral("Проверьте: прибор включён")), qPrintable(said.join('|')));
        // Exactly three non-empty lines: the headline, the port line and the advice.
        QCOMPARE(said.size(), 3);
        QVERIFY(run.out.isEmpty());
    }
}

void TestCli::answerToAReaderThatClosedEndsQuietly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("--version") << QStringList{"--version"};
}

void TestCli::answerToAReaderThatClosedEndsQuietly()
{
    // velt-cli --help | head -1: the reader took what it wanted. (A data
    // command into such a reader is a failed write: exit 4, below.)
    QFETCH(QStringList, arguments);
    CliSetting setting;
    setting.closeStandardOutput = true;
    const CliRun run = runCli(arguments, setting);
    // For --help and --version a reader that closed early is not reported: status 0 and nothing on
    // standard error.
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
}

namespace {

// What bash's completion offers after words (the last one being completed),
// with the script velt-cli makes for the package.
QStringList completed(const QStringList &words)
{
    // The static folder lives for the whole test run, so the completion script is generated once
    // and reused by every call; it is removed when the program ends.
    static QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("velt-cli"));
    // If generation fails, a one-element marker list is returned. It matches no expected list, and
    // its text shows up in the failure message.
    if (!QFile::exists(script)) {
        QProcess make;
        // velt-cli's output goes straight into the script file.
        make.setStandardOutputFile(script);
        make.start(QStringLiteral(VELT_CLI_PATH), {"--bash-completion"});
        if (!make.waitForFinished(30000) || make.exitCode() != 0)
            return {QStringLiteral("<velt-cli --bash-completion failed>")};
    }
    QProcess bash;
    // The bash command loads the system's completion library, then velt-cli's script. It sets
    // COMP_WORDS to "velt-cli" plus the given words and COMP_CWORD to the last index, so the last
    // word is the one being completed. It sets COMP_LINE and COMP_POINT to the end of the line,
    // calls _velt_cli, and prints one reply per line. "_" fills $0 and the script path becomes $1,
    // which shift removes before "$@" is used.
    bash.start(QStringLiteral("bash"),
               QStringList{"-c",
                           "source /usr/share/bash-completion/bash_completion; source \"$1\"; shift; "
                           "COMP_WORDS=(velt-cli \"$@\"); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); "
                           "COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}; _velt_cli; "
                           "printf '%s\\n' \"${COMPREPLY[@]}\"",
                           "_", script}
                   + words);
    // A hung bash yields a marker list instead of blocking the test.
    if (!bash.waitForFinished(30000))
        return {QStringLiteral("<bash did not finish within 30 s>")};
    // SkipEmptyParts drops the empty piece after the final newline, so no reply at all gives an
    // empty list.
    return QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// A one-letter option name takes a single dash and a longer one takes two: "o" becomes "-o" and
// "port" becomes "--port".
QString dashed(const QString &name) { return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name; }

}  // namespace

void TestCli::completionOffersWhatTheParserTakes_data()
{
    // One row for each command that takes no verb, and one row for each verb of a command that
    // takes verbs.
    QTest::addColumn<QStringList>("words");  // the command, and its verb and run where it takes them
    for (const velt::cli::CommandWords &command : velt::cli::Commands()) {
        if (command.verbs.isEmpty())
            QTest::newRow(qPrintable(command.command)) << QStringList{command.command};
        for (const QString &verb : command.verbs)
            QTest::newRow(qPrintable(command.command + ' ' + verb)) << QStringList{command.command, verb};
    }
}

void TestCli::completionOffersWhatTheParserTakes()
{
    // Each option the parser knows is offered after a command exactly when
    // the parser takes it there.
    QFETCH(QStringList, words);
    // Completing a lone "-" after the command words asks for every option offered at that point.
    const QStringList offered = completed(words + QStringList{"-"});
    // An empty reply would otherwise show up only as scattered per-option mismatches; this check
    // names the cause directly.
    QVERIFY2(!offered.isEmpty(), "no options offered");
    for (const QCommandLineOption &option : velt::cli::AllOptions()) {
        // The last of the option's names, written with its dashes, is the form looked for among
        // the offered completions.
        const QString name = dashed(option.names().last());
        QStringList arguments = QStringList{"velt-cli"} + words + QStringList{name};
        // An option that takes a value gets "1", so that a missing value is not what the parser
        // objects to.
        if (!option.valueName().isEmpty())
            arguments << QStringLiteral("1");
        QString usage;
        // ReadRequest parses the whole command line as velt-cli would and writes any refusal into
        // usage.
        velt::cli::ReadRequest(arguments, &usage);
        // Refused for this command, not for a value or a missing companion.
        bool taken = true;
        // taken stays true unless usage equals one of the refusal texts listed in OptionUses. A
        // refusal for another reason, such as a bad value or a missing companion option, still
        // counts as the option being taken.
        for (const velt::cli::OptionUse &use : velt::cli::OptionUses())
            taken = taken && usage != velt::cli::Tr(use.refusal);
        // The check runs both ways: an offered option must be taken, and a taken option must be
        // offered.
        QVERIFY2(offered.contains(name) == taken,
                 qPrintable(QStringLiteral("%1 after %2: offered %3, the parser %4")
                                .arg(name, words.join(' '), offered.contains(name) ? "yes" : "no",
                                     taken ? QStringLiteral("takes it") : QStringLiteral("says: ") + usage)));
    }
}

void TestCli::completionOffersVerbsAndValues_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");
    // An empty last word asks for every completion at that point. The expected lists are compared
    // in order, so the script's order is checked as well.
    QTest::newRow("commands") << QStringList{""}
                              << QStringList{"identify", "read", "memory", "set-clock", "monitor", "download", "archive", "survey"};
    QTest::newRow("archive verbs") << QStringList{"archive", ""} << QStringList{"list", "show", "export", "assess", "sync", "prune"};
    QTest::newRow("survey verbs") << QStringList{"survey", ""} << QStringList{"list", "protocol"};
    QTest::newRow("the run to assess") << QStringList{"archive", "assess", ""} << QStringList{"last"};
    // The categories are offered with Cyrillic letters, the form velt-cli prints.
    QTest::newRow("categories in Cyrillic") << QStringList{"monitor", "--category", ""}
                                            << QStringList{"Iа", "Iб", "IIа", "IIб", "III"};
    QTest::newRow("formats") << QStringList{"archive", "export", "1", "--format", ""}
                             << QStringList{"tsv", "csv", "csv-excel", "xlsx", "pdf"};
}

void TestCli::completionOffersVerbsAndValues()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    QCOMPARE(completed(words), expected);
}

void TestCli::everyProgramSpeaksRussianOnItsCommandLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("velt-cli") << QStringLiteral(VELT_CLI_PATH);
    QTest::newRow("velt-monitor") << QStringLiteral(VELT_MONITOR_PATH);
    QTest::newRow("velt-web") << QStringLiteral(VELT_WEB_PATH);
    QTest::newRow("velt-meter-sim") << QStringLiteral(VELT_SIM_PATH);
}

void TestCli::everyProgramSpeaksRussianOnItsCommandLine()
{
    // --help, each option's description included, and a mistyped option,
    // in Russian as the window is.
    QFETCH(QString, program);
    // Matches any Cyrillic letter, including Ё and ё, which lie outside the А–я range.
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    // An indented line that starts with an optional short form "-x, " followed by a long option is
    // taken to be an option line of the help text.
    static const QRegularExpression optionLine(QStringLiteral("^\\s+(-\\w, )?--[\\w-]+"));
    QProcess help;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The C locale keeps the environment from supplying Russian, so the Russian must come from the
    // program itself.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Turning off the sanitizer's leak report keeps a sanitized build from changing the exit
    // status this test checks.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    help.setProcessEnvironment(env);
    help.start(program, {"--help"});
    QVERIFY2(help.waitForFinished(30000), "waited 30 s for --help");
    QCOMPARE(help.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(help.readAllStandardOutput()).split('\n');
    // The usage line comes first and must be in Russian.
    QVERIFY2(lines.value(0).startsWith(QStringLiteral("Использование: ")), qPrintable(lines.value(0)));
    int options = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!optionLine.match(lines[i]).hasMatch())
            continue;
        ++options;
        // The description on the option's line, or on the next when the
        // option's own words fill the first.
        const QString described = lines[i] + lines.value(i + 1);
        QVERIFY2(described.contains(cyrillic), qPrintable(lines[i]));
    }
    // At least four option lines must be found, so the Cyrillic check above cannot pass with
    // nothing to check.
    QVERIFY2(options >= 4, "the options are listed");

    QProcess mistyped;
    mistyped.setProcessEnvironment(env);
    // "--intervl" is a misspelling of an option. The check below expects it named without its
    // dashes.
    mistyped.start(program, {"--intervl", "3"});
    QVERIFY2(mistyped.waitForFinished(30000), "waited 30 s for the usage error");
    // An unknown option is a usage error, status 2, for each of the four programs.
    QCOMPARE(mistyped.exitCode(), 2);
    const QString said = QString::fromUtf8(mistyped.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("Неизвестный параметр «intervl»")), qPrintable(said));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"download-all"};
    QTest::newRow("two commands") << QStringList{"read", "memory"};
    QTest::newRow("--at without set-clock") << QStringList{"read", "--at", "2017-03-09 14:07"};
    QTest::newRow("--at not a time") << QStringList{"set-clock", "--at", "yesterday"};
    QTest::newRow("unknown option") << QStringList{"read", "--baud", "19200"};
    QTest::newRow("interval too short") << QStringList{"monitor", "--interval", "2"};
    QTest::newRow("interval too long") << QStringList{"monitor", "--interval", "601"};
    QTest::newRow("count zero") << QStringList{"monitor", "--count", "0"};
    QTest::newRow("-o with read") << QStringList{"read", "-o", "/tmp/x.tsv"};
    QTest::newRow("--count with download") << QStringList{"download", "--count", "3"};
    QTest::newRow("no such category") << QStringList{"monitor", "--category", "IV"};
    QTest::newRow("--category with read") << QStringList{"read", "--category", "III"};
    QTest::newRow("--organisation with read") << QStringList{"read", "--organisation", "ООО"};
    QTest::newRow("--point with read") << QStringList{"read", "--point", "2"};
    QTest::newRow("height that is no number") << QStringList{"monitor", "--height", "высоко"};
    QTest::newRow("no such posture") << QStringList{"monitor", "--posture", "лёжа"};
    QTest::newRow("--keep-going with download") << QStringList{"download", "--keep-going"};
    QTest::newRow("server address without database") << QStringList{"--archive", "postgresql://host/", "monitor"};
    QTest::newRow("--local-archive beside a file") << QStringList{"--archive", "/tmp/a.sqlite", "--local-archive",
                                                                  "/tmp/b.sqlite", "monitor"};
    QTest::newRow("archive sync without a server") << QStringList{"archive", "sync"};
    QTest::newRow("--category with archive show") << QStringList{"archive", "show", "last", "--category", "III"};
    QTest::newRow("station name with a line break") << QStringList{"--station", "shop\n2", "monitor"};
    QTest::newRow("station name with a tab") << QStringList{"--station", "shop\t2", "download"};
    QTest::newRow("station name with an escape") << QStringList{"--station", "\x1b[31mshop", "archive", "list"};
    QTest::newRow("--format with monitor") << QStringList{"monitor", "--format", "csv"};
    QTest::newRow("unknown --format") << QStringList{"download", "--format", "ods"};
    QTest::newRow("unknown extension") << QStringList{"download", "-o", "/tmp/logger.docx"};
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    const CliRun run = runCli(arguments);
    // Every row is a usage error, reported with status 2 whatever the reason.
    QCOMPARE(run.exitCode, 2);
    // The error and where to read more, not the whole help text.
    const QStringList lines = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts);
    // Only two lines are printed, never the whole help: the error, prefixed "velt-cli: ", and the
    // pointer to --help. Standard output stays empty.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("velt-cli: ")), qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("Справка: velt-cli --help"));
    QVERIFY(run.out.isEmpty());
}


void TestCli::downloadWritesTheLoggerTable()
{
    // A logger whose download is expected to yield 57 records and then stop at address 580 on a
    // break in the clock's sequence.
    auto meter = startMeter(velt::test::LoggerModel(3000, 1, 57));
    QVERIFY(meter);
    QTemporaryDir dir;
    const QString path = dir.filePath("logger.tsv");
    const CliRun run = runCli({"--port", pathOf(*meter), "download", "-o", path});
    QCOMPARE(run.exitCode, 0);
    // No progress, as standard error is not a terminal: only why it ended.
    QCOMPARE(QString::fromUtf8(run.err),
             QStringLiteral("Загрузка завершена, записей: 57 (запись по адресу 580 нарушает последовательность часов)\n"));
    const QStringList lines = linesOf(path);
    // The header plus 57 records.
    QCOMPARE(lines.size(), 1 + 57);
    QCOMPARE(lines[0], QStringLiteral("Время\tTHC,*C\tWBGT,*C\tRH,%\ttв.,*C\ttсф.,*C\ttвт.,*C\ttтр.,*C\ttрад.,*C\tW,Вт/м2"));
    // Time cells use the logger's unpadded form, e.g. "8:0 9.3.17" for the first record and "8:56
    // 9.3.17" for the last.
    QVERIFY(lines[1].startsWith(QStringLiteral("8:0 9.3.17\t")));
    QVERIFY(lines[57].startsWith(QStringLiteral("8:56 9.3.17\t")));

    // The same download without -o goes to standard output and must give exactly the lines the
    // file received.
    const CliRun toStdout = runCli({"--port", pathOf(*meter), "download"});
    QCOMPARE(toStdout.exitCode, 0);
    QCOMPARE(QString::fromUtf8(toStdout.out).split('\n', Qt::SkipEmptyParts), lines);
}

void TestCli::downloadToAWorkbook()
{
    auto meter = startMeter(velt::test::LoggerModel(3000, 1, 57));
    QVERIFY(meter);
    QTemporaryDir dir;
    const QString tsv = dir.filePath("logger.tsv");
    const QString xlsx = dir.filePath("logger.xlsx");
    // The same logger is downloaded twice, first as text and then as a workbook, so the text lines
    // serve as the reference for the cells.
    QCOMPARE(runCli({"--port", pathOf(*meter), "download", "-o", tsv}).exitCode, 0);
    QCOMPARE(runCli({"--port", pathOf(*meter), "download", "-o", xlsx}).exitCode, 0);
    const QStringList lines = linesOf(tsv);
    velt::test::XlsxSheet sheet;
    QVERIFY(sheet.load(xlsx));
    // The protocol's title sits in E1, above the table.
    QCOMPARE(sheet.text("E1"), QStringLiteral("ПРОТОКОЛ ИЗМЕРЕНИЙ ПАРАМЕТРОВ МИКРОКЛИМАТА"));
    // Text line k is sheet row k + 2. The time cell is compared as text; column J, the tenth
    // field, is compared as a number, so the workbook's number formatting does not matter.
    for (int k = 1; k <= 57; ++k) {
        const QStringList cells = lines[k].split('\t');
        QCOMPARE(sheet.text(QStringLiteral("A%1").arg(k + 2)), cells[0]);
        QCOMPARE(sheet.text(QStringLiteral("J%1").arg(k + 2)).toDouble(), cells[9].toDouble());
    }
    // The table's ruling ends with its last row: 57 records end at row 59, so K59 is ruled on all
    // edges and K60 is not.
    QVERIFY(sheet.look("K59").ruledAllEdges);
    QVERIFY(!sheet.look("K60").ruledAllEdges);
}

void TestCli::monitorAppendsRowsAsTheyArrive()
{
    velt::sim::MeterModel model;
    model.readings = {{500, 200, 250}};
    auto meter = startMeter(model);
    QVERIFY(meter);
    QTemporaryDir dir;
    const QString path = dir.filePath("session.tsv");
    // With -o the rows go to the file, and standard output stays empty.
    CliRun run = runCli({"--port", pathOf(*meter), "monitor", "--count", "2", "-o", path});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.isEmpty());
    QStringList lines = linesOf(path);
    // The header and two readings.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith(QStringLiteral("Время\tTHC,*C")));
    QVERIFY(lines[1].endsWith(QStringLiteral("\t17.5\t17\t50\t20\t25\t14.3\t9.3\t28.3\t49.7")));

    // A second run appends its rows; the header stands once.
    run = runCli({"--port", pathOf(*meter), "monitor", "--count", "1", "-o", path});
    QCOMPARE(run.exitCode, 0);
    lines = linesOf(path);
    // The header, two rows from the first run and one from the second. Filtering on the first
    // header word shows that the header was not written again.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.filter(QStringLiteral("Время")).size(), 1);
}

// A monitoring run in the background that has written its first reading.
struct RunningMonitor {
    // Members are initialized in the order they are declared: meter first, then dir, then path.
    // path depends on dir, which is declared before it.
    std::unique_ptr<MeterSimulator> meter = startMeter();
    QTemporaryDir dir;
    QString path = dir.filePath("session.tsv");
    // Declared last, so it is destroyed first, before the folder and the meter it uses.
    QProcess process;

    // Starts a monitor with no --count, so it keeps running until something stops it, and waits up
    // to 10 s for the header and the first reading to appear in the file. It returns false when
    // the meter did not start or that did not happen.
    bool start()
    {
        if (!meter)
            return false;
        process.start(QStringLiteral(VELT_CLI_PATH), {"--port", pathOf(*meter), "monitor", "-o", path});
        return QTest::qWaitFor([this] { return linesOf(path).size() >= 2; }, 10000);
    }
};

void TestCli::monitorStopsOnInterruptKeepingItsRows()
{
    RunningMonitor run;
    QVERIFY(run.start());
    QProcess &process = run.process;
    const QString &path = run.path;
    // On Unix terminate sends SIGTERM. A monitor must end normally with status 0, while a download
    // given SIGTERM ends with 143.
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The header and every reading written before the signal stay in the file.
    QVERIFY(linesOf(path).size() >= 2);
}

void TestCli::monitorEndsWhenTheMeterFallsSilent()
{
    RunningMonitor run;
    QVERIFY(run.start());
    QProcess &process = run.process;
    const QString &path = run.path;
    velt::sim::LineFaults faults;
    faults.silentAfterBytes = 3;  // the next reading stops inside its words
    // The faults are changed while the monitor is already running; the next reading then stops
    // partway through.
    run.meter->setFaults(faults);
    QVERIFY(process.waitForFinished(15000));
    // Status 3 means no reply, with a one-line message and nothing else on standard error.
    QCOMPARE(process.exitCode(), 3);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QStringLiteral("Нет отклика от прибора\n"));
    // Only the header and the first reading remain; the broken reading is not written.
    QCOMPARE(linesOf(path).size(), 2);
}

void TestCli::keepGoingRecordsGapsAndGoesOn_data()
{
    QTest::addColumn<bool>("unplugged");
    QTest::newRow("meter silent for a while") << false;
    QTest::newRow("port vanishes and comes back") << true;
}

void TestCli::keepGoingRecordsGapsAndGoesOn()
{
    QFETCH(bool, unplugged);
    QTemporaryDir dir;
    const QString alias = dir.filePath("meter");
    const QString archive = dir.filePath("archive.sqlite");
    const auto meter = startMeter();
    QVERIFY(meter);
    // The monitor is given the alias as its port, so it addresses the meter by that name through
    // the unplug and the replug.
    QVERIFY(meter->setAlias(alias.toStdString()));
    QProcess monitor;
    prepare(monitor, {});
    monitor.start(QStringLiteral(VELT_CLI_PATH),
                  {"--port", alias, "--archive", archive, "monitor", "--count", "9", "--keep-going"});
    QByteArray out;
    // Polls the monitor's output until done() holds, the deadline passes or the monitor ends.
    // done() is evaluated once more at the end, because any of the three can stop the loop.
    const auto waitFor = [&](const std::function<bool()> &done, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired() && monitor.state() != QProcess::NotRunning) {
            monitor.waitForReadyRead(100);
            out += monitor.readAllStandardOutput();
        }
        return done();
    };
    // A gap row holds kRecordColumns empty cells: one tab fewer than the number of columns, then
    // the newline.
    const QByteArray gapCells = QByteArray("\t").repeated(velt::kRecordColumns - 1) + '\n';
    // Three newlines: the header and two readings before the outage begins.
    QVERIFY2(waitFor([&] { return out.count('\n') >= 3; }, 30000), "waiting for two readings");
    if (unplugged) {
        meter->unplug();
    } else {
        velt::sim::LineFaults dead;
        dead.dead = true;
        meter->setFaults(dead);
    }
    const bool gapShown = waitFor([&] { return out.contains(gapCells); }, 30000);
    // The meter is brought back whether or not the gap appeared, before any failure is reported.
    if (unplugged)
        QVERIFY(meter->replug());
    else
        meter->setFaults({});
    if (!gapShown) {
        // Said only on failure: reading standard error here takes it away.
        QFAIL(qPrintable(QStringLiteral("waiting for the missed reading's gap row; the monitor %1; output:\n%2\n"
                                        "standard error:\n%3")
                             .arg(monitor.state() == QProcess::NotRunning
                                      ? QStringLiteral("ended with status %1").arg(monitor.exitCode())
                                      : QStringLiteral("runs"))
                             .arg(QString::fromUtf8(out), QString::fromUtf8(monitor.readAllStandardError()))));
    }
    // Up to 90 s, because the monitor must still collect its remaining rows after the meter has
    // come back.
    QVERIFY2(monitor.waitForFinished(90000), "waiting for the monitor to end after the meter came back");
    out += monitor.readAllStandardOutput();
    const QString err = QString::fromUtf8(monitor.readAllStandardError());
    QCOMPARE(monitor.exitCode(), 0);

    const QList<QByteArray> lines = out.trimmed().split('\n');
    QCOMPARE(lines.size(), 10);  // the header and nine rows: readings and gaps
    // A row that does not end in a tab is a reading, not a gap.
    QVERIFY2(!lines.last().endsWith('\t'), "monitoring goes on with readings once the meter is back");
    QVERIFY2(err.contains("Прибор снова отвечает"), qPrintable(err));
    const CliRun shown = runCli({"--archive", archive, "archive", "show", "last"});
    // archive show last must reproduce the printed output exactly, gap rows included.
    QCOMPARE(shown.out, out);
    const CliRun list = runCli({"--archive", archive, "archive", "list"});
    QCOMPARE(list.out.count('\n'), 1);  // one run across the outage
    // The run is listed with 9 rows and the ending "stopped".
    QVERIFY2(list.out.contains("\t9\tstopped\t"), list.out.constData());
}

void TestCli::workbookCarriesTheProtocolHeaderAndCategory()
{
    const auto meter = startMeter(velt::test::LoggerModel(30, 1));
    QVERIFY(meter);
    QTemporaryDir dir;
    const QString book = dir.filePath("protocol.xlsx");
    // The category is given with a Latin "a"; the summary shows it with the Cyrillic letter, so
    // both spellings are accepted.
    const CliRun run = runCli({"--port", pathOf(*meter), "--no-archive", "download", "-o", book, "--category", "IIa",
                               "--organisation", "ООО «Литейный цех»", "--workplace", "Участок 4", "--operator",
                               "Петров И. И."});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The data sheet holds one row for each of the 30 records.
    QCOMPARE(workbookRows(book), 30);
    velt::test::XlsxSheet summary;
    QString error;
    // The third argument asks for the second sheet, the summary; error names the cause if it
    // cannot be read.
    QVERIFY2(summary.load(book, &error, 2), qPrintable(error));
    // Maps each label on the summary sheet to the value beside it, so fields are found by label
    // and not by cell address.
    const QMap<QString, QString> beside = velt::test::ValuesBesideLabels(summary);
    QCOMPARE(beside.value("Организация"), QStringLiteral("ООО «Литейный цех»"));
    QCOMPARE(beside.value("Рабочее место"), QStringLiteral("Участок 4"));
    QCOMPARE(beside.value("Исполнитель"), QStringLiteral("Петров И. И."));
    QCOMPARE(beside.value("Прибор"), QStringLiteral("ВИКС/24, код типа 24"));
    QCOMPARE(beside.value("Записей"), QStringLiteral("30"));
    QCOMPARE(beside.value("Категория работ"), QStringLiteral("IIа"));
    // The workbook also carries a chart part.
    QVERIFY(!velt::test::XlsxPart(book, "xl/charts/chart1.xml").isEmpty());
}

void TestCli::monitorAddsTheVerdictForTheCategory()
{
    const auto meter = startMeter();
    QVERIFY(meter);
    const CliRun run = runCli({"--port", pathOf(*meter), "--no-archive", "monitor", "--count", "1", "--category", "III"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QStringList lines = QString::fromUtf8(run.out).trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // The category adds two columns after the record columns: the ТНС verdict and the class of
    // working conditions.
    QCOMPARE(lines[0].split('\t').mid(velt::kRecordColumns),
             (QStringList{QStringLiteral("Оценка ТНС"), QStringLiteral("Класс условий труда")}));
    const QStringList cells = lines[1].split('\t');
    QCOMPARE(cells.size(), velt::kRecordColumns + 2);
    // The simulator's climate is about 17 °C of ТНС: below category III's 18.0.
    const double thc = cells[1].toDouble();
    // The expected verdict comes from the same judgement functions and built-in norms, so the test
    // follows the norms instead of a fixed text.
    const velt::ThcVerdict expected = velt::VerdictOnThc(thc, *velt::PermissibleThc(velt::WorkCategory::III, velt::BuiltInNorms()));
    QCOMPARE(cells[velt::kRecordColumns], velt::ThcVerdictText(expected));
    // Category III: class 2 from 18.0 to 21.8; below it no heating microclimate to class.
    QVERIFY2(thc <= 21.8, qPrintable(cells[1]));
    // Below 18.0 the class cell shows "—"; from 18.0 up to the 21.8 bound checked above it shows
    // "2".
    QCOMPARE(cells.last(), thc < 18.0 ? QStringLiteral("—") : QStringLiteral("2"));
}

void TestCli::monitorAddsTheWbgtAssessment()
{
    const auto meter = startMeter();
    QVERIFY(meter);
    // The metabolic class, acclimatisation and clothing options add two columns: the effective
    // WBGT and its assessment.
    const CliRun run = runCli({"--port", pathOf(*meter), "--no-archive", "monitor", "--count", "1",
                               "--metabolic-class", "4", "--not-acclimatised", "--clothing", "double"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QStringList lines = QString::fromUtf8(run.out).trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].split('\t').mid(velt::kRecordColumns),
             (QStringList{QStringLiteral("WBGT эфф."), QStringLiteral("Оценка WBGT")}));
    const QStringList cells = lines[1].split('\t');
    QCOMPARE(cells.size(), velt::kRecordColumns + 2);
    // Double-layer clothing adds 3 °C to the WBGT shown; very high work,
    // not acclimatised: the reference is 59.9 − 14.1·log10(520) = 21.6 °C.
    const double effective = cells[2].toDouble() + 3.0;
    // The effective value must equal the shown WBGT plus 3 within 0.001.
    QVERIFY2(std::abs(cells[velt::kRecordColumns].toDouble() - effective) < 0.001, qPrintable(lines[1]));
    // The comparison is done in tenths so that it matches the rounded 21.6 reference: 21.64 rounds
    // to 216 and is "в норме", while 21.66 rounds to 217 and is "превышено".
    QCOMPARE(cells.last(), std::round(effective * 10) > 216 ? QStringLiteral("превышено") : QStringLiteral("в норме"));
}

void TestCli::stationUnitsCommandRecordsIntoItsStateFolder()
{
    // The unit's command line as systemd expands it for the meter's port,
    // with the settings file's defaults and one reading asked for.
    QFile unit(QStringLiteral(VELT_STATION_UNIT));
    QVERIFY(unit.open(QIODevice::ReadOnly));
    QString command;
    for (const QString &line : QString::fromUtf8(unit.readAll()).split('\n'))
        if (line.startsWith("ExecStart="))
            command = line.mid(int(sizeof "ExecStart=") - 1);
    QVERIFY2(!command.isEmpty(), "the unit has no ExecStart line");
    const auto meter = startMeter();
    QVERIFY(meter);
    // The same sizeof trick drops "/dev/", leaving e.g. "pts/3", the unescaped instance.
    const QString instance = pathOf(*meter).mid(int(sizeof "/dev/") - 1);  // pts/N
    QString escaped = instance;
    // Slashes become dashes, as in systemd's escaped %i: "pts/3" becomes "pts-3".
    escaped.replace('/', '-');
    QTemporaryDir state;
    command.replace("%I", instance).replace("%i", escaped).replace("%S", state.path());
    // The environment references take the settings file's defaults: no archive and no MQTT, an
    // interval of 3, and --count 1 so that the run ends.
    command.replace("${VELT_ARCHIVE}", "").replace("${VELT_MQTT}", "").replace("${VELT_INTERVAL}", "3").replace("$VELT_OPTIONS", "--count 1");
    // Split as systemd splits: "${VAR}" stays one word, also when empty.
    QStringList arguments;
    QString word;
    bool quoted = false, inWord = false;
    // The appended space flushes the last word through the separator branch.
    for (const QChar c : command + ' ') {
        // A quote toggles quoting and marks a word as started, so "${VELT_ARCHIVE}" replaced by
        // nothing still yields one empty argument.
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord)
                arguments << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The first word must be the installed program's path. It is removed so that only the
    // arguments go to runCli.
    QCOMPARE(arguments.takeFirst(), QStringLiteral("/usr/bin/velt-cli"));

    const CliRun run = runCli(arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(arguments.join(" | ") + "\n" + QString::fromUtf8(run.err)));
    // One header line and one reading.
    QCOMPARE(run.out.count('\n'), 2);
    // The archive must appear in the state folder under velt-station/<escaped
    // instance>/archive.sqlite.
    const QString archive = state.filePath(QStringLiteral("velt-station/%1/archive.sqlite").arg(escaped));
    QString reason;
    const std::unique_ptr<velt::ArchiveStore> store = velt::ArchiveStore::Open(archive, &reason);
    QVERIFY2(store, qPrintable(reason));
    const QList<velt::RunSummary> runs = store->ListRuns();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].rows, 1);
    // The run records the interval it was started with.
    QCOMPARE(runs[0].settings, QStringLiteral("interval=3"));
}


void TestCli::interruptedDownloadKeepsWhatItRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("status");
    for (const char *file : {"logger.tsv", "logger.xlsx"}) {
        // 130 and 143 follow the shell convention of 128 plus the signal number: SIGINT is 2 and
        // SIGTERM is 15. A meter falling silent ends with the no-reply status 3.
        QTest::addRow("%s, Ctrl+C", file) << file << "SIGINT" << 130;
        QTest::addRow("%s, SIGTERM", file) << file << "SIGTERM" << 143;
        QTest::addRow("%s, meter falls silent", file) << file << "silence" << 3;
    }
}

void TestCli::interruptedDownloadKeepsWhatItRead()
{
    QFETCH(QString, file);
    QFETCH(QString, end);
    QFETCH(int, status);
    // At the line's true pace a full logger takes minutes: the end is sure
    // to come in the middle.
    velt::sim::LineFaults paced;
    paced.paced = true;
    // Built directly because it needs the pacing faults; the logger holds enough records that the
    // transfer is still under way when it is cut.
    auto meter = std::make_unique<MeterSimulator>(velt::test::LoggerModel(3000, 0), paced);
    QVERIFY(meter->start());
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    QProcess process;
    prepare(process, {});
    process.start(QStringLiteral(VELT_CLI_PATH), {"--port", pathOf(*meter), "download", "-o", path});
    // The meter has to be asked for at least 20 logger addresses before the download is cut, so
    // rows have already been written.
    QVERIFY2(QTest::qWaitFor([&] { return meter->loggerAddresses().size() >= 20; }, 20000),
             "waiting for 20 logger records to be asked for");
    if (end == QLatin1String("silence")) {
        velt::sim::LineFaults faults;
        // From now on the meter sends nothing more.
        faults.silentAfterBytes = 0;
        meter->setFaults(faults);
    } else {
        ::kill(static_cast<pid_t>(process.processId()), end == QLatin1String("SIGINT") ? SIGINT : SIGTERM);
    }
    QVERIFY2(process.waitForFinished(15000), "waiting for velt-cli download to end");
    // A normal exit with the status under test shows that velt-cli catches the signal and ends on
    // its own.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);

    int rows = 0;
    if (file.endsWith(QLatin1String(".tsv"))) {
        const QStringList lines = linesOf(path);
        // One line fewer than the file holds, for the header.
        rows = static_cast<int>(lines.size()) - 1;
        for (const QString &line : lines)
            QCOMPARE(line.count('\t'), 9);  // every row written is whole
    } else {
        rows = workbookRows(path);
    }
    // At least 19 rows: one fewer than the 20 addresses asked for, since the record in flight when
    // the end came may be lost.
    QVERIFY2(rows >= 19, qPrintable(QStringLiteral("rows kept: %1").arg(rows)));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    if (end == QLatin1String("silence"))
        QCOMPARE(err, QStringLiteral("Нет отклика от прибора; прочитано записей: %1\n").arg(rows));
    else
        QCOMPARE(err, QStringLiteral("Загрузка отменена, записей: %1\n").arg(rows));
    QCOMPARE(filesIn(dir), QStringList{file});  // no temporary file left behind
}

void TestCli::earlierFileStaysWhenNothingCame_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    for (const char *file : {"logger.tsv", "logger.xlsx"}) {
        // A silent meter gives status 3; an empty logger is no failure and gives status 0 with its
        // own message.
        QTest::addRow("%s, meter silent", file) << file << true << 3 << "Нет отклика от прибора\n";
        QTest::addRow("%s, logger empty", file) << file << false << 0 << "Логгер пуст\n";
    }
}

void TestCli::earlierFileStaysWhenNothingCame()
{
    QFETCH(QString, file);
    QFETCH(bool, silent);
    QFETCH(int, status);
    QFETCH(QString, message);
    // The search's probe is answered, then the meter says no more.
    velt::sim::LineFaults faults;
    if (silent)
        faults.silentAfterBytes = 1;
    auto meter = std::make_unique<MeterSimulator>(velt::test::LoggerModel(0, 1), faults);
    QVERIFY(meter->start());
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    {
        // An earlier file that must come through untouched when the download yields no records.
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }
    const CliRun run = runCli({"--port", pathOf(*meter), "download", "-o", path});
    QCOMPARE(run.exitCode, status);
    QCOMPARE(QString::fromUtf8(run.err), message);
    // The earlier content survives and no temporary file is left beside it.
    QCOMPARE(contentsOf(path), QByteArray("earlier\n"));
    QCOMPARE(filesIn(dir), QStringList{file});
}

void TestCli::workbookThatCannotBeWrittenFailsBeforeTheTransfer()
{
    auto meter = startMeter(velt::test::LoggerModel(57, 1));
    QVERIFY(meter);
    // A folder that does not exist, so the workbook can never be written.
    const QString path = QStringLiteral("/nonexistent-velt-folder/logger.xlsx");
    const CliRun run = runCli({"--port", pathOf(*meter), "download", "-o", path});
    QCOMPARE(run.exitCode, 4);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.startsWith(QStringLiteral("Не удалось записать %1: ").arg(path)), qPrintable(err));
    // No logger record was asked for, so the destination is found unwritable before the transfer
    // begins.
    QCOMPARE(meter->commandCount(velt::CmdLoggerRecord), 0);
}

void TestCli::failedWritesEndWithStatusFour_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");  // "full", "closed pipe" or the file the command writes
    QTest::newRow("read to a full device") << QStringList{"read"} << "full";
    QTest::newRow("identify to a full device") << QStringList{"identify"} << "full";
    QTest::newRow("memory to a full device") << QStringList{"memory"} << "full";
    QTest::newRow("set-clock to a full device") << QStringList{"set-clock"} << "full";
    QTest::newRow("--help to a full device") << QStringList{"--help"} << "full";
    QTest::newRow("download to a full device") << QStringList{"download"} << "full";
    QTest::newRow("monitor to a full device") << QStringList{"monitor", "--count", "1"} << "full";
    QTest::newRow("read to a closed pipe") << QStringList{"read"} << "closed pipe";
    QTest::newRow("download -o FILE on a full disk") << QStringList{"--no-archive", "download", "-o"} << "logger.tsv";
    QTest::newRow("download -o FILE.xlsx on a full disk") << QStringList{"--no-archive", "download", "-o"}
                                                          << "logger.xlsx";
}

void TestCli::failedWritesEndWithStatusFour()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    auto meter = startMeter(velt::test::LoggerModel(57, 1));
    QVERIFY(meter);
    QTemporaryDir dir;
    CliSetting setting;
    // The name the failure message is expected to give: standard output, or the file's path when
    // writing to a file.
    QString name = QStringLiteral("стандартный вывод");
    QString path;
    if (output == QLatin1String("full")) {
        // On Linux every write to /dev/full fails as if the disk were full.
        setting.standardOutputFile = QStringLiteral("/dev/full");
    } else if (output == QLatin1String("closed pipe")) {
        setting.closeStandardOutput = true;
    } else {
        // path and name both become the file's path, and the path is appended as -o's value.
        path = name = dir.filePath(output);
        arguments << path;
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
        setting.fileSizeLimit = 2000;  // the header and a few rows, of 57
    }
    const CliRun run = runCli(QStringList{"--port", pathOf(*meter)} + arguments, setting);
    QCOMPARE(run.exitCode, 4);
    const QString err = QString::fromUtf8(run.err);
    // The workbook's library says its own failure in English before ours,
    // which names the file and the reason: the last word is ours.
    const QString ours = err.trimmed().section(QLatin1Char('\n'), -1);
    QVERIFY2(ours.startsWith(QStringLiteral("Не удалось записать %1: ").arg(name)), qPrintable(err));
    // For file outputs the earlier content is kept, and no temporary file remains.
    if (!path.isEmpty()) {
        QCOMPARE(contentsOf(path), QByteArray("earlier\n"));
        QCOMPARE(filesIn(dir), QStringList{output});
    }
}

void TestCli::memoryPrintsTheCellsReadBeforeTheSilence()
{
    auto whole = startMeter();
    QVERIFY(whole);
    // The same memory read in full, as the reference for the cut run.
    const CliRun full = runCli({"--port", pathOf(*whole), "memory"});
    QCOMPARE(full.exitCode, 0);
    const QStringList fullRows = QString::fromUtf8(full.out).split('\n');

    // The search's probe, the type, the memory exchange's probe, then 45
    // bytes a cell (nine words of three acknowledgements and two bytes):
    // silent inside the fourth cell.
    velt::sim::LineFaults faults;
    // 1 + 2 + 1 = 4 bytes before the cells, 3 × 45 = 135 for three whole cells, then 10 bytes into
    // the fourth: the meter falls silent after 149 bytes.
    faults.silentAfterBytes = 1 + 2 + 1 + 3 * 45 + 10;
    auto meter = std::make_unique<MeterSimulator>(velt::sim::MeterModel{}, faults);
    QVERIFY(meter->start());
    const CliRun run = runCli({"--port", pathOf(*meter), "memory"});
    QCOMPARE(run.exitCode, 3);
    // The message counts the cells read before the silence: 3.
    QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("Нет отклика от прибора; прочитано ячеек: 3\n"));
    const QStringList rows = QString::fromUtf8(run.out).split('\n');
    // The cut output has as many lines as the full one, because unread cells still get rows.
    QCOMPARE(rows.size(), fullRows.size());
    QCOMPARE(rows.mid(0, 4), fullRows.mid(0, 4));  // header and cells 1 to 3
    // An unread cell's row holds its number and empty fields.
    QCOMPARE(rows[9], QStringLiteral("9\t\t\t\t\t"));
}

void TestCli::portFaultsAreNamed_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "/dev/velt-missing" << "Порт velt-missing не найден\n";
    // A device that exists but is not a serial port gets its own message.
    QTest::newRow("not a serial device") << "/dev/null" << "Порт null не является последовательным портом\n";
}

void TestCli::portFaultsAreNamed()
{
    QFETCH(QString, port);
    QFETCH(QString, message);
    // The port checks give the same status 3 and message for each command.
    for (const char *command : {"read", "download"}) {
        const CliRun run = runCli({"--port", port, command});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(QString::fromUtf8(run.err), message);
    }
}

void TestCli::portHeldByAnotherProgram_data()
{
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<int>("status");
    // Taking turns: a port let go within the silence limit is waited for.
    QTest::newRow("held for 0.7 s") << 700 << 0;
    // Held beyond the wait, the port is reported as taken by another program, with status 3.
    QTest::newRow("held for 8 s") << 8000 << 3;
}

void TestCli::portHeldByAnotherProgram()
{
    QFETCH(int, heldMs);
    QFETCH(int, status);
    auto meter = startMeter();
    QVERIFY(meter);
    std::string error;
    // Holds the simulator's port for the given time; error explains a failure to take it.
    QVERIFY2(meter->holdPort(std::chrono::milliseconds(heldMs), &error), error.c_str());
    const CliRun run = runCli({"--port", pathOf(*meter), "read"});
    QCOMPARE(run.exitCode, status);
    if (status == 0) {
        // The header and one reading.
        QCOMPARE(run.out.count('\n'), 2);
    } else {
        // The message names the port with PortDisplayName, the form velt-cli prints.
        const QString name = velt::PortDisplayName(pathOf(*meter));
        QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("Порт %1 занят другой программой\n").arg(name));
    }
}

void TestCli::readBesideAWindowSessionOnOnePort()
{
    // The window reads every 0.3 s and velt-cli reads beside it: each waits
    // while the other has the port, and both go on.
    velt::test::Program p(velt::sim::MeterModel{}, velt::sim::LineFaults{});
    QVERIFY(p.identify());
    velt::TFMain &m = *p.FMain;
    // The window reads every 0.3 s, so it wants the port often while velt-cli reads beside it.
    m.TimerInterval.setInterval(300);
    m.ButtonStartStop->click();
    // The grid must reach three rows before the first velt-cli run.
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridD->RowCount() >= 3; }, 5000), "waiting for the session's first row");
    const QString port = QString::fromStdString(p.meter->devicePath());
    for (int run = 0; run < 3; ++run) {
        QProcess cli;
        prepare(cli, {});
        // The row count before velt-cli starts. The session must add a row after the read, showing
        // that it went on.
        const int rowsBefore = m.StringGridD->RowCount();
        cli.start(QStringLiteral(VELT_CLI_PATH), {"--port", port, "read"});
        QVERIFY2(QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 20000),
                 "waiting for velt-cli read beside the session");
        QCOMPARE(cli.exitCode(), 0);
        // The header and one reading.
        QCOMPARE(cli.readAllStandardOutput().count('\n'), 2);
        QVERIFY2(QTest::qWaitFor([&] { return m.StringGridD->RowCount() > rowsBefore; }, 5000),
                 qPrintable("waiting for the session's next row; status: " + p.status()));
        // The button still reads "Стоп", so the session was not stopped.
        QCOMPARE(m.ButtonStartStop->text(), QStringLiteral("Стоп"));
    }
    // Stops the session before the program is torn down.
    m.ButtonStartStop->click();
}

void TestCli::archiveShowsARunAsItWasPrinted_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::newRow("monitor") << QStringList{"monitor", "--count", "3"};
    QTest::newRow("download") << QStringList{"download"};
}

void TestCli::archiveShowsARunAsItWasPrinted()
{
    QFETCH(QStringList, command);
    auto meter = startMeter(velt::test::LoggerModel(57, 1));
    QVERIFY(meter);
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    const CliRun recorded = runCli(QStringList{"--port", pathOf(*meter), "--archive", archive} + command);
    QCOMPARE(recorded.exitCode, 0);
    // A download says why it ended; a monitor says nothing.
    QCOMPARE(QString::fromUtf8(recorded.err),
             command[0] == QLatin1String("download")
                 ? QStringLiteral("Загрузка завершена, записей: 57 (дальше память стёрта, адрес 580)\n")
                 : QString());
    const CliRun shown = runCli({"--archive", archive, "archive", "show", "last"});
    QCOMPARE(shown.exitCode, 0);
    // archive show last reproduces what the recording run printed, character for character.
    QCOMPARE(QString::fromUtf8(shown.out), QString::fromUtf8(recorded.out));

    const CliRun list = runCli({"--archive", archive, "archive", "list"});
    QCOMPARE(list.exitCode, 0);
    // The single listed run has ten tab-separated fields: id, kind, the device in field 6, the row
    // count in field 7, the ending in field 8 and the station in field 9.
    const QStringList fields = QString::fromUtf8(list.out).trimmed().split('\t');
    QCOMPARE(fields.size(), 10);
    QCOMPARE(fields[0], QStringLiteral("1"));
    QCOMPARE(fields[1], command[0] == QLatin1String("monitor") ? QStringLiteral("session") : QStringLiteral("download"));
    QCOMPARE(fields[6], QStringLiteral("ВИКС/24"));
    // The row count equals the printed lines minus the header.
    QCOMPARE(fields[7], QString::number(QString::fromUtf8(recorded.out).count('\n') - 1));
    QCOMPARE(fields[8], command[0] == QLatin1String("monitor") ? QStringLiteral("stopped") : QStringLiteral("complete"));
    QCOMPARE(fields[9], QSysInfo::machineHostName());  // the station: the host, unless named
}

void TestCli::archiveExportsARun_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("workbook") << "run.xlsx";
    QTest::newRow("csv") << "run.csv";
    QTest::newRow("tsv") << "run.tsv";
}

void TestCli::archiveExportsARun()
{
    QFETCH(QString, file);
    auto meter = startMeter(velt::test::LoggerModel(57, 1));
    QVERIFY(meter);
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    // The download both prints the rows and records them in the archive as run 1.
    const CliRun recorded = runCli({"--port", pathOf(*meter), "--archive", archive, "download"});
    QCOMPARE(recorded.exitCode, 0);
    const QString path = dir.filePath(file);
    const CliRun exported = runCli({"--archive", archive, "archive", "export", "1", "-o", path});
    QCOMPARE(exported.exitCode, 0);
    const QStringList printed = QString::fromUtf8(recorded.out).split('\n', Qt::SkipEmptyParts);
    if (file.endsWith(".xlsx")) {
        QCOMPARE(workbookRows(path), 57);
        velt::test::XlsxSheet sheet;
        QVERIFY(sheet.load(path));
        QCOMPARE(sheet.text("A59"), printed[57].split('\t')[0]);
    } else if (file.endsWith(".csv")) {
        // The CSV lines end in CR LF; 58 lines are the header and 57 rows.
        const QStringList lines = QString::fromUtf8(contentsOf(path)).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 58);
        // A CSV row is the printed row with commas in place of tabs.
        QCOMPARE(lines[1], printed[1].split('\t').join(','));
    } else {
        // A TSV export equals the printed output exactly.
        QCOMPARE(QString::fromUtf8(contentsOf(path)), QString::fromUtf8(recorded.out));
    }
}

void TestCli::archiveCommandErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");  // the start of the first line on standard error
    QTest::newRow("unknown run") << QStringList{"archive", "show", "42"} << 2 << "velt-cli: в архиве нет прогона 42";
    QTest::newRow("no run given") << QStringList{"archive", "show"} << 2 << "velt-cli: archive show";
    QTest::newRow("run that is no number") << QStringList{"archive", "show", "x"} << 2 << "velt-cli: archive show";
    QTest::newRow("export without -o") << QStringList{"archive", "export", "1"} << 2 << "velt-cli: archive export";
    QTest::newRow("export to an unknown kind") << QStringList{"archive", "export", "1", "-o", "run.ods"} << 2
                                               << "velt-cli: archive export";
    QTest::newRow("unknown verb") << QStringList{"archive", "drop"} << 2 << "velt-cli: archive";
    // A missing archive gives status 5, not the usage status, and is not created for listing.
    QTest::newRow("missing archive") << QStringList{"--archive", "/nonexistent-velt/a.sqlite", "archive", "list"} << 5
                                     << "Архив /nonexistent-velt/a.sqlite не найден";
}

void TestCli::archiveCommandErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    {
        // An archive with one run in it.
        QString error;
        auto store = velt::ArchiveStore::Open(archive, &error);
        QVERIFY2(store, qPrintable(error));
        velt::RunStart start;
        // One session run is begun, so the archive holds run 1 while numbers such as 42 stay
        // unknown.
        start.kind = velt::kRunSession;
        QVERIFY(store->BeginRun(start) > 0);
    }
    // The archive is prepended unless the row names its own.
    if (!arguments.contains("--archive"))
        arguments = QStringList{"--archive", archive} + arguments;
    const CliRun run = runCli(arguments);
    QCOMPARE(run.exitCode, status);
    QVERIFY2(QString::fromUtf8(run.err).startsWith(message), run.err.constData());
    // Errors go only to standard error; standard output stays empty.
    QVERIFY(run.out.isEmpty());
}

void TestCli::killedMonitorKeepsEveryPrintedRow()
{
    auto meter = startMeter();
    QVERIFY(meter);
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    const QString path = dir.filePath("session.tsv");
    QProcess process;
    prepare(process, {});
    process.start(QStringLiteral(VELT_CLI_PATH), {"--port", pathOf(*meter), "--archive", archive, "monitor", "-o", path});
    // Three lines: the header and two printed rows.
    QVERIFY2(QTest::qWaitFor([&] { return linesOf(path).size() >= 3; }, 15000), "waiting for two printed rows");
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    QVERIFY2(process.waitForFinished(5000), "waiting for the killed velt-cli to be gone");
    const QStringList printed = linesOf(path);
    const CliRun shown = runCli({"--archive", archive, "archive", "show", "last"});
    QCOMPARE(shown.exitCode, 0);
    const QStringList kept = QString::fromUtf8(shown.out).split('\n', Qt::SkipEmptyParts);
    // Every printed row is kept; the one on its way to the screen may be too.
    QVERIFY2(kept.size() >= printed.size() && kept.size() <= printed.size() + 1,
             qPrintable(QStringLiteral("%1 printed, %2 kept").arg(printed.size()).arg(kept.size())));
    // The printed rows must be a prefix of the kept ones, in the same order.
    QCOMPARE(kept.mid(0, printed.size()), printed);
}

void TestCli::archiveThatCannotBeWrittenNeverStopsTheMeasurement_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<long>("fileSizeLimit");
    // A file where the archive's folder should be: nothing can be made there.
    QTest::newRow("folder cannot be made") << "blocked/archive.sqlite" << -1L;
    // The disk fills up after the archive was made (an empty archive takes
    // twelve pages of 4 KB; the limit leaves room for the run's beginning).
    QTest::newRow("full disk") << "archive.sqlite" << 64000L;
}

void TestCli::archiveThatCannotBeWrittenNeverStopsTheMeasurement()
{
    QFETCH(QString, archive);
    QFETCH(long, fileSizeLimit);
    auto meter = startMeter(velt::test::LoggerModel(300, 0));
    QVERIFY(meter);
    QTemporaryDir dir;
    {
        // An empty file named "blocked" stands where the archive's folder would be made.
        QFile blocker(dir.filePath("blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    CliSetting setting;
    setting.fileSizeLimit = fileSizeLimit;
    const CliRun run = runCli({"--port", pathOf(*meter), "--archive", dir.filePath(archive), "download"}, setting);
    // Every row printed, and a status that says not all are archived.
    QCOMPARE(run.exitCode, 7);
    // 301 lines: the header and all 300 records, printed despite the archive.
    QCOMPARE(QString::fromUtf8(run.out).count('\n'), 301);
    QStringList warnings = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts);
    // removeAll returns how many lines it took out; the download's closing message must appear
    // exactly once.
    QVERIFY2(warnings.removeAll(QStringLiteral("Загрузка завершена, записей: 300 (дальше память стёрта, адрес 3010)")) == 1,
             run.err.constData());
    // After that one or two warnings remain: the archive's unavailability first and, when two
    // remain, the count of unrecorded rows last.
    QVERIFY2(!warnings.isEmpty() && warnings.size() <= 2, run.err.constData());
    QVERIFY2(warnings[0].startsWith(QStringLiteral("Архив недоступен: ")), qPrintable(warnings[0]));
    // An archive that stays unwritable: the rows that waited for it in vain
    // are counted at the end.
    QVERIFY2(warnings.last().startsWith(QStringLiteral("Архив: ")) && warnings.last().endsWith(QStringLiteral(" не записаны")),
             qPrintable(warnings.last()));
}

void TestCli::diskFullAtTheStartKeepsEveryRowOnceSpaceReturns_data()
{
    QTest::addColumn<bool>("existingArchive");
    QTest::newRow("a new archive") << false;
    QTest::newRow("an archive with a run") << true;
}

void TestCli::diskFullAtTheStartKeepsEveryRowOnceSpaceReturns()
{
    // Nothing of the archive can be written when the monitor starts (a file
    // size limit fails writes past it as a full disk does; 512 bytes leave
    // the serial port's lock file its room); space returns after the first
    // row is printed.
    QFETCH(bool, existingArchive);
    auto meter = startMeter();
    QVERIFY(meter);
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    // An earlier monitor records one run first, so the archive already exists with a run in it.
    if (existingArchive) {
        const CliRun earlier = runCli({"--port", pathOf(*meter), "--archive", archive, "monitor", "--count", "1"});
        QCOMPARE(earlier.exitCode, 0);
    }
    CliSetting setting;
    setting.fileSizeLimit = 512;
    QProcess cli;
    QByteArray out;
    // Asks for three readings and returns once the first has been printed while writes still fail.
    const bool printed = monitorPrinting(cli, setting, {"--port", pathOf(*meter), "--archive", archive}, 3, 1, &out);
    // Standard error is read now, so its text can appear in the failure message.
    QByteArray err = cli.readAllStandardError();
    QVERIFY2(printed, qPrintable("waiting for the first row printed while the disk is full: " + err));
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    // prlimit lifts the running child's file-size limit, and space returns without a restart.
    QCOMPARE(::prlimit(static_cast<pid_t>(cli.processId()), RLIMIT_FSIZE, &unlimited, nullptr), 0);
    QVERIFY2(cli.waitForFinished(60000), "waiting for the monitor's three rows");
    out += cli.readAllStandardOutput();
    err += cli.readAllStandardError();
    // Four lines: the header and the three readings.
    QCOMPARE(out.count('\n'), 4);
    QVERIFY2(err.contains("Архив недоступен: ") && err.contains("Архив снова доступен"), err.constData());
    QCOMPARE(cli.exitCode(), 0);

    QString reason;
    const auto store = velt::ArchiveStore::OpenForReading(archive, &reason);
    QVERIFY2(store, qPrintable(reason));
    const QList<velt::RunSummary> runs = store->ListRuns();
    QCOMPARE(runs.size(), existingArchive ? 2 : 1);
    // The newest run, listed first, holds all three rows, including the one printed before space
    // returned.
    QCOMPARE(runs.first().rows, 3);  // the newest first
    QCOMPARE(runs.first().ending, velt::RunEnding::Stopped);
}

void TestCli::twoProgramsRecordIntoOneArchiveAtOnce()
{
    auto first = startMeter();
    auto second = startMeter();
    QVERIFY(first && second);
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    QProcess a, b;
    for (QProcess *process : {&a, &b})
        prepare(*process, {});
    // Both monitors are started without waiting, so they write into the one archive at the same
    // time.
    a.start(QStringLiteral(VELT_CLI_PATH), {"--port", pathOf(*first), "--archive", archive, "monitor", "--count", "2"});
    b.start(QStringLiteral(VELT_CLI_PATH), {"--port", pathOf(*second), "--archive", archive, "monitor", "--count", "2"});
    for (QProcess *process : {&a, &b}) {
        QVERIFY2(process->waitForFinished(30000), "waiting for both monitors");
        QCOMPARE(process->exitCode(), 0);
        // Neither reports anything on standard error, so neither was kept from the archive.
        QCOMPARE(process->readAllStandardError(), QByteArray());
    }
    const CliRun list = runCli({"--archive", archive, "archive", "list"});
    const QStringList runs = QString::fromUtf8(list.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(runs.size(), 2);
    // Each of the two runs holds both of its rows in field 7.
    for (const QString &line : runs)
        QCOMPARE(line.split('\t')[7], QStringLiteral("2"));
}

void TestCli::runOfAKilledRecorderIsEndedAtTheNextOpening()
{
    auto meter = startMeter();
    QVERIFY(meter);
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    QProcess cli;
    QByteArray out;
    // A count of 100 keeps the monitor running while the archive is opened beside it.
    QVERIFY2(monitorPrinting(cli, {}, {"--port", pathOf(*meter), "--archive", archive}, 100, 2, &out),
             "waiting for two rows of the monitor");

    // Opens the archive for writing and returns its single run, or nothing when it cannot be
    // opened or does not hold exactly one run.
    const auto runNow = [&archive]() -> std::optional<velt::RunSummary> {
        QString reason;
        const auto store = velt::ArchiveStore::Open(archive, &reason);
        if (!store)
            return std::nullopt;
        const QList<velt::RunSummary> runs = store->ListRuns();
        return runs.size() == 1 ? std::optional(runs.first()) : std::nullopt;
    };
    // Opened while the monitor records: its run is left open.
    std::optional<velt::RunSummary> run = runNow();
    QVERIFY(run);
    // Opened beside a live recorder, the run has no ending yet.
    QVERIFY2(run->ending.isEmpty(), qPrintable(run->ending));

    ::kill(static_cast<pid_t>(cli.processId()), SIGKILL);
    QVERIFY2(cli.waitForFinished(10000), "waiting for the killed monitor to end");
    run = runNow();
    QVERIFY(run);
    // The next opening after the kill gives the run the ending Interrupted.
    QCOMPARE(run->ending, velt::RunEnding::Interrupted);
    QVERIFY(run->rows >= 2);
    // Ended when its last row was taken, not when it was found.
    QString reason;
    const auto store = velt::ArchiveStore::OpenForReading(archive, &reason);
    QVERIFY2(store, qPrintable(reason));
    // Asks for the run's final row, whose time the run's end must equal.
    const QList<velt::ArchivedRow> rows = store->RowsAfter(run->id, run->rows - 1, 1);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(run->endedUtc, rows.first().utc);
}

// Supplies main, which creates the application object the window and the clipboard need and then
// runs the test slots.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
