// The measurement archive's store against real SQLite files: what a run
// keeps, a damaged file, an archive of an older and of a newer schema.

#include "archive/archive_schema.h"
#include "archive/archive_forwarder.h"
#include "archive/archive_store.h"
#include "logger/logger_download.h"
#include "archive/run_recorder.h"
#include "archive/server_problem.h"
#include "archive/utc_text.h"
#include "archive/row_columns.h"
#include "reports/run_assessment.h"
#include "reports/run_protocol.h"
#include "measure/measurement_record.h"
#include "tests/support/archive_rows.h"
#include "tests/support/archive_fixture.h"

#include <QDir>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <algorithm>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestArchive : public QObject {
    Q_OBJECT
private slots:
    void runsKeepTheirRowsAsShown();
    void runsOfEarlierVersionsAreEndedOnceLongQuiet();
    void aForwardingMarkLeavesReadingsSynced();
    void theLogsGivenBlocksAreNeverTakenForReadings();
    void damagedFileIsSetAsideAndANewArchiveStarted();
    void archiveOfVersionOneIsMigrated();
    void archiveOfANewerProgramIsLeftAlone();
    void countsAreSaidInTheirRussianForm_data();
    void countsAreSaidInTheirRussianForm();
    void serverErrorsAreExplained_data();
    void serverErrorsAreExplained();
    void stampsAreReadAsTheIsoReaderReadsThem_data();
    void stampsAreReadAsTheIsoReaderReadsThem();
    void partsReadWhatOneReaderReads_data();
    void partsReadWhatOneReaderReads();
    void secondReaderSeesWhatChangedSinceItsLastReading();
};

namespace {

velt::LoggerRecord loggerRecord(int index)
{
    velt::LoggerRecord r;
    r.address = static_cast<std::uint16_t>(10 * index);
    r.word1 = static_cast<std::uint16_t>(index);
    r.RH = static_cast<std::uint16_t>(400 + index);
    r.ta = static_cast<std::uint16_t>(300);
    r.tg = static_cast<std::uint16_t>(280);  // below ta: the row shows tg'
    r.minute = static_cast<std::uint8_t>(index);
    r.hour = 8;
    r.date1 = 17;
    r.date2 = 3;
    r.date3 = 9;
    r.word5 = 0xBEEF;
    return r;
}

int userVersion(const QString &path)
{
    int version = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("PRAGMA user_version")) && query.next())
                version = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return version;
}

}  // namespace

void TestArchive::runsKeepTheirRowsAsShown()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("deep/folder/archive.sqlite");
    QString error;
    auto store = velt::ArchiveStore::Open(path, &error);
    QVERIFY2(store, qPrintable(error));

    velt::RunStart session;
    session.kind = velt::kRunSession;
    session.port = QStringLiteral("ttyUSB0");
    session.meterType = 65;
    session.meterSubType = 2;
    session.meterModel = QStringLiteral("ВИКС/65");
    session.settings = QStringLiteral("interval=3");
    const qint64 live = store->BeginRun(session);
    QVERIFY2(live > 0, qPrintable(store->lastError()));
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    QVERIFY(velt::test::AppendReading(*store, live, 1, "14:05:07", utc, 500, 200, 250));
    QVERIFY(velt::test::AppendReading(*store, live, 2, "14:05:10", utc.addSecs(3), 0, 250, 250));  // no dew point
    QVERIFY(store->EndRun(live, QStringLiteral("stopped")));

    velt::RunStart download;
    download.kind = velt::kRunDownload;
    const qint64 logger = store->BeginRun(download);
    for (int k = 1; k <= 3; ++k)
        QVERIFY(velt::test::AppendLoggerRecord(*store, logger, k, loggerRecord(k)));

    // Newest first, with the rows counted, also of the run still recording.
    const QList<velt::RunSummary> runs = store->ListRuns();
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs[0].id, logger);
    QCOMPARE(runs[0].rows, 3);
    QVERIFY(runs[0].ending.isEmpty());  // still running, or cut off
    QCOMPARE(runs[1].rows, 2);
    QCOMPARE(runs[1].ending, QStringLiteral("stopped"));
    QCOMPARE(runs[1].meterModel, QStringLiteral("ВИКС/65"));
    QCOMPARE(runs[1].meterSubType, std::optional<int>(2));
    QCOMPARE(store->LastRun()->id, logger);

    const QList<velt::ArchivedRow> rows = velt::test::RowsOf(*store, live);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].cells(),
             (QStringList{"14:05:07", "17.5", "17", "50", "20", "25", "14.3", "9.3", "28.3", "49.7"}));
    QCOMPARE(rows[1].cells()[7], velt::kNoValueText);
    QCOMPARE(rows[0].utc, utc);
    QCOMPARE(rows[1].utc, utc.addSecs(3));
    // Read back as the same instant in the same form: local time from it is
    // what the protocol's dates come from.
    QCOMPARE(rows[0].utc.timeSpec(), Qt::UTC);
    QCOMPARE(rows[0].utc.toLocalTime(), utc.toLocalTime());

    const QList<velt::ArchivedRow> records = velt::test::RowsOf(*store, logger);
    QCOMPARE(records.size(), 3);
    QVERIFY(records[1].record.has_value());
    QCOMPARE(records[1].record->word5, std::uint16_t(0xBEEF));
    QCOMPARE(records[1].record->address, std::uint16_t(20));
    QCOMPARE(records[1].cells(), velt::LoggerRow(loggerRecord(2)).cells());
    QCOMPARE(records[1].cells()[5], QStringLiteral("30"));  // tg' as the logger table shows it

    // The shown values are there for other tools, td empty where not computed.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery shown(db);
        QVERIFY(shown.exec(QStringLiteral("SELECT thc, wbgt, td FROM rows WHERE run_id = %1 ORDER BY seq").arg(live)));
        QVERIFY(shown.next());
        QCOMPARE(shown.value(0).toDouble(), 17.5);
        QCOMPARE(shown.value(1).toDouble(), 17.0);
        QVERIFY(shown.next());
        QVERIFY(shown.value(2).isNull());
        // An ended run's count is written in its row for them as well.
        QSqlQuery counted(db);
        QVERIFY(counted.exec(QStringLiteral("SELECT row_count FROM runs WHERE id = %1").arg(live)));
        QVERIFY(counted.next());
        QCOMPARE(counted.value(0).toInt(), 2);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));

    QVERIFY(store->DeleteRun(live));
    QCOMPARE(store->ListRuns().size(), 1);
    QVERIFY(velt::test::RowsOf(*store, live).isEmpty());
}

// A forwarding mark is committed without waiting for the disk (a lost one
// only sends its rows again); the readings after it on the same connection
// must still be synced in full.
void TestArchive::runsOfEarlierVersionsAreEndedOnceLongQuiet()
{
    // Runs begun by a version that did not name its recorder: one quiet for
    // two hours, one whose last reading came a minute ago.
    QTemporaryDir dir;
    const QString path = dir.filePath("archive.sqlite");
    QString error;
    qint64 quiet = 0, recent = 0;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        auto store = velt::ArchiveStore::Open(path, &error);
        QVERIFY2(store, qPrintable(error));
        velt::RunStart session;
        session.kind = velt::kRunSession;
        quiet = store->BeginRun(session);
        recent = store->BeginRun(session);
        QVERIFY(velt::test::AppendReading(*store, quiet, 1, "08:00:00", now.addSecs(-7203), 500, 200, 250));
        QVERIFY(velt::test::AppendReading(*store, quiet, 2, "08:00:03", now.addSecs(-7200), 500, 200, 250));
        QVERIFY(velt::test::AppendReading(*store, recent, 1, "10:00:00", now.addSecs(-60), 500, 200, 250));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("UPDATE runs SET recorder = NULL, started_utc = '%1'")
                               .arg(velt::UtcText(now.addSecs(-7300)))));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));

    auto store = velt::ArchiveStore::Open(path, &error);
    QVERIFY2(store, qPrintable(error));
    const std::optional<velt::RunSummary> ended = store->FindRun(quiet);
    QVERIFY(ended);
    QCOMPARE(ended->ending, velt::RunEnding::Interrupted);
    QCOMPARE(ended->endedUtc.toSecsSinceEpoch(), now.addSecs(-7200).toSecsSinceEpoch());
    QCOMPARE(ended->rows, 2);
    QVERIFY(store->FindRun(recent)->ending.isEmpty());
}

void TestArchive::aForwardingMarkLeavesReadingsSynced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("archive.sqlite");
    QString error;
    auto store = velt::ArchiveStore::Open(path, &error);
    QVERIFY2(store, qPrintable(error));
    velt::RunStart start;
    start.kind = velt::kRunSession;
    start.forwardTo = QStringLiteral("plant");
    const qint64 run = store->BeginRun(start);
    QVERIFY(velt::test::AppendReading(*store, run, 1, "14:05:07", QDateTime::currentDateTimeUtc(), 500, 200, 250));
    QVERIFY(store->MarkSent(run, 1, {}));
    QVERIFY(velt::test::AppendReading(*store, run, 2, "14:05:10", QDateTime::currentDateTimeUtc(), 500, 200, 250));

    int connections = 0;
    for (const QString &name : QSqlDatabase::connectionNames()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.databaseName() != path || !db.isOpen())
            continue;
        ++connections;
        QSqlQuery level(db);
        QVERIFY(level.exec(QStringLiteral("PRAGMA synchronous")) && level.next());
        QCOMPARE(level.value(0).toInt(), 2);  // FULL
    }
    QCOMPARE(connections, 1);
    const QList<velt::RunToForward> marked = store->RunsSentTo(QStringLiteral("plant"));
    QCOMPARE(marked.size(), 1);
    QCOMPARE(marked.first().sentSeq, 1);
}

// Two programs record into one archive, the first giving the log its
// blocks of zeros as its run begins. The file and its log copied while both
// are open, as a power cut would leave them, hold every reading of both and
// nothing more: the readings are only in the log, before its zeros.
void TestArchive::theLogsGivenBlocksAreNeverTakenForReadings()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("archive.sqlite");
    const QString copy = dir.filePath("copy.sqlite");
    qint64 firstRun = 0, secondRun = 0;
    const auto first = velt::test::BeginSessionRun(path, &firstRun);
    QVERIFY2(first && firstRun > 0, "the first program's run did not begin");
    const qint64 given = QFileInfo(path + "-wal").size();
    QVERIFY2(given > 1'000'000, qPrintable(QStringLiteral("the log was given %1 bytes").arg(given)));
    for (int seq = 1; seq <= 3; ++seq)
        QVERIFY(velt::test::AppendReading(*first, firstRun, seq, "14:05:07", QDateTime::currentDateTimeUtc(), 500, 200, 250));
    const auto second = velt::test::BeginSessionRun(path, &secondRun);
    QVERIFY2(second && secondRun > 0, "the second program's run did not begin");
    for (int seq = 1; seq <= 2; ++seq)
        QVERIFY(velt::test::AppendReading(*second, secondRun, seq, "14:05:08", QDateTime::currentDateTimeUtc(), 510, 210, 260));
    for (int seq = 4; seq <= 5; ++seq)
        QVERIFY(velt::test::AppendReading(*first, firstRun, seq, "14:05:10", QDateTime::currentDateTimeUtc(), 500, 200, 250));
    QCOMPARE(QFileInfo(path + "-wal").size(), given);
    QVERIFY(QFile::copy(path, copy));
    QVERIFY(QFile::copy(path + "-wal", copy + "-wal"));

    QString error;
    auto reopened = velt::ArchiveStore::Open(copy, &error);
    QVERIFY2(reopened, qPrintable(error));
    QHash<qint64, velt::RunSummary> runs;
    for (const velt::RunSummary &run : reopened->ListRuns())
        runs.insert(run.id, run);
    QCOMPARE(runs.size(), 2);
    const QList<std::pair<qint64, QList<int>>> expected = {{firstRun, {500, 500, 500, 500, 500}}, {secondRun, {510, 510}}};
    for (const auto &[run, words] : expected) {
        QList<velt::ArchivedRow> read;
        QString problem;
        QVERIFY2(reopened->ReadWholeRun(runs.value(run), &read, &problem), qPrintable(problem));
        QList<int> readWords;
        for (const velt::ArchivedRow &row : read)
            readWords << row.rh;
        QCOMPARE(readWords, words);
    }
}

void TestArchive::damagedFileIsSetAsideAndANewArchiveStarted()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("archive.sqlite");
    const QByteArray garbage(8192, 'x');
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    QString error, notice;
    auto store = velt::ArchiveStore::Open(path, &error, &notice);
    QVERIFY2(store, qPrintable(error));
    const QStringList aside = QDir(dir.path()).entryList({"archive.sqlite.damaged-*"});
    QCOMPARE(aside.size(), 1);
    QVERIFY2(notice.contains(dir.filePath(aside.first())), qPrintable(notice));
    QFile kept(dir.filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), garbage);
    velt::RunStart start;
    start.kind = velt::kRunSession;
    QVERIFY(store->BeginRun(start) > 0);
}

void TestArchive::archiveOfVersionOneIsMigrated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("archive.sqlite");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QString error;
        QVERIFY2(velt::CreateArchiveSchemaVersion1(db, &error), qPrintable(error));
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("INSERT INTO runs (id, uuid, kind, started_utc, started_local, host) "
                                          "VALUES (7, 'u-7', 'session', '2026-01-05T08:00:00.000Z', '2026-01-05 11:00:00', "
                                          "'lab-pc')")));
        for (int seq = 1; seq <= 3; ++seq)
            QVERIFY(query.exec(QStringLiteral("INSERT INTO rows (run_id, seq, time_label, rh_word, ta_word, tg_word) "
                                              "VALUES (7, %1, '11:00:0%1', 500, 200, 250)")
                                   .arg(seq)));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    QCOMPARE(userVersion(path), 1);

    QString error;
    auto store = velt::ArchiveStore::Open(path, &error);
    QVERIFY2(store, qPrintable(error));
    const QList<velt::RunSummary> runs = store->ListRuns();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].id, qint64(7));
    QCOMPARE(runs[0].rows, 3);
    QCOMPARE(velt::test::RowsOf(*store, 7)[2].cells()[0], QStringLiteral("11:00:03"));
    // Runs from before stations were named belong to the host that made them,
    // and owe no central archive anything.
    QCOMPARE(runs[0].station, QStringLiteral("lab-pc"));
    QVERIFY(!velt::test::RowsOf(*store, 7)[0].gap);
    QVERIFY(store->RunsToForward(QStringLiteral("postgresql:///plant")).isEmpty());
    store.reset();
    QCOMPARE(userVersion(path), velt::kArchiveSchemaVersion);
}

void TestArchive::archiveOfANewerProgramIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("archive.sqlite");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("new"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE future (x)")));
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = 99")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("new"));
    QString error;
    QVERIFY(!velt::ArchiveStore::Open(path, &error));
    QVERIFY2(error.contains(QStringLiteral("более новой версией")), qPrintable(error));
    QCOMPARE(userVersion(path), 99);
    QCOMPARE(QDir(dir.path()).entryList({"archive.sqlite.damaged-*"}).size(), 0);
}

void TestArchive::countsAreSaidInTheirRussianForm_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("backlog");
    QTest::addColumn<QString>("waiting");
    QTest::addColumn<QString>("damaged");  // "прочитано 0 из COUNT …": "из" takes the genitive
    QTest::newRow("1") << 1 << "Архив: 1 запись ждёт отправки" << "(1 запись ждёт записи)" << "из 1 записи";
    QTest::newRow("2") << 2 << "Архив: 2 записи ждут отправки" << "(2 записи ждут записи)" << "из 2 записей";
    QTest::newRow("4") << 4 << "Архив: 4 записи ждут отправки" << "(4 записи ждут записи)" << "из 4 записей";
    QTest::newRow("5") << 5 << "Архив: 5 записей ждут отправки" << "(5 записей ждут записи)" << "из 5 записей";
    QTest::newRow("11") << 11 << "Архив: 11 записей ждут отправки" << "(11 записей ждут записи)" << "из 11 записей";
    QTest::newRow("12") << 12 << "Архив: 12 записей ждут отправки" << "(12 записей ждут записи)" << "из 12 записей";
    QTest::newRow("21") << 21 << "Архив: 21 запись ждёт отправки" << "(21 запись ждёт записи)" << "из 21 записи";
    QTest::newRow("23") << 23 << "Архив: 23 записи ждут отправки" << "(23 записи ждут записи)" << "из 23 записей";
    QTest::newRow("111") << 111 << "Архив: 111 записей ждут отправки" << "(111 записей ждут записи)" << "из 111 записей";
    QTest::newRow("1000") << 1000 << "Архив: 1000 записей ждут отправки" << "(1000 записей ждут записи)" << "из 1000 записей";
}

void TestArchive::countsAreSaidInTheirRussianForm()
{
    QFETCH(int, count);
    QTEST(velt::BacklogText(count), "backlog");
    QFETCH(QString, waiting);
    QCOMPARE(velt::RowsWaitingText(QStringLiteral("database is locked"), count),
             QStringLiteral("Архив недоступен: database is locked ") + waiting);
    QFETCH(QString, damaged);
    QCOMPARE(velt::DamagedArchiveText(0, count), QStringLiteral("Архив повреждён: прочитано 0 ") + damaged);
}

void TestArchive::serverErrorsAreExplained_data()
{
    QTest::addColumn<QString>("words");  // libpq's, as the driver passes them on
    QTest::addColumn<QString>("start");  // what the user reads first
    QTest::newRow("wrong password")
        << "connection to server on socket \"/x/.s.PGSQL.5432\" failed: FATAL:  password authentication failed for user \"station\""
        << "сервер не принял пароль пользователя station; проверьте: пароль";
    QTest::newRow("no such database") << "FATAL:  database \"plant\" does not exist"
                                      << "на сервере нет базы данных plant; проверьте: имя базы";
    QTest::newRow("refused") << "connection to server at \"10.0.0.5\", port 5432 failed: Connection refused Is the server running"
                             << "сервер отказал в соединении; проверьте: запущен ли PostgreSQL";
    QTest::newRow("no socket") << "connection to server on socket \"/x/.s.PGSQL.5432\" failed: No such file or directory"
                               << "в папке сокета нет сервера; проверьте: ";
    QTest::newRow("unknown host") << "could not translate host name \"db.plant\" to address: Name or service not known"
                                  << "имя сервера db.plant не найдено; проверьте: ";
    QTest::newRow("timeout") << "timeout expired" << "сервер не ответил за 5 с; проверьте: ";
    QTest::newRow("not let in") << "FATAL:  no pg_hba.conf entry for host \"10.0.0.7\"" << "сервер не пускает эту станцию";
    QTest::newRow("unknown words pass through") << "something else" << "something else";
}

void TestArchive::serverErrorsAreExplained()
{
    QFETCH(QString, words);
    QFETCH(QString, start);
    const QString explained = velt::ExplainServerError(words);
    QVERIFY2(explained.startsWith(start), qPrintable(explained));
    // The server's own words follow, for whoever reads its log.
    QVERIFY2(explained.contains(words.simplified()), qPrintable(explained));
    // Passed on and explained again on its way, it is said once.
    QCOMPARE(velt::ExplainServerError(explained), explained);
}

void TestArchive::stampsAreReadAsTheIsoReaderReadsThem_data()
{
    // The archive's own form is read field by field; what is read must be
    // what Qt's ISO reader makes of the same text, to the millisecond and
    // the zone, in and out of the fields' ranges.
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<bool>("valid");
    QTest::newRow("a row's") << "2026-12-13T03:15:53.658Z" << true;
    QTest::newRow("the epoch") << "1970-01-01T00:00:00.000Z" << true;
    QTest::newRow("before the epoch") << "1969-12-31T23:59:59.999Z" << true;
    QTest::newRow("year 1") << "0001-01-01T00:00:00.000Z" << true;
    QTest::newRow("year 9999") << "9999-12-31T23:59:59.999Z" << true;
    QTest::newRow("29 February, leap year") << "2024-02-29T12:00:00.000Z" << true;
    QTest::newRow("29 February, 2000") << "2000-02-29T12:00:00.000Z" << true;
    QTest::newRow("1 March after a leap day") << "2024-03-01T00:00:00.001Z" << true;
    QTest::newRow("31 December") << "2026-12-31T23:59:59.000Z" << true;
    QTest::newRow("29 February, no leap year") << "2026-02-29T12:00:00.000Z" << false;
    QTest::newRow("29 February, 1900") << "1900-02-29T12:00:00.000Z" << false;
    QTest::newRow("31 April") << "2026-04-31T12:00:00.000Z" << false;
    QTest::newRow("month 13") << "2026-13-01T12:00:00.000Z" << false;
    QTest::newRow("month 0") << "2026-00-01T12:00:00.000Z" << false;
    QTest::newRow("day 0") << "2026-01-00T12:00:00.000Z" << false;
    QTest::newRow("minute 60") << "2026-01-01T12:60:00.000Z" << false;
    QTest::newRow("second 60") << "2026-01-01T12:00:60.000Z" << false;
    QTest::newRow("not a digit") << "2026-01-0xT12:00:00.000Z" << false;
    QTest::newRow("year 0") << "0000-06-01T12:00:00.000Z" << false;
    // Forms of its own length and others go to the ISO reader itself.
    QTest::newRow("24:00, the next midnight") << "2026-12-31T24:00:00.000Z" << true;
    QTest::newRow("an offset") << "2026-12-13T06:15:53.658+03:00" << true;
    QTest::newRow("no milliseconds") << "2026-12-13T03:15:53Z" << true;
    QTest::newRow("empty") << "" << false;
}

void TestArchive::stampsAreReadAsTheIsoReaderReadsThem()
{
    QFETCH(QString, stamp);
    QFETCH(bool, valid);
    const QDateTime iso = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    for (const QDateTime &read : {velt::UtcFromText(stamp), velt::UtcFromText(QLatin1String(stamp.toLatin1()))}) {
        QCOMPARE(read.isValid(), valid);
        QCOMPARE(read.isValid(), iso.isValid());
        if (!valid)
            continue;
        QCOMPARE(read.toMSecsSinceEpoch(), iso.toMSecsSinceEpoch());
        QCOMPARE(read.timeSpec(), iso.timeSpec());
        QCOMPARE(read.offsetFromUtc(), iso.offsetFromUtc());
    }
}

namespace {

// A run long enough to be read in parts, made once for every case.
constexpr int kLongRun = 8401;

// Its first rows recorded as the program records them, the rest copied
// from them in one statement, three seconds apart: recorded one by one,
// each synced, the run took most of the test's time.
bool makeLongRun(const QString &path)
{
    constexpr int kRecorded = 10;
    if (!velt::test::MakeArchive(path, kRecorded))
        return false;
    QStringList columns = velt::RowColumns().split(QStringLiteral(", "));
    QStringList copied = columns;
    copied.replace(columns.indexOf(QStringLiteral("seq")), QStringLiteral("n"));
    copied.replace(columns.indexOf(QStringLiteral("utc")),
                   QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', '2026-12-01T08:00:00', '+' || (3 * n) || ' seconds')"));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("long"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        ok = db.open() &&
             query.exec(QStringLiteral("WITH RECURSIVE numbers(n) AS (SELECT %1 UNION ALL SELECT n + 1 FROM numbers "
                                       "WHERE n < %2) INSERT INTO rows (%3) SELECT %4 FROM numbers, rows "
                                       "WHERE rows.seq = 1 + (n - 1) % %5")
                            .arg(kRecorded + 1)
                            .arg(kLongRun)
                            .arg(columns.join(QStringLiteral(", ")), copied.join(QStringLiteral(", ")))
                            .arg(kRecorded)) &&
             query.numRowsAffected() == kLongRun - kRecorded;
        if (!ok)
            qWarning("the long run: %s", qPrintable(query.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("long"));
    return ok;
}

QString longRunArchive()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("long.sqlite"));
    static const bool made = makeLongRun(path);
    return made ? path : QString();
}

// seqs taken by a reader, in order, and the thread each was taken on.
struct Taken {
    QList<int> seqs;
    QSet<QThread *> threads;
    velt::RunReader::RowTake take()
    {
        return [this](velt::ArchivedRow &&row) {
            seqs << row.seq;
            threads << QThread::currentThread();
        };
    }
};

}  // namespace

void TestArchive::partsReadWhatOneReaderReads_data()
{
    // A run read in parts on two threads must answer as one reader from its
    // first row does: the same rows up to the first out of its place, and
    // the same damage said. The parts are those of the rows there are: the
    // summary's count, or fewer where the last rows are missing.
    QTest::addColumn<QList<int>>("gone");  // rows deleted from the run
    QTest::addColumn<int>("said");         // the rows the summary says, against the run's own count
    QTest::newRow("whole") << QList<int>{} << 0;
    QTest::newRow("a row gone from the first part") << QList<int>{700} << 0;
    QTest::newRow("a part's last row gone") << QList<int>{4000} << 0;
    QTest::newRow("the next part's first row gone") << QList<int>{4001} << 0;
    QTest::newRow("a row gone from the last part") << QList<int>{kLongRun - 300} << 0;
    QTest::newRow("the last row gone") << QList<int>{kLongRun} << 0;
    QTest::newRow("the first row gone") << QList<int>{1} << 0;
    QTest::newRow("a row gone from the first part and the last") << QList<int>{10, kLongRun - 10} << 0;
    QTest::newRow("the summary says a part more") << QList<int>{} << 2000;
    QTest::newRow("rows beyond the summary (still recording)") << QList<int>{} << -300;
    QTest::newRow("fewer rows than the summary says") << QList<int>{} << 100;
    QTest::newRow("a row gone beyond the summary") << QList<int>{kLongRun - 5} << -300;
    // A damaged or foreign archive's summary: nothing is made ready for the
    // rows it says, only for those there are.
    QTest::newRow("two billion rows said") << QList<int>{} << 2000000000 - kLongRun;
    QTest::newRow("two billion said, the last rows gone") << QList<int>{kLongRun - 1, kLongRun} << 2000000000 - kLongRun;
}

void TestArchive::partsReadWhatOneReaderReads()
{
    QFETCH(QList<int>, gone);
    QFETCH(int, said);
    const QString made = longRunArchive();
    QVERIFY2(!made.isEmpty(), "the long run could not be made");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    QVERIFY(QFile::copy(made, path));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cut"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery cut(db);
        for (int seq : gone)
            QVERIFY2(cut.exec(QStringLiteral("DELETE FROM rows WHERE seq = %1").arg(seq)), qPrintable(cut.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cut"));
    QString error;
    const auto store = velt::ArchiveStore::OpenForReading(path, &error);
    QVERIFY2(store, qPrintable(error));
    std::optional<velt::RunSummary> run = store->LastRun();
    QVERIFY(run);
    run->rows = kLongRun + said;

    Taken one;
    QString oneProblem;
    const bool oneWhole = store->ReadRunRows(*run, one.take(), &oneProblem);
    // Each part's rows, and the threads each reader took them on.
    // The parts are those of the rows there are.
    const int rows = store->RowsToRead(*run);
    QVERIFY(rows <= std::min(run->rows, kLongRun));
    std::vector<QList<int>> parts(static_cast<std::size_t>(velt::RunReader::PartsOf(rows)));
    QSet<QThread *> threads[2];
    QList<int> kept;
    QString partsProblem;
    const bool partsWhole = store->ReadRunRowsInParts(*run, rows, [&](int reader, int part, velt::ArchivedRow &&row) {
        parts[static_cast<std::size_t>(part)] << row.seq;
        threads[reader] << QThread::currentThread();
    }, &kept, &partsProblem);
    QCOMPARE(partsWhole, oneWhole);
    QCOMPARE(partsProblem, oneProblem);
    QCOMPARE(kept.size(), qsizetype(parts.size()));
    QVERIFY(parts.size() > 1);
    QList<int> joined;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        QVERIFY(kept[p] >= 0 && kept[p] <= parts[p].size());
        joined += parts[p].first(kept[p]);
    }
    QCOMPARE(joined, one.seqs);
    // The archive window's reading joins the parts' rows as made.
    QList<velt::ArchivedRow> held;
    QString heldProblem;
    QCOMPARE(store->ReadWholeRun(*run, &held, &heldProblem), oneWhole);
    const QList<velt::ProtocolRow> expected = velt::ProtocolRowsOf(held);
    // Read afresh, and over the lists of a run shown before, longer than
    // any of these: nothing of that one may stay among these rows.
    // Its lists held by nothing else, as the archive window hands them
    // over, so that they are written over where they lie.
    const auto shownBefore = [] {
        velt::ProtocolRow stale;
        stale.record.time = QStringLiteral("не отсюда");
        velt::ShownRun before;
        before.rows.fill(stale, kLongRun + 500);
        before.seqs.fill(-1, kLongRun + 500);
        before.samples.fill(velt::SampleOf(stale), kLongRun + 500);
        return before;
    };
    for (bool over : {false, true}) {
        velt::ShownRun shown = over ? shownBefore() : velt::ShownRun{};
        QString shownProblem;
        QCOMPARE(velt::ReadRunToShow(*store, *run, &shown, &shownProblem), oneWhole);
        QCOMPARE(shownProblem, oneProblem);
        QCOMPARE(shown.rows.size(), expected.size());
        QCOMPARE(shown.seqs.size(), expected.size());
        QCOMPARE(shown.samples.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QVERIFY2(shown.seqs[i] == held[i].seq && shown.rows[i].time == expected[i].time &&
                         shown.rows[i].time.offsetFromUtc() == expected[i].time.offsetFromUtc() &&
                         shown.rows[i].record.cells() == expected[i].record.cells(),
                     qPrintable(QStringLiteral("row %1 is not shown as it reads").arg(i + 1)));
            const velt::AssessedSample sample = velt::SampleOf(expected[i]);
            const velt::AssessedSample &made = shown.samples[i];
            QVERIFY2(made.time == sample.time && made.time.offsetFromUtc() == sample.time.offsetFromUtc() &&
                         made.thc == sample.thc && made.irradiance == sample.irradiance && made.wbgt == sample.wbgt &&
                         made.ta == sample.ta && made.rh == sample.rh && made.tg == sample.tg,
                     qPrintable(QStringLiteral("row %1 is not weighed as it reads").arg(i + 1)));
        }
    }
    // Reader 0 is the caller's thread, reader 1 another.
    QVERIFY(threads[0].size() <= 1 && !threads[0].contains(nullptr));
    if (!threads[0].isEmpty())
        QVERIFY(threads[0].contains(QThread::currentThread()));
    QVERIFY(threads[1].size() <= 1 && !threads[1].contains(QThread::currentThread()));
}

void TestArchive::secondReaderSeesWhatChangedSinceItsLastReading()
{
    // The second thread's connection is kept from one reading to the next:
    // each reading must see the archive as it is then, not as it was when
    // that connection last read. The archive is the one a station records
    // into, and a row goes from every part but the first between two
    // readings: whichever reader reads a part, the run then ends before the
    // first row gone.
    const QString made = longRunArchive();
    QVERIFY2(!made.isEmpty(), "the long run could not be made");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    QVERIFY(QFile::copy(made, path));
    QString error;
    const auto store = velt::ArchiveStore::Open(path, &error);
    QVERIFY2(store, qPrintable(error));
    std::optional<velt::RunSummary> run = store->LastRun();
    QVERIFY(run);
    run->rows = kLongRun;  // as an ended run's summary says
    const auto readInParts = [&](QList<int> *seqs, QString *problem) {
        seqs->clear();
        QList<int> kept;
        QMutex guard;
        const bool whole =
            store->ReadRunRowsInParts(*run, store->RowsToRead(*run), [&](int, int, velt::ArchivedRow &&row) {
                const QMutexLocker lock(&guard);
                *seqs << row.seq;
            }, &kept, problem);
        std::sort(seqs->begin(), seqs->end());
        return whole;
    };
    QList<int> before;
    QString problem;
    QVERIFY2(readInParts(&before, &problem), qPrintable(problem));
    QCOMPARE(before.size(), qsizetype(kLongRun));
    const int parts = velt::RunReader::PartsOf(kLongRun);
    QVERIFY(parts > 2);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cut after"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery cut(db);
        for (int part = 1; part < parts; ++part)
            QVERIFY2(cut.exec(QStringLiteral("DELETE FROM rows WHERE seq = %1").arg(part * 2000 + 300)),
                     qPrintable(cut.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cut after"));
    QList<int> after;
    QVERIFY(!readInParts(&after, &problem));
    QCOMPARE(problem, velt::DamagedArchiveText(2299, kLongRun));
    // And once more, the second connection's reading after the damage as
    // fresh as the first.
    QString again;
    QVERIFY(!readInParts(&after, &again));
    QCOMPARE(again, problem);
}

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
