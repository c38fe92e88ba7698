// velt-web's sessions and its throttle of failed logins, at times of the
// test's choosing.

#include "web/web_sessions.h"

#include <QTest>

using velt::LoginThrottle;
using velt::WebSessions;

namespace {

const QDateTime kStart(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC);

}  // namespace

class TestWebSessions : public QObject {
    Q_OBJECT
private slots:
    void aSessionLastsTwelveHours_data();
    void aSessionLastsTwelveHours();
    void tokensAreLongAndNeverRepeat();
    void failuresSlowOneAddressForAMinute_data();
    void failuresSlowOneAddressForAMinute();
};

void TestWebSessions::aSessionLastsTwelveHours_data()
{
    QTest::addColumn<qint64>("later");  // seconds after the login
    QTest::addColumn<bool>("closed");   // "Выйти" pressed
    QTest::addColumn<bool>("valid");
    QTest::newRow("at once") << qint64(0) << false << true;
    QTest::newRow("a second short of 12 h") << qint64(12 * 3600 - 1) << false << true;
    QTest::newRow("12 h") << qint64(12 * 3600) << false << false;
    QTest::newRow("a day") << qint64(24 * 3600) << false << false;
    QTest::newRow("logged out") << qint64(1) << true << false;
}

void TestWebSessions::aSessionLastsTwelveHours()
{
    QFETCH(qint64, later);
    QFETCH(bool, closed);
    QFETCH(bool, valid);
    WebSessions sessions;
    const QString token = sessions.Open(QStringLiteral("anna"), kStart);
    const QString other = sessions.Open(QStringLiteral("boris"), kStart);
    if (closed)
        sessions.Close(token);
    const std::optional<QString> user = sessions.UserOf(token, kStart.addSecs(later));
    QCOMPARE(user.has_value(), valid);
    if (valid)
        QCOMPARE(*user, QStringLiteral("anna"));
    // Another's session is its own.
    QCOMPARE(sessions.UserOf(other, kStart.addSecs(std::min<qint64>(later, 60))).value_or(QString()), QStringLiteral("boris"));
    QVERIFY(!sessions.UserOf(token + QLatin1Char('x'), kStart).has_value());
}

void TestWebSessions::tokensAreLongAndNeverRepeat()
{
    WebSessions sessions;
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString token = sessions.Open(QStringLiteral("anna"), kStart);
        QVERIFY2(token.size() >= 43, qPrintable(token));  // 256 bits
        QVERIFY(!seen.contains(token));
        seen.insert(token);
    }
}

void TestWebSessions::failuresSlowOneAddressForAMinute_data()
{
    QTest::addColumn<int>("failures");   // one a second from the start
    QTest::addColumn<qint64>("askedAt");  // seconds after the start
    QTest::addColumn<qint64>("wait");
    QTest::newRow("nine: free") << 9 << qint64(10) << qint64(0);
    QTest::newRow("ten: wait for the first to age") << 10 << qint64(10) << qint64(50);
    QTest::newRow("ten, just before a minute") << 10 << qint64(59) << qint64(1);
    QTest::newRow("ten, the first a minute old") << 10 << qint64(60) << qint64(0);
    QTest::newRow("twenty, the first ten aged") << 20 << qint64(70) << qint64(0);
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
