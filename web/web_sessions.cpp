#include "web/web_sessions.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace velt {

QString WebSessions::Open(const QString &user, const QDateTime &now)
{
    std::array<quint32, 8> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QString token = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(random.data()), sizeof random)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // Forget the expired ones now and then, so that the table stays small.
    for (auto it = sessions_.begin(); it != sessions_.end();)
        it = it->expires <= now ? sessions_.erase(it) : std::next(it);
    sessions_.insert(token, {user, now.addSecs(kLifetimeSeconds)});
    return token;
}

std::optional<QString> WebSessions::UserOf(const QString &token, const QDateTime &now)
{
    const auto found = sessions_.find(token);
    if (found == sessions_.end())
        return std::nullopt;
    if (found->expires <= now) {
        sessions_.erase(found);
        return std::nullopt;
    }
    return found->user;
}

void WebSessions::Close(const QString &token) { sessions_.remove(token); }

void LoginThrottle::forgetOld(QList<QDateTime> &failures, const QDateTime &now) const
{
    failures.removeIf([&now](const QDateTime &at) { return at.secsTo(now) >= kWindowSeconds; });
}

qint64 LoginThrottle::WaitSeconds(const QHostAddress &address, const QDateTime &now)
{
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
    return std::max<qint64>(kWindowSeconds - freeing.secsTo(now), 1);
}

void LoginThrottle::Failed(const QHostAddress &address, const QDateTime &now)
{
    // Addresses that tried once and never came back are forgotten now and
    // then, so that many of them cannot fill the memory.
    if (failures_.size() > kAddressesKept) {
        for (auto it = failures_.begin(); it != failures_.end();) {
            forgetOld(*it, now);
            it = it->isEmpty() ? failures_.erase(it) : std::next(it);
        }
    }
    QList<QDateTime> &failures = failures_[address.toString()];
    forgetOld(failures, now);
    failures.append(now);
}

}  // namespace velt
