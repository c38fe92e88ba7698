/*
 * Runs a PostgreSQL server for a test by starting its programs (initdb, pg_basebackup, pg_ctl) as
 * child processes, through runuser as the postgres account when the tests run as root. Every
 * program works on the data folder under path(), which is the kept folder when one was given and
 * the temporary one otherwise. Create writes the password file, hands the folder over, runs initdb
 * and then Start, while CreateStandbyOf copies a running primary instead and also ends with Start.
 * A failing step leaves its reason in error_. running_ is set by Start and cleared only by a
 * successful Stop, and the destructor relies on it.
 */
#include "tests/support/postgres_cluster.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QVersionNumber>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velt::test {

namespace {

bool asRoot() { return ::geteuid() == 0; }

// The folder and everything the server writes belong to postgres when the
// tests run as root.
bool handToServerUser(const QString &path)
{
    // Without root the files already belong to the user the server runs as, so there is nothing to
    // change.
    if (!asRoot())
        return true;
    const passwd *account = ::getpwnam("postgres");
    // False when there is no postgres account or chown fails. Only the named path changes owner,
    // not what is inside it.
    return account && ::chown(QFile::encodeName(path).constData(), account->pw_uid, account->pw_gid) == 0;
}

}  // namespace

// QTemporaryDir replaces the XXXXXX with random characters and removes the folder with everything
// in it when the fixture goes.
PostgresCluster::PostgresCluster(bool durable)
    : folder_(QDir::tempPath() + QStringLiteral("/velt-pg-XXXXXX")), durable_(durable)
{
}

// A non-empty kept_ makes path() choose this folder, and such a cluster is always durable.
PostgresCluster::PostgresCluster(const QString &keptFolder) : kept_(keptFolder), durable_(true) {}

QString PostgresCluster::path() const { return kept_.isEmpty() ? folder_.path() : kept_; }

QString PostgresCluster::filePath(const QString &name) const { return path() + QLatin1Char('/') + name; }

// initdb writes PG_VERSION into each data folder it makes, so the file marks an existing cluster.
bool PostgresCluster::Existed() const { return QFile::exists(filePath(QStringLiteral("data/PG_VERSION"))); }

PostgresCluster::~PostgresCluster()
{
    // Stop is tried only when the last Start succeeded and no Stop has succeeded since.
    if (running_)
        Stop();
}

QString PostgresCluster::ProgramFolder()
{
    // Debian keeps each major version's server programs off the PATH.
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    // newest starts as a null version, so any name that parses beats it. A name that does not
    // parse stays null and never wins. With folders 15 and 16 both holding initdb, the loop
    // returns .../16/bin, and it returns an empty string when none qualifies.
    QVersionNumber newest;
    QString found;
    for (const QString &name : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = versions.filePath(name + QStringLiteral("/bin"));
        const QVersionNumber version = QVersionNumber::fromString(name);
        if (QFile::exists(bin + QStringLiteral("/initdb")) && version > newest) {
            newest = version;
            found = bin;
        }
    }
    return found;
}

QString PostgresCluster::socketFolder() const { return path(); }

QString PostgresCluster::url(const QString &database, const QString &password) const
{
    // The password is percent-encoded because it sits in the user part of the URL. The host part
    // is left empty, and the host query parameter points libpq at the socket folder instead.
    return QStringLiteral("postgresql://%1:%2@/%3?host=%4")
        .arg(user(), QString::fromLatin1(QUrl::toPercentEncoding(password)), database, socketFolder());
}

bool PostgresCluster::runServerProgram(const QString &program, const QStringList &arguments, int timeoutMs)
{
    const QString programPath = ProgramFolder() + QLatin1Char('/') + program;
    QProcess process;
    // Merged channels make readAll below return the program's error output as well as its normal
    // output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(path());
    // As root, runuser -u postgres -- program arguments runs the program under the server's
    // account.
    if (asRoot())
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                             QStringLiteral("--"), programPath} + arguments);
    else
        process.start(programPath, arguments);
    // After a timeout the process is killed and briefly waited on, so that it is reaped before the
    // QProcess goes out of scope.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        error_ = QStringLiteral("%1 did not finish within %2 ms").arg(program).arg(timeoutMs);
        return false;
    }
    // A crash and a nonzero exit code both fail, and the program's output becomes the reason.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

bool PostgresCluster::Create()
{
    if (!kept_.isEmpty()) {
        // One a killed benchmark left running is stopped first.
        if (Existed())
            return Start() || (Stop() && Start());
        // Mode 0755 is set explicitly, so the folder's permissions do not depend on the umask.
        if (!QDir().mkpath(kept_) || ::chmod(QFile::encodeName(kept_).constData(), 0755) != 0) {
            error_ = QStringLiteral("cannot make %1").arg(kept_);
            return false;
        }
    } else if (!folder_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    // This check comes before anything is written into the folder.
    if (ProgramFolder().isEmpty()) {
        error_ = QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql (package postgresql)");
        return false;
    }
    const QString passwordFile = filePath(QStringLiteral("password"));
    QFile file(passwordFile);
    // initdb's --pwfile reads the password from the file's first line.
    if (!file.open(QIODevice::WriteOnly) || file.write(password().toUtf8() + '\n') < 0) {
        error_ = QStringLiteral("cannot write %1").arg(passwordFile);
        return false;
    }
    file.close();
    // initdb runs as postgres, so it must be able to read the password file and create the data
    // folder inside path().
    if (!handToServerUser(path()) || !handToServerUser(passwordFile)) {
        error_ = QStringLiteral("cannot hand %1 to the postgres user").arg(path());
        return false;
    }
    // The superuser is user(), logins use scram-sha-256, and the run is bounded at two minutes.
    if (!runServerProgram(QStringLiteral("initdb"),
                          {QStringLiteral("-D"), filePath(QStringLiteral("data")), QStringLiteral("-U"), user(),
                           QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("--auth=scram-sha-256"),
                           QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                           QStringLiteral("--no-sync")},
                          120000))
        return false;
    return Start();
}

bool PostgresCluster::CreateStandbyOf(const PostgresCluster &primary)
{
    // The standby's folder has to exist and belong to postgres before pg_basebackup writes into
    // it.
    if ((kept_.isEmpty() && !folder_.isValid()) || !handToServerUser(path())) {
        error_ = QStringLiteral("no temporary folder for the standby");
        return false;
    }
    // The connection the standby follows the primary on is written into
    // its settings as given here, password and all. The primary's
    // checkpoint is taken at once rather than spread over minutes.
    const QString primaryConnection = QStringLiteral("host=%1 user=%2 password=%3")
                                          .arg(primary.socketFolder(), user(), password());
    // -R writes the settings that make the copy start as a standby following the primary. -X
    // stream fetches the WAL alongside the copy.
    if (!runServerProgram(QStringLiteral("pg_basebackup"),
                          {QStringLiteral("-D"), filePath(QStringLiteral("data")), QStringLiteral("-d"),
                           primaryConnection, QStringLiteral("-R"), QStringLiteral("-X"), QStringLiteral("stream"),
                           QStringLiteral("--checkpoint=fast"),
                           QStringLiteral("--no-sync")},
                          120000))
        return false;
    return Start();
}

bool PostgresCluster::Start()
{
    // Only the socket in the test's folder.
    QString options = QStringLiteral("-c listen_addresses='' -k %1").arg(path());
    if (!durable_)
        options += QStringLiteral(" -c fsync=off");
    // -w makes pg_ctl wait up to its own 60 s for the server to accept connections. The 90 s bound
    // covers pg_ctl itself.
    running_ = runServerProgram(QStringLiteral("pg_ctl"),
                                {QStringLiteral("-D"), filePath(QStringLiteral("data")), QStringLiteral("-l"),
                                 filePath(QStringLiteral("server.log")), QStringLiteral("-o"), options,
                                 QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")},
                                90000);
    // A failed Start clears running_ even if a server was running before.
    return running_;
}

bool PostgresCluster::Stop()
{
    // Fast mode ends open sessions instead of waiting for them to finish.
    const bool stopped = runServerProgram(QStringLiteral("pg_ctl"),
                                          {QStringLiteral("-D"), filePath(QStringLiteral("data")),
                                           QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                                           QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("stop")},
                                          90000);
    // After a failed Stop, running_ stays set, so the destructor tries to stop the server again.
    if (stopped)
        running_ = false;
    return stopped;
}

bool PostgresCluster::CreateDatabase(const QString &name)
{
    // A unique connection name keeps fixtures from colliding in Qt's process-wide registry of
    // connections.
    const QString connection = QStringLiteral("velt-test-admin-") + QUuid::createUuid().toString(QUuid::Id128);
    bool created = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        // A host name that is a folder path makes the driver connect through the Unix socket in
        // that folder.
        db.setHostName(path());
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(user());
        db.setPassword(password());
        if (!db.open()) {
            error_ = db.lastError().text();
        } else {
            QSqlQuery query(db);
            // Double quotes make the server keep the name's case exactly as given.
            created = query.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
            if (!created)
                error_ = query.lastError().text();
        }
        db.close();
    }
    // Removal comes after the block, once no QSqlDatabase handle to the connection is left alive.
    QSqlDatabase::removeDatabase(connection);
    return created;
}

}  // namespace velt::test
