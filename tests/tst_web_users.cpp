// velt-web's users file: passwords kept only as salted PBKDF2 hashes, the
// file owner-only and replaced whole, a malformed line refused with its
// number, and a check that says yes only for the right name and password.

#include "web/user_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using velt::UserStore;

class TestWebUsers : public QObject {
    Q_OBJECT
private slots:
    void passwordsAreCheckedAgainstTheirHashes();
    void fileIsOwnerOnlyAndHoldsNoPassword();
    void malformedFilesAreRefused_data();
    void malformedFilesAreRefused();
    void namesAreChecked_data();
    void namesAreChecked();
};

// Works purely in memory; no file is involved.
void TestWebUsers::passwordsAreCheckedAgainstTheirHashes()
{
    UserStore users;
    users.Set("иванова", "жаркий цех 2");
    users.Set("petrov", "secret");
    QVERIFY(users.Check("иванова", "жаркий цех 2"));
    QVERIFY(!users.Check("иванова", "жаркий цех 3"));
    QVERIFY(!users.Check("иванова", ""));
    QVERIFY(!users.Check("сидоров", "жаркий цех 2"));
    // A password that is right for another name is refused.
    QVERIFY(!users.Check("petrov", "жаркий цех 2"));
    // A new password replaces the old one.
    users.Set("petrov", "other");
    QVERIFY(!users.Check("petrov", "secret"));
    QVERIFY(users.Check("petrov", "other"));
    QVERIFY(users.Remove("petrov"));
    // Remove reports true only when the name was there.
    QVERIFY(!users.Remove("petrov"));
    QVERIFY(!users.Check("petrov", "other"));
}

void TestWebUsers::fileIsOwnerOnlyAndHoldsNoPassword()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("users");
    UserStore users;
    users.Set("иванова", "жаркий цех 2");
    users.Set("petrov", "жаркий цех 2");
    QString error;
    QVERIFY2(users.Save(path, &error), qPrintable(error));
    // No group or other read or write bit may be set on the saved file.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(!text.contains("жаркий"), qPrintable(text));
    // The same password under two names: salted apart.
    QStringList lines;
    // Blank lines and lines starting with '#' are skipped, leaving one line per user.
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith('#'))
            lines << line;
    QCOMPARE(lines.size(), 2);
    // Everything from field 4 on, the stored hash, must differ for the same password, which needs
    // different salts.
    QVERIFY(lines[0].section(':', 4) != lines[1].section(':', 4));
    // Field 2 is the round count, expected to be at least 100000.
    QVERIFY(lines[0].section(':', 2, 2).toInt() >= 100000);

    const std::optional<UserStore> read = UserStore::Load(path, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->size(), 2);
    QVERIFY(read->Check("иванова", "жаркий цех 2"));
    QVERIFY(!read->Check("иванова", "жаркий цех"));
    // No file yet: no users.
    QVERIFY(UserStore::Load(dir.filePath("none"), &error) && UserStore::Load(dir.filePath("none"), &error)->size() == 0);
}

void TestWebUsers::malformedFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("no fields") << QByteArray("иванова\n");
    QTest::newRow("unknown scheme") << QByteArray("ivanova:md5:1000:c2FsdA==:aGFzaA==\n");
    QTest::newRow("rounds not a number")
        << QByteArray("ivanova:pbkdf2-sha256:many:c2FsdHNhbHRzYWx0c2FsdA==:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n");
    QTest::newRow("short hash") << QByteArray("ivanova:pbkdf2-sha256:120000:c2FsdHNhbHRzYWx0c2FsdA==:aGFzaA==\n");
    QTest::newRow("bad name")
        << QByteArray("a b:pbkdf2-sha256:120000:c2FsdHNhbHRzYWx0c2FsdA==:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n");
}

void TestWebUsers::malformedFilesAreRefused()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = dir.filePath("users");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("# comment\n\n" + text);
    file.close();
    QString error;
    QVERIFY(!UserStore::Load(path, &error));
    // The error names the file and the line as "path:3:".
    QVERIFY2(error.contains(path + ":3:"), qPrintable(error));
}

void TestWebUsers::namesAreChecked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("latin") << "petrov" << true;
    QTest::newRow("cyrillic with dot") << "иванова.а" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("colon") << "a:b" << false;
    QTest::newRow("space") << "a b" << false;
    QTest::newRow("markup") << "<script>" << false;
    // 65 characters are refused.
    QTest::newRow("too long") << QString(65, 'a') << false;
}

void TestWebUsers::namesAreChecked()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    // An empty problem text means the name is accepted.
    QCOMPARE(UserStore::NameProblem(name).isEmpty(), valid);
}

QTEST_MAIN(TestWebUsers)
#include "tst_web_users.moc"
