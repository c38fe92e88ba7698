// Where velt-cli's output goes: into the file, device, pipe or link the user
// named, and never a cut-off file in place of an earlier one on a full disk.

#include "reports/csv_text.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/cli_runner.h"
#include "tests/support/meter_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace velt::test::cli;

namespace {

// Uses lstat, so the path itself must be a FIFO. A symbolic link to a FIFO, or a failed call,
// gives false.
bool isFifo(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// Whether this machine lets a test mount a small file system of its own in
// a mount namespace (as root, or through a user namespace).
bool canMountPrivately()
{
    // --map-root-user makes the probe root inside a new user namespace, and --mount keeps the
    // tmpfs over /mnt inside a private mount namespace. Only the exact echo after a successful
    // mount counts. A 10 s timeout, a missing unshare or a refused mount all give false.
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {"--map-root-user", "--mount", "sh", "-c",
                                            "mount -t tmpfs -o size=64k tmpfs /mnt && echo mounted"});
    return probe.waitForFinished(10000) && probe.readAllStandardOutput().trimmed() == "mounted";
}

}  // namespace

class TestCliOutputs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void outputGoesIntoWhatIsNamed_data();
    void outputGoesIntoWhatIsNamed();
    void linkIsFollowedAndStays_data();
    void linkIsFollowedAndStays();
    void fifoGetsTheBytesAndStaysAFifo();
    void deviceThatFailsIsStatusFour();
    void binaryOutputNeverGoesToATerminal();
    void fullDiskLeavesTheEarlierFile_data();
    void fullDiskLeavesTheEarlierFile();
    void csvForExcelHasSemicolonsDecimalCommasAndAByteOrderMark();
    void unknownExtensionIsAUsageErrorNamingTheFormats();

private:
    QTemporaryDir dir_;
    QString archive_;
    QByteArray table_;  // archive show's text of the run
};

// Builds one archive for every test function and keeps the text of "archive show 1" as the
// reference that exports are compared with. The count expects 41 lines, one more than the 40 given
// to MakeArchive, and the CSV tests treat the first of these lines as the header.
void TestCliOutputs::initTestCase()
{
    QVERIFY(dir_.isValid());
    archive_ = dir_.filePath(QStringLiteral("archive.sqlite"));
    QVERIFY(velt::test::MakeArchive(archive_, 40));
    const CliRun shown = runCli({"--archive", archive_, "archive", "show", "1"});
    QCOMPARE(shown.exitCode, 0);
    table_ = shown.out;
    QCOMPARE(table_.count('\n'), 41);
}

void TestCliOutputs::outputGoesIntoWhatIsNamed_data()
{
    QTest::addColumn<QStringList>("options");  // after "archive export 1"
    QTest::addColumn<QString>("expected");     // "table", "csv", "xlsx" or "pdf" on standard output
    // The tsv rows written to /dev/stdout or /dev/fd/1 expect exactly the bytes of archive show,
    // so tab-separated export and the shown table must match byte for byte. The two binary formats
    // are checked only by their signatures.
    QTest::newRow("-o - is the plain table") << QStringList{"-o", "-"} << "table";
    QTest::newRow("-o - --format csv") << QStringList{"-o", "-", "--format", "csv"} << "csv";
    QTest::newRow("-o /dev/stdout into a pipe") << QStringList{"-o", "/dev/stdout", "--format", "tsv"} << "table";
    QTest::newRow("-o /dev/fd/1 into a pipe") << QStringList{"-o", "/dev/fd/1", "--format", "tsv"} << "table";
    QTest::newRow("workbook into a pipe") << QStringList{"-o", "-", "--format", "xlsx"} << "xlsx";
    QTest::newRow("PDF into a pipe") << QStringList{"-o", "/dev/stdout", "--format", "pdf"} << "pdf";
}

void TestCliOutputs::outputGoesIntoWhatIsNamed()
{
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    // Each row's options are appended to the same export command. Standard error must stay empty,
    // so a successful run that also prints warnings fails.
    const CliRun run = runCli(QStringList{"--archive", archive_, "archive", "export", "1"} + options);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    if (expected == QLatin1String("table")) {
        QCOMPARE(run.out, table_);
    } else if (expected == QLatin1String("csv")) {
        // The expected CSV is rebuilt from the reference table: each non-empty line is split on
        // tabs, passed through CsvLine and appended with no separator, so CsvLine's result must
        // carry its own line end.
        QString csv;
        for (const QString &line : QString::fromUtf8(table_).split('\n', Qt::SkipEmptyParts))
            csv += velt::CsvLine(line.split('\t'));
        QCOMPARE(QString::fromUtf8(run.out), csv);
    } else if (expected == QLatin1String("xlsx")) {
        QVERIFY2(run.out.startsWith("PK\x03\x04"), "a zip archive on standard output");
        // A zip signature alone would also match a nearly empty archive; the 4000-byte floor asks
        // for real content.
        QVERIFY(run.out.size() > 4000);
    } else {
        QVERIFY2(run.out.startsWith("%PDF-"), "a PDF on standard output");
        // trimmed() allows whitespace after the end marker, so only the marker itself has to close
        // the output.
        QVERIFY2(run.out.trimmed().endsWith("%%EOF"), "the PDF's trailer");
    }
}

void TestCliOutputs::csvForExcelHasSemicolonsDecimalCommasAndAByteOrderMark()
{
    QTemporaryDir here;
    const QString path = here.filePath(QStringLiteral("run.csv"));
    const CliRun run = runCli({"--archive", archive_, "archive", "export", "1", "-o", path, "--format", "csv-excel"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.startsWith("\xEF\xBB\xBF"), "the UTF-8 byte order mark first");
    // After the three mark bytes the text is split on CR LF, so a bare LF inside would merge two
    // lines and break the count below.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    const QStringList shown = QString::fromUtf8(table_).split('\n', Qt::SkipEmptyParts);
    // The final CR LF leaves one empty piece after the split: 41 shown lines give 42 pieces, and
    // the last one is empty.
    QCOMPARE(lines.size(), shown.size() + 1);
    QVERIFY(lines.last().isEmpty());
    // The header keeps its labels; only its tabs become semicolons.
    QCOMPARE(lines[0], QString(shown[0]).replace('\t', ';'));
    // Each row: the time label as shown, every value with a decimal comma.
    int commas = 0;
    // Starts at 1 to skip the header. The first cell (the time label) is compared unchanged,
    // because replacing its dots could alter it.
    for (int i = 1; i < shown.size(); ++i) {
        const QStringList cells = lines[i].split(';');
        const QStringList plain = shown[i].split('\t');
        QCOMPARE(cells.size(), plain.size());
        QCOMPARE(cells[0], plain[0]);
        for (int c = 1; c < cells.size(); ++c) {
            QCOMPARE(cells[c], QString(plain[c]).replace('.', ','));
            commas += cells[c].count(',');
        }
    }
    // Without at least one comma, the dot replacement above would also pass for values without
    // decimals.
    QVERIFY2(commas > 0, "the values have decimals");
}

void TestCliOutputs::unknownExtensionIsAUsageErrorNamingTheFormats()
{
    QTemporaryDir here;
    const QString path = here.filePath(QStringLiteral("run.docx"));
    // No --format is given, so the format comes from the unknown .docx extension. The run must
    // exit with status 2 and list every accepted extension plus the csv-excel name.
    const CliRun run = runCli({"--archive", archive_, "archive", "export", "1", "-o", path});
    QCOMPARE(run.exitCode, 2);
    const QString said = QString::fromUtf8(run.err);
    for (const char *named : {".docx", ".xlsx", ".pdf", ".csv", ".tsv", "csv-excel"})
        QVERIFY2(said.contains(QLatin1String(named)), qPrintable(said));
    // A rejected format must not leave even an empty file behind.
    QVERIFY(!QFile::exists(path));
}

void TestCliOutputs::linkIsFollowedAndStays_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("workbook") << "xlsx";
    QTest::newRow("PDF") << "pdf";
    QTest::newRow("plain table") << "tsv";
    QTest::newRow("CSV") << "csv";
}

void TestCliOutputs::linkIsFollowedAndStays()
{
    QFETCH(QString, suffix);
    QTemporaryDir here;
    QVERIFY(QDir(here.path()).mkdir(QStringLiteral("reports")));
    const QString target = here.filePath(QStringLiteral("reports/run.") + suffix);
    const QString link = here.filePath(QStringLiteral("latest.") + suffix);
    {
        // The target starts with known bytes, so an export that replaced the link instead of
        // writing through it leaves the target unchanged and fails below.
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }
    // The link is relative and resolves from the link's own directory, so the export has to follow
    // it as the system does.
    QVERIFY(QFile::link(QStringLiteral("reports/run.") + suffix, link));
    const CliRun run = runCli({"--archive", archive_, "archive", "export", "1", "-o", link});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(QFileInfo(link).isSymLink(), "the link is still a link");
    const QByteArray written = contentsOf(target);
    // For CSV this inequality is the only content check; the other formats are also checked by
    // signature or against the table.
    QVERIFY2(written != "earlier\n", "the link's target got the new contents");
    if (suffix == QLatin1String("xlsx"))
        QVERIFY(written.startsWith("PK\x03\x04"));
    else if (suffix == QLatin1String("pdf"))
        QVERIFY(written.startsWith("%PDF-"));
    else if (suffix == QLatin1String("tsv"))
        QCOMPARE(written, table_);
    // Nothing left behind beside either of them.
    QCOMPARE(QDir(here.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QFileInfo(link).fileName()});
    // Together with the check above it (which includes the link itself, since QDir::Files lists
    // links to files), any temporary or backup file left in either directory fails the test.
    QCOMPARE(QDir(here.filePath("reports")).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(target).fileName()});
}

void TestCliOutputs::fifoGetsTheBytesAndStaysAFifo()
{
    QTemporaryDir here;
    const QString fifo = here.filePath(QStringLiteral("run.tsv"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QProcess reader;
    // Opening a FIFO for writing blocks until a reader has it open, so the export waits for cat.
    // cat ends when the writer closes.
    reader.start(QStringLiteral("cat"), {fifo});
    QVERIFY2(reader.waitForStarted(5000), "waiting for the FIFO's reader to start");
    const CliRun run = runCli({"--archive", archive_, "archive", "export", "1", "-o", fifo});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(reader.waitForFinished(10000), "waiting for the FIFO's reader to see the end");
    QCOMPARE(reader.readAllStandardOutput(), table_);
    // If the path had been replaced by a regular file, this check would fail even when cat got the
    // right bytes.
    QVERIFY2(isFifo(fifo), "the FIFO is still a FIFO");
}

void TestCliOutputs::deviceThatFailsIsStatusFour()
{
    for (const QString &suffix : {QStringLiteral("tsv"), QStringLiteral("xlsx"), QStringLiteral("pdf")}) {
        // Writes to /dev/full fail with ENOSPC. Each format must exit with status 4 and a message
        // that names the device and the system's no-space text.
        const CliRun run = runCli({"--archive", archive_, "archive", "export", "1", "-o", "/dev/full", "--format", suffix});
        QVERIFY2(run.exitCode == 4, qPrintable(suffix + ": " + QString::fromUtf8(run.err)));
        QVERIFY2(QString::fromUtf8(run.err).startsWith(QStringLiteral("Не удалось записать /dev/full: Нет места на диске")),
                 run.err.constData());
        struct stat status {};
        QVERIFY(::lstat("/dev/full", &status) == 0);
        // Checked after each format, so any format whose export renamed a file over the device is
        // caught at once.
        QVERIFY2(S_ISCHR(status.st_mode), "/dev/full is still a device");
    }
}

void TestCliOutputs::binaryOutputNeverGoesToATerminal()
{
    // script(1) gives velt-cli a terminal for its standard output.
    QProcess process;
    // -q hides script's own messages, -e passes on the child's exit status and -c runs the command
    // line. The typescript is discarded. The echo after the semicolon reports velt-cli's own
    // status through the terminal output.
    process.start(QStringLiteral("script"),
                  {"-qec",
                   QStringLiteral("%1 --archive %2 archive export 1 -o - --format pdf; echo status=$?")
                       .arg(QStringLiteral(VELT_CLI_PATH), archive_),
                   "/dev/null"});
    QVERIFY2(process.waitForFinished(30000), "waiting for velt-cli under script");
    const QString seen = QString::fromUtf8(process.readAllStandardOutput());
    // Status 2 together with the localized message means the PDF was refused because standard
    // output is a terminal.
    QVERIFY2(seen.contains(QStringLiteral("status=2")), qPrintable(seen));
    QVERIFY2(seen.contains(QStringLiteral("не выводятся на терминал")), qPrintable(seen));
    QVERIFY2(!seen.contains(QStringLiteral("%PDF")), "no PDF bytes on the terminal");
}

void TestCliOutputs::fullDiskLeavesTheEarlierFile_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("PDF") << "pdf";
    QTest::newRow("workbook") << "xlsx";
    QTest::newRow("plain table") << "tsv";
    QTest::newRow("CSV") << "csv";
}

void TestCliOutputs::fullDiskLeavesTheEarlierFile()
{
    QFETCH(QString, suffix);
    if (!canMountPrivately())
        QSKIP("this machine lets no test mount a file system of its own (unshare --map-root-user --mount)");
    // The whole output's size decides the free space to try: from none up to
    // just short of it, in steps of 4 KB.
    QTemporaryDir here;
    // A first export to an ordinary directory measures the full output size for this format. The
    // floor makes sure there is real output before that size bounds the loop.
    const QString whole = here.filePath(QStringLiteral("whole.") + suffix);
    QCOMPARE(runCli({"--archive", archive_, "archive", "export", "1", "-o", whole}).exitCode, 0);
    const qint64 size = QFileInfo(whole).size();
    QVERIFY(size > 1000);
    const QString mount = here.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(mount));
    const QString file = mount + QStringLiteral("/protocol.") + suffix;
    // Example: a 10000-byte output tries 0, 4 and 8 KB free; 12 KB (12288 bytes) is no longer
    // short of it. Every try leaves too little room for the whole output.
    for (qint64 freeKb = 0; freeKb * 1024 < size; freeKb += 4) {
        // A file system of 64 KB plus the free space asked for, filled so
        // that exactly that much is left once the earlier file is there.
        const QString script = QStringLiteral(
            "set -e; mount -t tmpfs -o size=%1k tmpfs '%2'; printf 'earlier\\n' > '%3';"
            " dd if=/dev/zero of='%2/filler' bs=4k count=%4 status=none 2>/dev/null || true;"
            " set +e; '%5' --archive '%6' archive export 1 -o '%3' 2>'%7'; echo \"status=$?\";"
            " echo \"contents=$(cat '%3')\"; echo \"files=$(ls -A '%2' | tr '\\n' ' ')\"; cat '%7'")
            .arg(64 + freeKb)
            .arg(mount, file)
            .arg((64 - 4) / 4)
            .arg(QStringLiteral(VELT_CLI_PATH), archive_, here.filePath(QStringLiteral("err")));
        // In the script above, (64 - 4) / 4 gives 15 filler blocks of 4 KB (60 KB), which leaves 4
        // KB of the fixed 64 for the earlier file and freeKb beyond it. "|| true" keeps a short dd
        // from stopping the run. set +e lets the script report velt-cli's status and the file's
        // state instead of exiting.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C.UTF-8");
        process.setProcessEnvironment(env);
        // The mount, the export and the checks all run inside one unshare call, so the tmpfs
        // disappears with the shell and every pass starts on a fresh file system.
        process.start(QStringLiteral("unshare"), {"--map-root-user", "--mount", "sh", "-c", script});
        QVERIFY2(process.waitForFinished(60000), "waiting for velt-cli on the small file system");
        // Standard output and standard error are joined, so the error file echoed by the script
        // appears in every failure message, prefixed with the free space tried.
        const QString seen = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        const QString where = QStringLiteral("%1 KB free: %2").arg(freeKb).arg(seen);
        QVERIFY2(seen.contains(QStringLiteral("status=4\n")), qPrintable(where));
        QVERIFY2(seen.contains(QStringLiteral("contents=earlier\n")), qPrintable(where));
        // tr puts a space after every name from ls -A. Exactly "filler protocol.<suffix> " means
        // no temporary file is left beside the earlier file.
        QVERIFY2(seen.contains(QStringLiteral("files=filler protocol.%1 \n").arg(suffix)), qPrintable(where));
        QVERIFY2(seen.contains(QStringLiteral("Не удалось записать %1: Нет места на диске").arg(file)), qPrintable(where));
    }
}

QTEST_MAIN(TestCliOutputs)
#include "tst_cli_outputs.moc"
