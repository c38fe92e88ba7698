#pragma once

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

namespace velt {

class ArchiveConnection;

// Who is logged in to velt-web: a random token a browser holds in its
// cookie, for 12 hours or until "Выйти". Kept in the central archive's
// table web_sessions, by the token's hash alone, so that every velt-web
// process over the archive knows every session, a restart logs nobody
// out, and "Выйти" on one ends it on all. Used on one thread, as its
// connection is.
class WebSessions {
public:
    static constexpr qint64 kLifetimeSeconds = 12 * 3600;

    explicit WebSessions(ArchiveConnection &connection) : connection_(connection) {}

    // A new session's token: 32 random bytes from the system's generator,
    // URL-safe base64. Empty on failure (the connection's lastError).
    QString Open(const QString &user, const QDateTime &now);
    // The user of a live session; nothing for an unknown or expired one,
    // nor on failure (then the connection's lastError says why).
    std::optional<QString> UserOf(const QString &token, const QDateTime &now);
    bool Close(const QString &token);
    // Sessions past their end removed; false on failure.
    bool ForgetExpired(const QDateTime &now);
    // Why the last call failed; empty when it did not.
    const QString &lastError() const;

    // What the table keeps of a token: its SHA-256, in hexadecimal.
    static QString TokenHash(const QString &token);

private:
    ArchiveConnection &connection_;
};

// Failed logins by address: after kAllowed failures within a minute, an
// address waits until the oldest of them is a minute old before its next
// try is even checked. Each velt-web process counts its own; safe to use
// from any thread.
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
    QMutex mutex_;
    QHash<QString, QList<QDateTime>> failures_;
};

}  // namespace velt
