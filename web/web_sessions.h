#pragma once

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

namespace velt {

// Who is logged in to velt-web: a random token a browser holds in its
// cookie, for 12 hours or until "Выйти". Kept in memory: a restarted
// server asks everyone to log in again.
class WebSessions {
public:
    static constexpr qint64 kLifetimeSeconds = 12 * 3600;

    // A new session's token: 32 random bytes from the system's generator,
    // URL-safe base64.
    QString Open(const QString &user, const QDateTime &now);
    // The user of a live session; an expired one is forgotten.
    std::optional<QString> UserOf(const QString &token, const QDateTime &now);
    void Close(const QString &token);

private:
    struct Session {
        QString user;
        QDateTime expires;
    };
    QHash<QString, Session> sessions_;
};

// Failed logins by address: after kAllowed failures within a minute, an
// address waits until the oldest of them is a minute old before its next
// try is even checked.
class LoginThrottle {
public:
    static constexpr int kAllowed = 10;
    static constexpr qint64 kWindowSeconds = 60;
    static constexpr qsizetype kAddressesKept = 10000;

    // Seconds the address must still wait; 0: it may try.
    qint64 WaitSeconds(const QHostAddress &address, const QDateTime &now);
    void Failed(const QHostAddress &address, const QDateTime &now);

private:
    void forgetOld(QList<QDateTime> &failures, const QDateTime &now) const;
    QHash<QString, QList<QDateTime>> failures_;
};

}  // namespace velt
