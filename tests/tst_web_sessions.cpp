// velt-web's sessions, kept in an archive's table (a real SQLite file here,
// the same table the central archive has), and its throttle of failed
// logins, at times of the test's choosing.

#include "archive/archive_connection.h"
#include "archive/archive_store.h"
#include "web/web_sessions.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using velt::LoginThrottle;
using velt::WebSessions;

namespace {

// Fixed UTC instant that every session and throttle time in this file is offset from, so no result
// depends on the wall clock.
const QDateTime kStart(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC);

// An archive and the sessions of two velt-web processes over it, each on a
// connection of its own.
struct SessionsArchive {
    // Removed with the struct, so each test starts on an empty archive file of its own.
    QTemporaryDir dir;
    // Built from dir, which is declared first and so is initialised first; swapping the two
    // members would read an unconstructed directory.
    QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    // Two named SQL connections to the same file, so what one WebSessions writes reaches the other
    // only through the database.
    std::unique_ptr<velt::ArchiveConnection> first, second;
    std::unique_ptr<WebSessions> one, other;

    // Creates the archive's tables through ArchiveStore::Open, then opens two connections and puts
    // one WebSessions on each; returns true only when the store opened and both connections
    // succeeded.
    bool open()
    {
        QString error;
        if (!velt::ArchiveStore::Open(path, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        first = connect();
        second = connect();
        one = std::make_unique<WebSessions>(*first);
        other = std::make_unique<WebSessions>(*second);
        return first && second;
    }
    // Registers a fresh QSQLITE connection under a new name and wraps that name in an
    // ArchiveConnection; returns nullptr when the file cannot be opened.
    std::unique_ptr<velt::ArchiveConnection> connect()
    {
        const QString name = velt::NewConnectionName();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            return nullptr;
        return std::make_unique<velt::ArchiveConnection>(name);
    }
    // Resets both WebSessions before the connections they were built over, so neither outlives its
    // connection.
    ~SessionsArchive()
    {
        one.reset();
        other.reset();
        first.reset();
        second.reset();
    }
    // Reads token_hash straight from the table through the first connection, sorted, so tests
    // check what the archive stores rather than what WebSessions reports.
    QStringList kept() const
    {
        QStringList hashes;
        QSqlQuery query(first->db());
        query.exec(QStringLiteral("SELECT token_hash FROM web_sessions ORDER BY token_hash"));
        while (query.next())
            hashes << query.value(0).toString();
        return hashes;
    }
};

}  // namespace

class TestWebSessions : public QObject {
    Q_OBJECT
private slots:
    void aSessionLastsTwelveHours_data();
    void aSessionLastsTwelveHours();
    void tokensAreLongAndNeverRepeat();
    void theArchiveKeepsOnlyTheTokensHash();
    void failuresSlowOneAddressForAMinute_data();
    void failuresSlowOneAddressForAMinute();
};

void TestWebSessions::aSessionLastsTwelveHours_data()
{
    QTest::addColumn<qint64>("later");  // seconds after the login
    QTest::addColumn<bool>("closed");   // "Выйти" pressed
    QTest::addColumn<bool>("valid");
    QTest::newRow("at once") << qint64(0) << false << true;
    // Boundary pair: 43199 s after login is still valid, while 43200 s (exactly 12 h) is not.
    QTest::newRow("a second short of 12 h") << qint64(12 * 3600 - 1) << false << true;
    QTest::newRow("12 h") << qint64(12 * 3600) << false << false;
    QTest::newRow("a day") << qint64(24 * 3600) << false << false;
    // Logout one second in, well inside the lifetime, so only the close can make it invalid.
    QTest::newRow("logged out") << qint64(1) << true << false;
}

void TestWebSessions::aSessionLastsTwelveHours()
{
    QFETCH(qint64, later);
    QFETCH(bool, closed);
    QFETCH(bool, valid);
    SessionsArchive archive;
    QVERIFY(archive.open());
    WebSessions &sessions = *archive.one;
    // Both logins happen at the same moment; boris's session is the control that must survive
    // anna's logout or expiry.
    const QString token = sessions.Open(QStringLiteral("anna"), kStart);
    const QString other = sessions.Open(QStringLiteral("boris"), kStart);
    QVERIFY2(!token.isEmpty() && !other.isEmpty(), qPrintable(sessions.lastError()));
    // "Выйти" in the other process ends it in this one too.
    if (closed)
        QVERIFY(archive.other->Close(token));
    // Both processes read the shared table, so each must give the same answer.
    for (WebSessions *process : {archive.one.get(), archive.other.get()}) {
        const std::optional<QString> user = process->UserOf(token, kStart.addSecs(later));
        QCOMPARE(user.has_value(), valid);
        if (valid)
            QCOMPARE(*user, QStringLiteral("anna"));
        // Another's session is its own.
        QCOMPARE(process->UserOf(other, kStart.addSecs(std::min<qint64>(later, 60))).value_or(QString()),
                 QStringLiteral("boris"));
        // One extra character must not match, so lookup is by the whole token.
        QVERIFY(!process->UserOf(token + QLatin1Char('x'), kStart).has_value());
        // A rejected token is not an error: lastError stays empty.
        QVERIFY(process->lastError().isEmpty());
    }
    // Expired ones go; the live one stays.
    QVERIFY(sessions.ForgetExpired(kStart.addSecs(later)));
    // Before the lifetime both rows remain, or one if anna logged out; at or past it ForgetExpired
    // removes both. For later = 43200 this gives 0.
    const int alive = later < WebSessions::kLifetimeSeconds ? (closed ? 1 : 2) : 0;
    QCOMPARE(archive.kept().size(), alive);
}

void TestWebSessions::tokensAreLongAndNeverRepeat()
{
    SessionsArchive archive;
    QVERIFY(archive.open());
    WebSessions &sessions = *archive.one;
    QSet<QString> seen;
    // A thousand tokens for the same user at the same instant; all distinct shows they are not
    // derived from name and time.
    for (int i = 0; i < 1000; ++i) {
        const QString token = sessions.Open(QStringLiteral("anna"), kStart);
        // 256 bits in unpadded base64 need ceil(256 / 6) = 43 characters.
        QVERIFY2(token.size() >= 43, qPrintable(token));  // 256 bits
        QVERIFY(!seen.contains(token));
        seen.insert(token);
    }
}

void TestWebSessions::theArchiveKeepsOnlyTheTokensHash()
{
    SessionsArchive archive;
    QVERIFY(archive.open());
    const QString token = archive.one->Open(QStringLiteral("anna"), kStart);
    QVERIFY(!token.isEmpty());
    const QStringList kept = archive.kept();
    QCOMPARE(kept.size(), 1);
    QVERIFY(!kept[0].contains(token));
    // The stored value is the lowercase hex SHA-256 of the token's Latin-1 bytes.
    QCOMPARE(kept[0], QString::fromLatin1(QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex()));
    // The hash is no key: a cookie carrying it gets nobody in.
    QVERIFY(!archive.other->UserOf(kept[0], kStart).has_value());
}

void TestWebSessions::failuresSlowOneAddressForAMinute_data()
{
    QTest::addColumn<int>("failures");   // one a second from the start
    QTest::addColumn<qint64>("askedAt");  // seconds after the start
    QTest::addColumn<qint64>("wait");
    QTest::newRow("nine: free") << 9 << qint64(10) << qint64(0);
    // The expected wait runs until the tenth most recent failure is a minute old: failures at 0..9
    // s, asked at 10 s, the one at 0 s ages at 60 s, so wait 50.
    QTest::newRow("ten: wait for the first to age") << 10 << qint64(10) << qint64(50);
    QTest::newRow("ten, just before a minute") << 10 << qint64(59) << qint64(1);
    // A failure exactly 60 s old no longer counts.
    QTest::newRow("ten, the first a minute old") << 10 << qint64(60) << qint64(0);
    // At 70 s, failures at 0..10 s are a minute old or more, leaving nine (11..19 s), so no wait.
    QTest::newRow("twenty, the first ten aged") << 20 << qint64(70) << qint64(0);
    // Failures at 0..19 s asked at 20 s: the tenth most recent, at 10 s, ages at 70 s, so wait 50.
    QTest::newRow("twenty, at the last") << 20 << qint64(20) << qint64(50);
}

void TestWebSessions::failuresSlowOneAddressForAMinute()
{
    QFETCH(int, failures);
    QFETCH(qint64, askedAt);
    QFETCH(qint64, wait);
    LoginThrottle throttle;
    const QHostAddress address(QStringLiteral("192.0.2.7"));
    for (int i = 0; i < failures; ++i)
        throttle.Failed(address, kStart.addSecs(i));
    QCOMPARE(throttle.WaitSeconds(address, kStart.addSecs(askedAt)), wait);
    // Another address is not held up.
    QCOMPARE(throttle.WaitSeconds(QHostAddress(QStringLiteral("192.0.2.8")), kStart.addSecs(askedAt)), qint64(0));
}

QTEST_MAIN(TestWebSessions)
#include "tst_web_sessions.moc"
