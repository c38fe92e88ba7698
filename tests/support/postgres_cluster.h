#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace velt::test {

// A throwaway PostgreSQL cluster in a temporary folder, listening only on a
// Unix socket there, with one superuser who logs in by password. Run as
// root, the server's programs run as the postgres user, as the server
// refuses root. Stopped and removed when the fixture goes.
class PostgresCluster {
public:
    // durable: the server syncs its commits to disk as a real one does
    // (benchmarks); otherwise it skips that, as the tests need no disk.
    explicit PostgresCluster(bool durable = false);
    // A durable cluster in a folder that outlives the program (a
    // benchmark's archive of a hundred million rows, built once): Create
    // starts the one there when there is one. Stopped, not removed.
    explicit PostgresCluster(const QString &keptFolder);
    // The kept folder held a cluster before Create.
    bool Existed() const;
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    // initdb and the first start; false with the reason in error().
    bool Create();
    // A streaming standby of primary instead (pg_basebackup -R): a hot
    // standby, read only, following the primary's every commit.
    bool CreateStandbyOf(const PostgresCluster &primary);
    bool Start();
    // The way a server goes down for maintenance: sessions are ended.
    bool Stop();

    // A new database; the superuser owns it.
    bool CreateDatabase(const QString &name);

    QString socketFolder() const;
    static QString user() { return QStringLiteral("velt_admin"); }
    static QString password() { return QStringLiteral("Kz7-wq2"); }
    // postgresql://USER:PASSWORD@/DB?host=SOCKETFOLDER
    QString url(const QString &database, const QString &password = PostgresCluster::password()) const;

    const QString &error() const { return error_; }

    // Whether this machine has the server's programs at all.
    static QString ProgramFolder();

private:
    bool runServerProgram(const QString &program, const QStringList &arguments, int timeoutMs);

    QString path() const;
    QString filePath(const QString &name) const;

    QTemporaryDir folder_;
    QString kept_;
    QString error_;
    bool running_ = false;
    bool durable_ = false;
};

}  // namespace velt::test
