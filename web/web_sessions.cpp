/*
 * Keeps browser login sessions in the archive's web_sessions table and counts failed logins per
 * address in memory. Open hands the browser a random token and stores only its SHA-256 hex, so
 * UserOf and Close hash the token they are given to find the row. Each database call first clears
 * the connection's error, so lastError speaks of that call alone. LoginThrottle keeps, under one
 * mutex, the times of each address's recent failures: WaitSeconds reads them and Failed adds to
 * them, and both first drop the ones a window old.
 */
#include "web/web_sessions.h"

#include "archive/archive_connection.h"
#include "archive/utc_text.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <array>

namespace velt {

QString WebSessions::TokenHash(const QString &token)
{
    // Tokens are URL-safe base64, so Latin-1 holds them without loss.
    return QString::fromLatin1(QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex());
}

QString WebSessions::Open(const QString &user, const QDateTime &now)
{
    std::array<quint32, 8> random{};
    // Eight 32-bit words make 32 bytes, which become 43 characters once the padding is left off.
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QString token = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(random.data()), sizeof random)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // The expired ones go now and then, so that the table stays small.
    if (!ForgetExpired(now))
        return {};
    connection_.clearError();
    if (!connection_.execute(QStringLiteral("INSERT INTO web_sessions (token_hash, user_name, created_utc, expires_utc) "
                                            "VALUES (?, ?, ?, ?)"),
                             {TokenHash(token), user, UtcText(now), UtcText(now.addSecs(kLifetimeSeconds))}))
        return {};
    // The plain token leaves here and is never stored; only its hash is in the table.
    return token;
}

std::optional<QString> WebSessions::UserOf(const QString &token, const QDateTime &now)
{
    connection_.clearError();
    QSqlQuery query(connection_.db());
    query.prepare(QStringLiteral("SELECT user_name, expires_utc FROM web_sessions WHERE token_hash = ?"));
    query.addBindValue(TokenHash(token));
    if (!query.exec()) {
        connection_.fail(query.lastError());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    // A session whose end equals now counts as expired, as it does in ForgetExpired's <= test.
    if (UtcFromText(query.value(1).toString()) <= now)
        return std::nullopt;
    return query.value(0).toString();
}

bool WebSessions::Close(const QString &token)
{
    connection_.clearError();
    return connection_.execute(QStringLiteral("DELETE FROM web_sessions WHERE token_hash = ?"), {TokenHash(token)});
}

bool WebSessions::ForgetExpired(const QDateTime &now)
{
    connection_.clearError();
    return connection_.execute(QStringLiteral("DELETE FROM web_sessions WHERE expires_utc <= ?"), {UtcText(now)});
}

const QString &WebSessions::lastError() const { return connection_.lastError(); }

void LoginThrottle::forgetOld(QList<QDateTime> &failures, const QDateTime &now) const
{
    // A failure exactly kWindowSeconds old is dropped, so the window is the last 59 whole seconds.
    failures.removeIf([&now](const QDateTime &at) { return at.secsTo(now) >= kWindowSeconds; });
}

qint64 LoginThrottle::WaitSeconds(const QHostAddress &address, const QDateTime &now)
{
    const QMutexLocker lock(&mutex_);
    const auto found = failures_.find(address.toString());
    if (found == failures_.end())
        return 0;
    forgetOld(*found, now);
    if (found->isEmpty()) {
        failures_.erase(found);
        return 0;
    }
    if (found->size() < kAllowed)
        return 0;
    // Free again once no more than kAllowed - 1 of them are in the window.
    const QDateTime &freeing = found->at(found->size() - kAllowed);
    // Example: with 12 failures in the window, freeing is index 2, the third oldest; if that one
    // was 45 s ago, the address waits 60 - 45 = 15 s.
    return std::max<qint64>(kWindowSeconds - freeing.secsTo(now), 1);
}

void LoginThrottle::Failed(const QHostAddress &address, const QDateTime &now)
{
    const QMutexLocker lock(&mutex_);
    // Addresses that tried once and never came back are forgotten now and
    // then, so that many of them cannot fill the memory.
    if (failures_.size() > kAddressesKept) {
        for (auto it = failures_.begin(); it != failures_.end();) {
            forgetOld(*it, now);
            it = it->isEmpty() ? failures_.erase(it) : std::next(it);
        }
    }
    // operator[] makes an empty list for an address not yet seen.
    QList<QDateTime> &failures = failures_[address.toString()];
    forgetOld(failures, now);
    failures.append(now);
}

}  // namespace velt
