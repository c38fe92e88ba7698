#include "archive/archive_file.h"

#include "archive/archive_connection.h"
#include "archive/archive_location.h"
#include "archive/archive_schema.h"
#include "archive/sql_dialect.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QVariant>

namespace velt {

namespace {

constexpr int kBusyTimeoutMs = kArchiveLockWaitMs;

// The mark in every archive's header (PRAGMA application_id): "VELT".
constexpr int kApplicationId = 0x56454C54;

enum class FileOwner { Ours, Empty, Foreign };

// Whose SQLite file an open database is, read without writing a byte: ours
// when marked, or unmarked with our tables at a known schema version (files
// of earlier versions); empty when it holds no table yet.
FileOwner ownerOf(QSqlDatabase &db, QSqlError *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA application_id")) || !query.next()) {
        *error = query.lastError();
        return FileOwner::Foreign;
    }
    const int mark = query.value(0).toInt();
    if (mark == kApplicationId)
        return FileOwner::Ours;
    if (mark != 0)
        return FileOwner::Foreign;
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next()) {
        *error = query.lastError();
        return FileOwner::Foreign;
    }
    if (query.value(0).toInt() == 0)
        return FileOwner::Empty;
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        *error = query.lastError();
        return FileOwner::Foreign;
    }
    const int version = query.value(0).toInt();
    const QStringList tables = db.tables();
    // A version past this program's is taken as a newer program's archive:
    // the schema check then refuses it as such, and leaves it alone.
    if (version > kArchiveSchemaVersion)
        return FileOwner::Ours;
    return version >= 1 && tables.contains(QStringLiteral("runs")) && tables.contains(QStringLiteral("rows"))
               ? FileOwner::Ours
               : FileOwner::Foreign;
}

bool looksDamaged(const QSqlError &error);

// Whether a file's check finds it sound.
bool passesQuickCheck(QSqlDatabase &db, QString *problem)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()) {
        *problem = query.lastError().text();
        return false;
    }
    const QString verdict = query.value(0).toString();
    if (verdict == QLatin1String("ok"))
        return true;
    *problem = verdict;
    return false;
}


// Whose file path is, on a connection of its own that only reads: closing
// it neither folds a log into the file nor removes it. A log left beside
// the file means the last program to write it did not close it, and the
// file is checked before it is used. False with the cause when the file is
// damaged or no database at all.
bool inspect(const QString &path, FileOwner *owner, QString *problem)
{
    const bool leftoverLog = QFileInfo(path + QStringLiteral("-wal")).size() > 0;
    const QString name = NewConnectionName();
    bool sound = true;
    {
        QSqlDatabase look = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        look.setDatabaseName(path);
        look.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        QSqlError error;
        if (!look.open()) {
            // Not openable even to read: the read-write open says why.
            *owner = FileOwner::Ours;
        } else {
            *owner = ownerOf(look, &error);
            if (error.isValid()) {
                *owner = FileOwner::Ours;
                sound = !looksDamaged(error);
                *problem = error.text();
            } else if (leftoverLog && *owner != FileOwner::Foreign && !passesQuickCheck(look, problem)) {
                sound = false;
                *problem = QStringLiteral("проверка файла: %1").arg(*problem);
            }
        }
        look.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (sound)
        problem->clear();
    return sound;
}

QString foreignFileText(const QString &path)
{
    return QStringLiteral("файл %1 не является архивом ВЕЛТ Монитор (в нём данные другой программы); он оставлен как есть")
        .arg(path);
}

bool looksDamaged(const QSqlError &error)
{
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    return text.contains(QLatin1String("not a database")) || text.contains(QLatin1String("malformed"))
           || text.contains(QLatin1String("file is encrypted"));
}

}  // namespace

QString OpenArchiveFile(const QString &path, QString *error, QString *notice)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return QString();
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("не удаётся создать папку %1").arg(QFileInfo(path).absolutePath()));

    for (int attempt = 0; attempt < 2; ++attempt) {
        // Looked at first on a connection that only reads, which leaves the
        // file and any log beside it exactly as they are: another program's
        // database stays untouched, and a damaged file goes aside whole.
        QString reason;
        bool damaged = false;
        FileOwner owner = FileOwner::Empty;
        if (QFileInfo(path).size() > 0 && !inspect(path, &owner, &reason))
            damaged = true;
        if (!damaged && owner == FileOwner::Foreign)
            return fail(foreignFileText(path));
        const QString connection = NewConnectionName();
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        database.setDatabaseName(path);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!damaged && !database.open()) {
            reason = database.lastError().text();
            database = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            return fail(reason);
        }
        QSqlQuery pragma(database);
        // Two programs opening a new archive at once: switching it to the
        // write-ahead log and creating the schema take the whole file for a
        // moment, and SQLite says "locked" at once instead of waiting.
        QElapsedTimer waited;
        waited.start();
        while (reason.isEmpty()) {
            for (const char *statement :
                 {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
                if (!pragma.exec(QString::fromLatin1(statement))) {
                    damaged = looksDamaged(pragma.lastError());
                    reason = pragma.lastError().text();
                    break;
                }
            }
            if (reason.isEmpty() && !PrepareArchiveSchema(database, &reason))
                damaged = reason.contains(QLatin1String("not a database")) || reason.contains(QLatin1String("malformed"));
            if (reason.isEmpty() && owner != FileOwner::Ours
                && !pragma.exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId)))
                reason = pragma.lastError().text();
            if (reason.isEmpty())
                return connection;
            if ((!reason.contains(QLatin1String("locked")) && !reason.contains(QLatin1String("busy")))
                || waited.elapsed() >= kBusyTimeoutMs)
                break;
            reason.clear();
            QThread::msleep(20);
        }

        pragma = QSqlQuery();
        database.close();
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        if (!damaged || attempt > 0)
            return fail(reason);
        // Not an archive: keep the file for whoever wants to look at it, and
        // start afresh.
        const QString aside = DamagedArchivePath(path);
        if (!QFile::rename(path, aside))
            return fail(QStringLiteral("файл %1 не является архивом и не может быть переименован").arg(path));
        // Its log goes with it: it belongs to that file, and may be what
        // recovers it.
        QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        if (notice)
            *notice = QStringLiteral("Файл %1 не является архивом; он переименован в %2, начат новый архив")
                          .arg(path, aside);
    }
    return fail(QStringLiteral("архив не открывается"));
}

namespace {

// Whether a program may have the file open: SQLite keeps the shared memory
// (FILE-shm) beside the file while any connection has it, and the log
// (FILE-wal) holds what is not yet folded into it. Without either, the file
// alone is the archive.
bool mayBeInUse(const QString &path)
{
    return QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo::exists(path + QStringLiteral("-shm"));
}

QString immutableUri(const QString &path)
{
    QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    uri.setScheme(QStringLiteral("file"));
    uri.setQuery(QStringLiteral("immutable=1"));
    return uri.toString(QUrl::FullyEncoded);
}

enum class Reading { Direct, ThroughCopy };

}  // namespace

QString OpenArchiveFileForReading(const QString &path, std::unique_ptr<QTemporaryDir> *copy, QString *error)
{
    const QString connection = NewConnectionName();
    const auto fail = [error, &connection](const QString &reason) {
        if (error)
            *error = reason;
        QSqlDatabase::removeDatabase(connection);
        return QString();
    };
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("файл не найден"));
    // Read without a byte created beside the file when no program has it
    // open: straight from the file, as one that cannot change (SQLite's
    // immutable, which takes no lock and makes no shared memory); this
    // also reads archives on read-only media and in folders the user
    // cannot write. A file with a log or shared memory beside it is read
    // through that shared memory, as the program recording into it writes
    // it; where that cannot be opened (a read-only folder keeping a log a
    // crash left), through a copy of the file and its log.
    const bool inUse = mayBeInUse(path);
    Reading reading = Reading::Direct;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        database.setDatabaseName(inUse ? path : immutableUri(path));
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;%1QSQLITE_BUSY_TIMEOUT=%2")
                                       .arg(inUse ? QString() : QStringLiteral("QSQLITE_OPEN_URI;"))
                                       .arg(kBusyTimeoutMs));
        if (!database.open())
            return fail(database.lastError().text());
        QSqlError ownerError;
        const FileOwner owner = ownerOf(database, &ownerError);
        if (ownerError.isValid() && inUse && !looksDamaged(ownerError)) {
            reading = Reading::ThroughCopy;
        } else {
            if (ownerError.isValid())
                return fail(looksDamaged(ownerError)
                                ? QStringLiteral("файл не является архивом (%1)").arg(ownerError.text())
                                : ownerError.text());
            if (owner != FileOwner::Ours)
                return fail(QStringLiteral("файл не является архивом ВЕЛТ Монитор"));
            QString reason;
            const int version = ReadSchemaVersion(database, &reason);
            if (version < 0)
                return fail(reason);
            if (version > kArchiveSchemaVersion)
                return fail(QStringLiteral("архив записан более новой версией программы (схема %1)").arg(version));
            if (version == kArchiveSchemaVersion)
                return connection;
        }
        database.close();
    }
    // An archive of an earlier version is read through a copy brought up to
    // date: the reader leaves the file itself exactly as it was.
    *copy = std::make_unique<QTemporaryDir>();
    const QString copied = (*copy)->filePath(QStringLiteral("archive.sqlite"));
    if (!(*copy)->isValid() || !QFile::copy(path, copied))
        return fail(QStringLiteral("не удаётся сделать копию архива для чтения"));
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        QFile::copy(path + QStringLiteral("-wal"), copied + QStringLiteral("-wal"));
    QString reason;
    {
        QSqlDatabase database = QSqlDatabase::database(connection, false);
        database.setDatabaseName(copied);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (database.open()) {
            QSqlError ownerError;
            const FileOwner owner = reading == Reading::ThroughCopy ? ownerOf(database, &ownerError) : FileOwner::Ours;
            if (ownerError.isValid())
                reason = ownerError.text();
            else if (owner != FileOwner::Ours)
                reason = QStringLiteral("файл не является архивом ВЕЛТ Монитор");
            else if (PrepareArchiveSchema(database, &reason))
                return connection;
        }
        if (reason.isEmpty())
            reason = database.lastError().text();
        database.close();
    }
    return fail(reason);
}

}  // namespace velt
