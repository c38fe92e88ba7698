// The window program ended by a signal, as a session's logout, systemd or
// Ctrl+C end it: the window closes as "Выход" closes it, and the run under
// way is ended as stopped.

#include "app/end_signals.h"
#include "archive/archive_store.h"
#include "tests/support/program.h"
#include "ui/string_grid.h"

#include <QPushButton>

#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestWindowSignals : public QObject {
    Q_OBJECT
private slots:
    void endSignalClosesTheWindowAsExitDoes_data();
    void endSignalClosesTheWindowAsExitDoes();
};

void TestWindowSignals::endSignalClosesTheWindowAsExitDoes_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestWindowSignals::endSignalClosesTheWindowAsExitDoes()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    velt::test::Program p({}, {}, {}, archive);
    velt::TFMain &m = *p.FMain;
    velt::CloseOnEndSignals(&m);
    m.show();
    QVERIFY2(p.identify(), qPrintable("waiting for the meter; status: " + p.status()));
    m.TimerInterval.setInterval(300);
    m.ButtonStartStop->click();
    QVERIFY2(QTest::qWaitFor([&] { return m.StringGridD->RowCount() >= 4; }, 10000),
             qPrintable("waiting for two readings; status: " + p.status()));

    QCOMPARE(::raise(signal), 0);
    QVERIFY2(QTest::qWaitFor([&] { return !m.isVisible(); }, 10000), "waiting for the window to close on the signal");
    // As the program's main() returns once the window has closed.
    p.FMain.reset();

    QString reason;
    const auto store = velt::ArchiveStore::OpenForReading(archive, &reason);
    QVERIFY2(store, qPrintable(reason));
    const QList<velt::RunSummary> runs = store->ListRuns();
    QCOMPARE(runs.size(), 1);
    QVERIFY(runs.first().rows >= 2);
    QCOMPARE(runs.first().ending, velt::RunEnding::Stopped);
}

QTEST_MAIN(TestWindowSignals)
#include "tst_window_signals.moc"
