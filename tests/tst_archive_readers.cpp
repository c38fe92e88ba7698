// Reading the archive changes nothing: velt-cli's archive commands on files
// that are no archive, on another program's database and on a damaged
// page; and recording, which sets aside only what is truly damaged.

#include "tests/support/archive_rows.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/cli_runner.h"
#include "tests/support/meter_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace velt::test::cli;

namespace {

// Hashes the whole file with SHA-256 as hex text, so comparing a digest taken before a command
// with one taken after catches any changed, added or removed byte.
QByteArray digestOf(const QString &path)
{
    return QCryptographicHash::hash(contentsOf(path), QCryptographicHash::Sha256).toHex();
}

// Another program's SQLite database: its own table, no mark of ours.
bool makeForeignDatabase(const QString &path)
{
    // Stays false unless the open, the table creation and the insert all succeed.
    bool ok = false;
    {
        // A named connection keeps this one apart from any default connection; the braces end the
        // database and query objects before removeDatabase, which Qt needs to drop the connection
        // without a still-in-use warning.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        // The && chain short-circuits: if open fails, neither statement runs and ok stays false.
        ok = db.open() && query.exec(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"))
             && query.exec(QStringLiteral("INSERT INTO notes (text) VALUES ('keep me')"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    return ok;
}

// One page in the middle of the file overwritten, as a failing disk leaves it.
bool damagePageAt(const QString &path, double fraction)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Whole 4096-byte pages, rounded down; files under four pages are refused so the chosen page
    // is not the first or the file's only page.
    const qint64 pages = file.size() / 4096;
    // The offset is page-aligned: floor(pages × fraction) × 4096. For a 40960-byte file (10 pages)
    // and 0.6 this is page 6, offset 24576; with a fraction below 1 the write stays inside the
    // file and its size does not change.
    if (pages < 4 || !file.seek(static_cast<qint64>(pages * fraction) * 4096))
        return false;
    // Success only if all 4096 filler bytes were written; the file closes when QFile goes out of
    // scope.
    return file.write(QByteArray(4096, '\x5A')) == 4096;
}

std::unique_ptr<velt::sim::MeterSimulator> startMeter()
{
    auto meter = std::make_unique<velt::sim::MeterSimulator>();
    // Gives null when the simulator fails to start, so each caller checks it with QVERIFY before
    // using its device path.
    return meter->start() ? std::move(meter) : nullptr;
}

}  // namespace

class TestArchiveReaders : public QObject {
    Q_OBJECT
private slots:
    void readersNeverChangeAFile_data();
    void readersNeverChangeAFile();
    void damagedPageIsAnError_data();
    void damagedPageIsAnError();
    void recordingLeavesAForeignDatabaseAsItWas();
    void cutFileWithALeftoverLogIsSetAside();
    void readingCreatesNothingBesideTheArchive_data();
    void readingCreatesNothingBesideTheArchive();
};

// Three kinds of non-archive file, each crossed with three archive commands: nine rows, named
// "kind: command".
void TestArchiveReaders::readersNeverChangeAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("command");
    // Each const char* in the list is converted to a fresh QString for the loop variable.
    for (const QString kind : {"text", "foreign database", "empty file"}) {
        QTest::newRow(qPrintable(kind + ": list")) << kind << QStringList{"archive", "list"};
        QTest::newRow(qPrintable(kind + ": show")) << kind << QStringList{"archive", "show", "last"};
        QTest::newRow(qPrintable(kind + ": export")) << kind << QStringList{"archive", "export", "1", "-o", "-"};
    }
}

void TestArchiveReaders::readersNeverChangeAFile()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, command);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    // The file always exists before the command runs: a foreign SQLite database, a UTF-8 text
    // repeated 300 times, or zero bytes for "empty file".
    if (kind == QLatin1String("foreign database")) {
        QVERIFY(makeForeignDatabase(path));
    } else {
        // The QFile closes at the end of this block, so the text is on disk before the digest is
        // taken.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("text"))
            file.write(QByteArray("Протокол замеров, цех 2\n").repeated(300));
    }
    const QByteArray before = digestOf(path);
    const CliRun run = runCli(QStringList{"--archive", path} + command);
    // Every kind and command must end with the same exit code and a message naming the path, with
    // nothing on stdout.
    QCOMPARE(run.exitCode, 5);
    QVERIFY2(QString::fromUtf8(run.err).startsWith(QStringLiteral("Архив %1 не читается: ").arg(path)), run.err.constData());
    QVERIFY(run.out.isEmpty());
    QCOMPARE(digestOf(path), before);
    // Hidden files are listed too, so any journal, -wal or -shm file that opening left beside the
    // archive fails the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"archive.sqlite"});
}

void TestArchiveReaders::damagedPageIsAnError_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::newRow("show") << QStringList{"archive", "show", "1"};
    QTest::newRow("export") << QStringList{"archive", "export", "1", "-o", "-", "--format", "csv"};
}

// The archive holds 1200 rows; a page at 60% of the file is overwritten, so a read goes partway
// and then meets damage.
void TestArchiveReaders::damagedPageIsAnError()
{
    QFETCH(QStringList, command);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    QVERIFY(velt::test::MakeArchive(path, 1200));
    QVERIFY(damagePageAt(path, 0.6));
    const CliRun run = runCli(QStringList{"--archive", path} + command);
    QCOMPARE(run.exitCode, 5);
    const QString err = QString::fromUtf8(run.err);
    // Anchored at both ends with the newline, so stderr must be exactly this one line; \d+ accepts
    // any count read, because how many rows come before the damaged page depends on the file's
    // layout. Being static, the expression is compiled once.
    static const QRegularExpression said(QStringLiteral("^Архив повреждён: прочитано \\d+ из 1200 записей\\n$"));
    QVERIFY2(said.match(err).hasMatch(), qPrintable(err));
}

void TestArchiveReaders::recordingLeavesAForeignDatabaseAsItWas()
{
    auto meter = startMeter();
    QVERIFY(meter);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.sqlite"));
    QVERIFY(makeForeignDatabase(path));
    const QByteArray before = digestOf(path);
    // Both runs use the simulator's device as the port and the foreign database as the archive.
    const CliRun run = runCli({"--port", QString::fromStdString(meter->devicePath()), "--archive", path, "read"});
    QCOMPARE(run.exitCode, 0);  // read records nothing; monitor below does
    const CliRun monitor = runCli({"--port", QString::fromStdString(meter->devicePath()), "--archive", path, "monitor",
                                   "--count", "1"});
    QCOMPARE(monitor.exitCode, 7);  // printed, but not archived
    // Two lines on stdout with --count 1: the reading was printed though it could not be archived.
    QCOMPARE(monitor.out.count('\n'), 2);  // the measurement went on
    const QString err = QString::fromUtf8(monitor.err);
    QVERIFY2(err.startsWith(QStringLiteral("Архив недоступен: файл %1 не является архивом").arg(path)), qPrintable(err));
    // The foreign file must be byte for byte as made, and no file may be created beside it.
    QCOMPARE(digestOf(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.sqlite"});
}

void TestArchiveReaders::cutFileWithALeftoverLogIsSetAside()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.sqlite"));
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    {
        // Copied while its program still holds it open: the last rows are
        // only in the log beside it.
        QVERIFY(velt::test::MakeArchive(source, 1500));
        QString error;
        // The store stays open until the block ends, after both copies, so the copied -wal holds
        // the 20 appended rows that are not yet in the main file.
        auto store = velt::ArchiveStore::Open(source, &error);
        QVERIFY2(store, qPrintable(error));
        velt::RunStart start;
        start.kind = velt::kRunSession;
        const qint64 run = store->BeginRun(start);
        for (int i = 1; i <= 20; ++i)
            QVERIFY(velt::test::AppendReading(*store, run, i, QStringLiteral("09:00:00"), QDateTime::currentDateTimeUtc(), 500, 250, 300));
        QVERIFY(QFile::copy(source, path));
        QVERIFY(QFile::copy(source + "-wal", path + "-wal"));
    }
    QFile cut(path);
    // QFile::resize on a closed QFile truncates the named file; halving it cuts the database while
    // its log copy stays whole.
    QVERIFY(cut.resize(cut.size() / 2));
    // Precondition: the leftover log is not empty, otherwise the case would be a plain cut file.
    QVERIFY(QFileInfo(path + "-wal").size() > 0);

    auto meter = startMeter();
    QVERIFY(meter);
    const CliRun run = runCli({"--port", QString::fromStdString(meter->devicePath()), "--archive", path, "monitor",
                               "--count", "1"});
    QCOMPARE(run.exitCode, 0);
    const QString err = QString::fromUtf8(run.err);
    // Only part of the message is matched: stderr must say the damaged archive was renamed.
    QVERIFY2(err.contains(QStringLiteral("переименован в")), qPrintable(err));
    const QStringList aside = QDir(dir.path()).entryList({"archive.sqlite.damaged-*"}, QDir::Files);
    // The pattern matches the names with the damaged- suffix.
    QVERIFY2(aside.size() == 2, qPrintable(aside.join(' ')));  // the file and its log
    // The new archive holds the one run just recorded, and is sound.
    const CliRun list = runCli({"--archive", path, "archive", "list"});
    QCOMPARE(list.exitCode, 0);
    // One line for the single run recorded by the monitor command; nothing from the 1500-row
    // source survives in the new archive.
    QCOMPARE(list.out.count('\n'), 1);
}

void TestArchiveReaders::readingCreatesNothingBesideTheArchive_data()
{
    QTest::addColumn<QString>("medium");
    QTest::addColumn<bool>("asNobody");
    // Three media, each run once as the current user and once as an ordinary user: six rows.
    for (const QString medium : {"folder", "folder the user cannot write", "read-only mount"}) {
        QTest::newRow(qPrintable(medium)) << medium << false;
        QTest::newRow(qPrintable(medium + ", as an ordinary user")) << medium << true;
    }
}

void TestArchiveReaders::readingCreatesNothingBesideTheArchive()
{
    QFETCH(QString, medium);
    QFETCH(bool, asNobody);
    const bool root = ::geteuid() == 0;
    // Rows for another user are skipped unless the test runs as root; the read-only mount row
    // needs root too and skips below.
    if (asNobody && !root)
        QSKIP("running as another user needs root");
    QTemporaryDir dir;
    // Where an ordinary user can reach it.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // The archive is made outside the folder and copied in, so the folder holds only
    // archive.sqlite before any command runs.
    const QString folder = dir.filePath(QStringLiteral("archives"));
    QVERIFY(QDir().mkpath(folder));
    const QString made = dir.filePath(QStringLiteral("made.sqlite"));
    QVERIFY(velt::test::MakeArchive(made, 40));
    bool mounted = false;
    // The guard unmounts on every way out of the function, including an early return from a failed
    // QVERIFY or QSKIP, but only once the mount succeeded.
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {folder});
    });
    if (medium == QLatin1String("read-only mount")) {
        if (!root)
            QSKIP("mounting needs root");
        // A small tmpfs over the folder with mode 0755, so an ordinary user can enter it; the
        // archive is copied onto it before it is remounted read-only.
        mounted = QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=4m,mode=0755", "tmpfs", folder}) == 0;
        if (!mounted)
            QSKIP("this machine lets no tmpfs be mounted");
    }
    const QString path = QDir(folder).filePath(QStringLiteral("archive.sqlite"));
    QVERIFY(QFile::copy(made, path));
    // Mode 0644: the owner could still write the file, others only read it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (mounted)
        QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", folder}), 0);
    else if (medium == QLatin1String("folder the user cannot write"))
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                                  | QFile::ReadOther | QFile::ExeOther));
    const QByteArray before = digestOf(path);
    // For the ordinary-user rows, asNobody is handed to runCli with every command.
    CliSetting setting;
    setting.asNobody = asNobody;
    const QList<QStringList> commands = {{"archive", "list"},
                                         {"archive", "show", "1"},
                                         {"archive", "export", "1", "-o", "-", "--format", "csv"},
                                         {"archive", "assess", "1", "--category", "IIа"}};
    for (const QStringList &command : commands) {
        const CliRun run = runCli(QStringList{"--archive", path} + command, setting);
        // On failure the message gives the command, its exit code and its stderr.
        QVERIFY2(run.exitCode == 0, qPrintable(command.join(' ') + ": " + QString::number(run.exitCode) + " "
                                               + QString::fromUtf8(run.err)));
        QVERIFY2(!run.out.isEmpty(), qPrintable(command.join(' ')));
        // Checked after each command, so the first one that leaves a file beside the archive is
        // the one reported.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"archive.sqlite"});
    }
    QCOMPARE(digestOf(path), before);
    // Gives the owner write access again, so QTemporaryDir can remove the folder when the test
    // ends.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QTEST_MAIN(TestArchiveReaders)
#include "tst_archive_readers.moc"
