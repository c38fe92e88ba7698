/*
 * Keeps velt-web's users in memory as a map from name to salt, round count and PBKDF2-SHA256 hash,
 * read from and written to a colon-separated text file. Load reads the file and hands its text to
 * Parse, which refuses the whole file on the first bad line. Set and Remove change the map, and
 * Save writes it back by one replace. Check derives a hash from the offered password and compares
 * it in constant time, and the static checks vet names, passwords and the file's permissions.
 */
#include "web/user_store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

namespace velt {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr char kScheme[] = "pbkdf2-sha256";

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // generate fills whole 32-bit words, so count must be a multiple of four; kSaltBytes is 16.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + count));
    return bytes;
}

// Compared in time that does not depend on where they differ.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // A length mismatch returns at once; every hash compared here is kHashBytes long, so only
    // equal lengths reach the loop.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

QByteArray UserStore::derive(const QString &password, const QByteArray &salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, rounds, kHashBytes);
}

QString UserStore::NameProblem(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[\\p{L}\\p{N}._-]{1,64}$"));
    return allowed.match(name).hasMatch()
               ? QString()
               : QStringLiteral("имя пользователя — от 1 до 64 букв, цифр, «.», «-» и «_»: %1").arg(name);
}

QString UserStore::PasswordProblem(const QString &password)
{
    // Counted in Unicode code points, so a character outside the BMP, two UTF-16 units, counts
    // once.
    const qsizetype characters = password.toUcs4().size();
    return characters >= kShortestPassword
               ? QString()
               : QStringLiteral("пароль короче %1 символов (в нём %2)").arg(kShortestPassword).arg(characters);
}

QString UserStore::ExposureProblem(const QString &path)
{
    if (!QFile::exists(path))
        return {};  // an absent file is no user; reading says the rest
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((permissions & others) == QFileDevice::Permissions())
        return {};
    // Qt's flags are the octal digits of the mode, owner's in the 0x7000 nibble.
    const int bits = permissions.toInt();
    // Example: owner read-write with read for group and others is 0x6044, giving digits 6, 4 and
    // 4, shown as 0644; the user flags in between are ignored.
    const int mode = ((bits >> 12) & 7) << 6 | ((bits >> 4) & 7) << 3 | (bits & 7);
    return QStringLiteral("файл пользователей %1 доступен не только владельцу (права %2): хеши паролей в нём может "
                          "прочитать любой; исправьте: chmod 600 %1")
        .arg(path)
        .arg(QString::number(mode, 8).rightJustified(4, QLatin1Char('0')));
}

std::optional<UserStore> UserStore::Load(const QString &path, QString *error)
{
    QFile file(path);
    // No file yet: no users.
    if (!file.exists())
        return UserStore();
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return Parse(file.readAll(), path, error);
}

std::optional<UserStore> UserStore::Parse(const QByteArray &text, const QString &name, QString *error)
{
    UserStore store;
    // Counts every line, blank and comment ones too, so the error names the file's own line
    // number.
    int number = 0;
    for (const QByteArray &bytes : text.split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char(':'));
        bool ok = false;
        Entry entry;
        // Rounds are read only for five fields under the expected scheme; otherwise ok stays false
        // and the line is refused. Missing fields read as empty, which also fails the checks.
        if (fields.size() == 5 && fields[1] == QLatin1String(kScheme))
            entry.rounds = fields[2].toInt(&ok);
        entry.salt = QByteArray::fromBase64(fields.value(3).toLatin1());
        entry.hash = QByteArray::fromBase64(fields.value(4).toLatin1());
        // Rounds past the most any sane file holds would make each login
        // take minutes.
        if (!ok || entry.rounds < 1 || entry.rounds > kMostRounds || entry.salt.isEmpty()
            || entry.hash.size() != kHashBytes || !NameProblem(fields[0]).isEmpty()) {
            if (error)
                *error = QStringLiteral("%1:%2: строка не читается как пользователь").arg(name).arg(number);
            return std::nullopt;
        }
        // A name on two lines keeps the later line's entry.
        store.users_.insert(fields[0], entry);
    }
    return store;
}

bool UserStore::Save(const QString &path, QString *error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // The owner-only mode is set before any line is written; commit then puts the new file in
    // place of the old one.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write("# velt-web users: NAME:pbkdf2-sha256:ROUNDS:SALT:HASH\n");
    for (auto it = users_.cbegin(); it != users_.cend(); ++it)
        file.write(QStringLiteral("%1:%2:%3:%4:%5\n")
                       .arg(it.key(), QLatin1String(kScheme))
                       .arg(it->rounds)
                       .arg(QString::fromLatin1(it->salt.toBase64()), QString::fromLatin1(it->hash.toBase64()))
                       .toUtf8());
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void UserStore::Set(const QString &name, const QString &password)
{
    Entry entry;
    entry.salt = randomBytes(kSaltBytes);
    // A fresh salt on every call, with the default kRounds, so setting the same password twice
    // gives a different line.
    entry.hash = derive(password, entry.salt, entry.rounds);
    users_.insert(name, entry);
}

bool UserStore::Remove(const QString &name) { return users_.remove(name) > 0; }

bool UserStore::Check(const QString &name, const QString &password) const
{
    // An unknown name is hashed with this salt and kRounds so it costs a derivation like a known
    // one; the short-circuit leaves found unread then.
    static const QByteArray decoySalt = randomBytes(kSaltBytes);
    const auto found = users_.constFind(name);
    const bool known = found != users_.cend();
    const QByteArray salt = known ? found->salt : decoySalt;
    const int rounds = known ? found->rounds : kRounds;
    const QByteArray hash = derive(password, salt, rounds);
    return known && sameBytes(hash, found->hash);
}

}  // namespace velt
