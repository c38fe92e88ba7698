#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace velt {

// velt-web's users: a text file of one line a user,
//   NAME:pbkdf2-sha256:ROUNDS:SALT:HASH   (salt and hash in base64)
// readable by the service alone. A password is kept only as its salted,
// slow hash.
class UserStore {
public:
    static constexpr int kRounds = 120000;

    // An absent file is no user; a malformed one is refused, with the line.
    static std::optional<UserStore> Load(const QString &path, QString *error);
    // The users of a file's text; name is the file's, for the error.
    static std::optional<UserStore> Parse(const QByteArray &text, const QString &name, QString *error);
    static constexpr int kMostRounds = 10000000;
    // Replaces the file in one step, owner-only.
    bool Save(const QString &path, QString *error) const;

    // A name is letters, digits, "-", "_" and "."; 1 to 64 of them.
    static QString NameProblem(const QString &name);
    // A password is at least kShortestPassword characters.
    static constexpr int kShortestPassword = 10;
    static QString PasswordProblem(const QString &password);
    // Why the file may not be served from: others than its owner can read
    // or change it (the hashes in it can be attacked offline), as ssh refuses
    // such a key; the reason names the chmod that mends it. Empty otherwise.
    static QString ExposureProblem(const QString &path);
    void Set(const QString &name, const QString &password);
    bool Remove(const QString &name);
    bool Has(const QString &name) const { return users_.contains(name); }
    int size() const { return static_cast<int>(users_.size()); }
    // True only for a known name with its password; the work done is the
    // same for an unknown name, so that timing does not tell names apart.
    bool Check(const QString &name, const QString &password) const;

private:
    struct Entry {
        int rounds = kRounds;
        QByteArray salt;
        QByteArray hash;
    };
    static QByteArray derive(const QString &password, const QByteArray &salt, int rounds);

    QMap<QString, Entry> users_;
};

}  // namespace velt
