// A short fault of the archive never turns recording off: velt-cli's rows
// wait in memory while another program holds the archive, and every printed
// row is in it afterwards.

#include "tests/support/archive_fixture.h"
#include "tests/support/cli_runner.h"
#include "tests/support/meter_fixture.h"

#include <QTemporaryDir>
#include <QSysInfo>
#include <QTest>

using namespace velt::test::cli;

// Runs velt-cli against a simulated meter while another connection holds the archive's write lock
// for longer than an append waits for it.
class TestArchiveFaults : public QObject {
    Q_OBJECT
private slots:
    void lockHeldPastTheBusyTimeoutLosesNoRow();
};

void TestArchiveFaults::lockHeldPastTheBusyTimeoutLosesNoRow()
{
    // The simulator supplies the serial device that velt-cli reads; its path goes in with --port.
    auto meter = std::make_unique<velt::sim::MeterSimulator>();
    QVERIFY(meter->start());
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("archive.sqlite"));
    const QString table = dir.filePath(QStringLiteral("session.tsv"));
    QProcess monitor;
    prepare(monitor, {});
    monitor.start(QStringLiteral(VELT_CLI_PATH), {"--port", QString::fromStdString(meter->devicePath()), "--archive",
                                                  archive, "monitor", "--keep-going", "--count", "6", "-o", table});
    // Lines of the table less one, the first line being taken as a header: a header and six rows
    // give 7 newlines, hence 6.
    const auto printedRows = [&table] { return contentsOf(table).count('\n') - 1; };
    // Waiting for a printed row means the session is already recording before the lock is taken,
    // so the fault hits a running session.
    QVERIFY2(QTest::qWaitFor([&] { return printedRows() >= 1; }, 15000), "waiting for the first printed row");
    {
        // Longer than the 2 s an append waits for a lock: two readings fall due.
        velt::test::HeldWriteLock lock;
        // The lock lasts only for this block: it is released after 6.5 s, and the rows that fell
        // due meanwhile must then be written.
        QVERIFY(lock.Take(archive));
        QTest::qWait(6500);
    }
    // Forty seconds covers the readings still due after the lock is released.
    QVERIFY2(monitor.waitForFinished(40000), "waiting for velt-cli to end after six readings");
    QCOMPARE(monitor.exitCode(), 0);
    const QString err = QString::fromUtf8(monitor.readAllStandardError());
    // Either wording of the waiting notice is accepted, since the wording differs with how many
    // rows wait; the whole stderr is printed on failure.
    QVERIFY2(err.contains(QStringLiteral("ждёт записи")) || err.contains(QStringLiteral("ждут записи")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Архив снова доступен")), qPrintable(err));
    // No row may be reported as left unwritten.
    QVERIFY2(!err.contains(QStringLiteral("не записан")), qPrintable(err));

    QCOMPARE(printedRows(), 6);
    const CliRun shown = runCli({"--archive", archive, "archive", "show", "last"});
    QCOMPARE(shown.exitCode, 0);
    // The archived session, shown as text, must match the printed table byte for byte, so each
    // printed row reached the archive.
    QCOMPARE(QString::fromUtf8(shown.out), QString::fromUtf8(contentsOf(table)));
    const CliRun list = runCli({"--archive", archive, "archive", "list"});
    // The last run listed must end with the stopped state and this machine's host name, so the
    // fault did not change how the run ended.
    QVERIFY2(list.out.trimmed().endsWith("\tstopped\t" + QSysInfo::machineHostName().toUtf8()), list.out.constData());
}

QTEST_MAIN(TestArchiveFaults)
#include "tst_archive_faults.moc"
