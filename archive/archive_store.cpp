#include "archive/archive_store.h"

#include "archive/postgres_copy.h"
#include "archive/sqlite_rows.h"
#include "archive/sqlite_log_space.h"

#include "archive/archive_location.h"
#include "archive/archive_schema.h"
#include "archive/server_problem.h"
#include "archive/sql_dialect.h"
#include "measure/indices.h"
#include "measure/measurement_record.h"
#include "text/russian_plural.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace velt {

namespace {

// How long a write waits for another program that is writing the same
// archive (the window and velt-cli both recording).
constexpr int kBusyTimeoutMs = ArchiveStore::kLockWaitMs;

QString newConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("velt-archive-%1").arg(counter.fetchAndAddRelaxed(1));
}

// "2026-12-13T03:15:53.658Z", written digit by digit: every row sent to the
// server carries one, and the general writer costs half a row's formatting.
QString utcText(const QDateTime &moment)
{
    const QDateTime utc = moment.toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    if (!date.isValid() || date.year() < 1 || date.year() > 9999 || !time.isValid())
        return utc.toString(Qt::ISODateWithMs);
    // Each field's digits and the mark after it.
    const struct {
        int value, digits;
        char16_t after;
    } fields[] = {{date.year(), 4, u'-'},  {date.month(), 2, u'-'},  {date.day(), 2, u'T'},   {time.hour(), 2, u':'},
                  {time.minute(), 2, u':'}, {time.second(), 2, u'.'}, {time.msec(), 3, u'Z'}};
    char16_t text[24];
    int at = 0;
    for (const auto &field : fields) {
        int value = field.value;
        for (int i = field.digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = static_cast<char16_t>(u'0' + value % 10);
        at += field.digits;
        text[at++] = field.after;
    }
    return QString(reinterpret_cast<const QChar *>(text), 24);
}

// A stamp as utcText writes it, "2026-12-13T03:15:53.658Z", read field by
// field: a run's rows are read by the ten thousand, and the general ISO
// reader costs more than the rest of a row. Any other form goes to it.
template <typename Text>
QDateTime utcFromChars(const Text &text)
{
    const auto at = [&text](int i) { return QChar(text[i]).unicode(); };
    const auto number = [&at](int from, int digits, int *value) {
        int n = 0;
        for (int i = from; i < from + digits; ++i) {
            const char16_t ch = at(i);
            if (ch < u'0' || ch > u'9')
                return false;
            n = n * 10 + (ch - u'0');
        }
        *value = n;
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    if (text.size() == 24 && at(4) == u'-' && at(7) == u'-' && at(10) == u'T' && at(13) == u':' && at(16) == u':'
        && at(19) == u'.' && at(23) == u'Z' && number(0, 4, &year) && number(5, 2, &month)
        && number(8, 2, &day) && number(11, 2, &hour) && number(14, 2, &minute) && number(17, 2, &second)
        && number(20, 3, &ms)) {
        const QDate date(year, month, day);
        const QTime time(hour, minute, second, ms);
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    return QDateTime::fromString(QString(text), Qt::ISODateWithMs);
}

QDateTime utcFromText(const QString &text) { return utcFromChars(text); }
QDateTime utcFromText(QLatin1String text) { return utcFromChars(text); }

QString localText(const QDateTime &moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QByteArray recordBytes(const LoggerRecord &record)
{
    const std::array<std::uint8_t, kLoggerRecordBytes> bytes = EncodeLoggerRecord(record);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

std::optional<LoggerRecord> recordFrom(int address, const QByteArray &bytes)
{
    if (bytes.size() != kLoggerRecordBytes)
        return std::nullopt;
    std::array<std::uint8_t, kLoggerRecordBytes> raw{};
    std::copy(bytes.cbegin(), bytes.cend(), raw.begin());
    return DecodeLoggerRecord(static_cast<std::uint16_t>(address), raw);
}

QVariant shown(float value) { return RoundToTenth(value); }

QVariant nullable(const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); }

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
    const QString name = newConnectionName();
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

QString DamagedArchiveText(int read, int expected)
{
    // "из" takes the genitive: из 1 записи, из 21 записи, из 11 записей.
    return QStringLiteral("Архив повреждён: прочитано %1 из %2 %3")
        .arg(read)
        .arg(expected)
        .arg(RussianPlural(expected, QStringLiteral("записи"), QStringLiteral("записей"), QStringLiteral("записей")));
}

namespace {

// A gap's cells: its time, no values.
QStringList gapCells(const QString &timeLabel)
{
    QStringList empty(kRecordColumns);
    empty[0] = timeLabel;
    return empty;
}

}  // namespace

QStringList ArchivedRow::cells() const { return gap ? gapCells(timeLabel) : shownRecord().cells(); }

QStringList ArchivedRow::cells(RecordMaker &maker) const
{
    return gap ? gapCells(timeLabel) : shownRecord(maker).cells();
}

MeasurementRecord ArchivedRow::shownRecord() const
{
    return record ? LoggerRow(*record) : MakeRecord(timeLabel, rh, ta, tg, TgShown::Measured);
}

MeasurementRecord ArchivedRow::shownRecord(RecordMaker &maker) const
{
    return record ? LoggerRow(*record) : maker.Make(timeLabel, rh, ta, tg, TgShown::Measured);
}

ArchiveStore::ArchiveStore(QString path, QString connection)
    : path_(std::move(path)), connection_(std::move(connection))
{
}

ArchiveStore::~ArchiveStore()
{
    // Its statements go before their connection.
    appendInsert_.reset();
    {
        QSqlDatabase database = db();
        database.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

QSqlDatabase ArchiveStore::db() const { return QSqlDatabase::database(connection_, false); }

std::unique_ptr<ArchiveStore> ArchiveStore::Open(const QString &path, QString *error, QString *notice)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return nullptr;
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
        std::unique_ptr<ArchiveStore> store(new ArchiveStore(path, newConnectionName()));
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), store->connection_);
        database.setDatabaseName(path);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!damaged && !database.open())
            return fail(database.lastError().text());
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
            if (reason.isEmpty()) {
                store->canonicaliseDestinations();
                return store;
            }
            if ((!reason.contains(QLatin1String("locked")) && !reason.contains(QLatin1String("busy")))
                || waited.elapsed() >= kBusyTimeoutMs)
                break;
            reason.clear();
            QThread::msleep(20);
        }

        pragma = QSqlQuery();
        database.close();
        database = QSqlDatabase();
        store.reset();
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

void ArchiveStore::canonicaliseDestinations()
{
    // Runs recorded before destinations had one form name their server as
    // it was written then; each is brought to the key a forwarder looks
    // for today, so that nothing they owe is left behind.
    QSqlQuery query(db());
    if (!query.exec(QStringLiteral("SELECT DISTINCT forward_to FROM runs WHERE forward_to IS NOT NULL")))
        return;
    QStringList stored;
    while (query.next())
        stored << query.value(0).toString();
    query.finish();
    for (const QString &text : stored) {
        const std::optional<ServerAddress> address = ParseServerAddress(text, nullptr);
        if (!address || address->key() == text)
            continue;
        QSqlQuery update(db());
        update.prepare(QStringLiteral("UPDATE runs SET forward_to = ? WHERE forward_to = ?"));
        update.addBindValue(address->key());
        update.addBindValue(text);
        update.exec();
    }
}

void ArchiveStore::SetLockWait(int milliseconds)
{
    if (DialectOf(db()) == SqlDialect::SQLite)
        QSqlQuery(db()).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds));
}

std::unique_ptr<ArchiveStore> ArchiveStore::OpenForReading(const QString &path, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("файл не найден"));
    std::unique_ptr<ArchiveStore> store(new ArchiveStore(path, newConnectionName()));
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), store->connection_);
        database.setDatabaseName(path);
        database.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!database.open())
            return fail(database.lastError().text());
        QSqlError ownerError;
        const FileOwner owner = ownerOf(database, &ownerError);
        if (ownerError.isValid())
            return fail(looksDamaged(ownerError) ? QStringLiteral("файл не является архивом (%1)").arg(ownerError.text())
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
            return store;
        database.close();
    }
    // An archive of an earlier version is read through a copy brought up to
    // date: the reader leaves the file itself exactly as it was.
    store->copy_ = std::make_unique<QTemporaryDir>();
    const QString copy = store->copy_->filePath(QStringLiteral("archive.sqlite"));
    if (!store->copy_->isValid() || !QFile::copy(path, copy))
        return fail(QStringLiteral("не удаётся сделать копию архива для чтения"));
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal"));
    QSqlDatabase database = QSqlDatabase::database(store->connection_, false);
    database.setDatabaseName(copy);
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    QString reason;
    if (!database.open() || !PrepareArchiveSchema(database, &reason))
        return fail(reason.isEmpty() ? database.lastError().text() : reason);
    return store;
}

bool ArchiveStore::fail(const QSqlError &error)
{
    // The server's own words, on one line, without the driver's empty
    // "()" of a missing error code.
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    text = text.simplified();
    text.remove(QLatin1String(" ()"));
    text.remove(QLatin1String("()"));
    lastError_ = text.trimmed();
    return false;
}

qint64 ArchiveStore::BeginRun(const RunStart &start)
{
    if (!logReserved_) {
        logReserved_ = true;
        ReserveLogSpace(SqliteHandleOf(db()));
    }
    const QDateTime now = QDateTime::currentDateTime();
    QSqlQuery query(db());
    query.prepare(QStringLiteral(
        "INSERT INTO runs (uuid, kind, started_utc, started_local, port, meter_type, meter_subtype, meter_model, "
        "host, station, program_version, settings, row_count, forward_to, sent_seq) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, -1) RETURNING id"));
    const QString host = QSysInfo::machineHostName();
    query.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
    query.addBindValue(start.kind);
    query.addBindValue(utcText(now));
    query.addBindValue(localText(now));
    query.addBindValue(nullable(start.port));
    query.addBindValue(start.meterType);
    query.addBindValue(start.meterSubType ? QVariant(*start.meterSubType) : QVariant());
    query.addBindValue(nullable(start.meterModel));
    query.addBindValue(host);
    query.addBindValue(start.station.isEmpty() ? host : start.station);
    query.addBindValue(QStringLiteral(VELT_VERSION));
    query.addBindValue(nullable(start.settings));
    query.addBindValue(nullable(start.forwardTo));
    // In a transaction of its own, so that the commit is seen to succeed:
    // SQLite commits a RETURNING statement only once it is done, and a
    // commit that fails there (a full disk) would leave an id of no run.
    QSqlDatabase database = db();
    if (!database.transaction()) {
        fail(database.lastError());
        return -1;
    }
    if (!query.exec() || !query.next()) {
        fail(query.lastError());
        query.finish();
        database.rollback();
        return -1;
    }
    const qint64 id = query.value(0).toLongLong();
    query.finish();
    if (!database.commit()) {
        fail(database.lastError());
        database.rollback();
        return -1;
    }
    return id;
}

namespace {

#define VELT_ROW_COLUMNS                                                                                     \
    "run_id, seq, time_label, utc, rh_word, ta_word, tg_word, address, record, gap, thc, wbgt, rh, ta, tg, tw, td, " \
    "tr, w"
const char *const kRowColumns = VELT_ROW_COLUMNS;
const char *const kInsertRow = "INSERT INTO rows (" VELT_ROW_COLUMNS
                               ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
#undef VELT_ROW_COLUMNS

}  // namespace

namespace {

// The values of a row in kInsertRow's order; the shown values by the same
// code as the tables.
QVariantList rowValues(qint64 run, const ArchivedRow &row)
{
    QVariantList values;
    values.reserve(19);
    values << run << row.seq;
    if (row.gap) {
        values << row.timeLabel << (row.utc.isValid() ? QVariant(utcText(row.utc)) : QVariant());
        values << 0 << 0 << 0;
        values << QVariant() << QVariant() << 1;  // address, record, gap
        for (int i = 0; i < 9; ++i)
            values << QVariant();
        return values;
    }
    const MeasurementRecord shownRow = row.shownRecord();
    const DerivedIndices &d = shownRow.derived;
    values << shownRow.time << (row.utc.isValid() ? QVariant(utcText(row.utc)) : QVariant());
    values << row.rh << row.ta << row.tg;
    values << (row.record ? QVariant(row.record->address) : QVariant());
    values << (row.record ? QVariant(recordBytes(*row.record)) : QVariant());
    values << 0;
    for (float value : {d.THC, d.WBGT, shownRow.RH, shownRow.ta, shownRow.tgColumn(), d.tw})
        values << shown(value);
    values << (d.td ? shown(*d.td) : QVariant());
    values << shown(d.tr) << shown(d.W);
    return values;
}

}  // namespace

bool ArchiveStore::insertRow(QSqlQuery &insert, qint64 run, const ArchivedRow &row)
{
    int at = 0;
    for (const QVariant &value : rowValues(run, row))
        insert.bindValue(at++, value);
    return insert.exec();
}

bool ArchiveStore::appendRow(qint64 run, const ArchivedRow &row)
{
    // One statement, its own transaction: the row alone is written, so a
    // commit writes one page of the log and syncs it once. The run's count
    // is read from its rows (rowCount) rather than kept up with here.
    // Prepared once for the store's life: a reading is appended every few
    // seconds for hours, and preparing is a good part of its own cost.
    if (!appendInsert_) {
        appendInsert_ = std::make_unique<QSqlQuery>(db());
        if (!appendInsert_->prepare(QString::fromLatin1(kInsertRow))) {
            fail(appendInsert_->lastError());
            appendInsert_.reset();
            return false;
        }
    }
    if (!insertRow(*appendInsert_, run, row))
        return fail(appendInsert_->lastError());
    return true;
}

bool ArchiveStore::AppendReading(qint64 run, int seq, const QString &timeLabel, const QDateTime &utc,
                                 std::uint16_t rh, std::uint16_t ta, std::uint16_t tg)
{
    ArchivedRow row;
    row.seq = seq;
    row.timeLabel = timeLabel;
    row.utc = utc;
    row.rh = rh;
    row.ta = ta;
    row.tg = tg;
    return appendRow(run, row);
}

bool ArchiveStore::AppendLoggerRecord(qint64 run, int seq, const LoggerRecord &record)
{
    ArchivedRow row;
    row.seq = seq;
    row.rh = record.RH;
    row.ta = record.ta;
    row.tg = record.tg;
    row.record = record;
    return appendRow(run, row);
}

bool ArchiveStore::AppendGap(qint64 run, int seq, const QString &timeLabel, const QDateTime &utc)
{
    ArchivedRow row;
    row.seq = seq;
    row.timeLabel = timeLabel;
    row.utc = utc;
    row.gap = true;
    return appendRow(run, row);
}

bool ArchiveStore::execute(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(db());
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec() || fail(query.lastError());
}

bool ArchiveStore::EndRun(qint64 run, const QString &ending)
{
    // The run's count is written down once it is complete: listings read
    // it from here (rowCount), as do other tools reading the file.
    const QDateTime now = QDateTime::currentDateTime();
    return execute(QStringLiteral("UPDATE runs SET ended_utc = ?, ended_local = ?, ending = ?, "
                                  "row_count = (SELECT COALESCE(max(seq), 0) FROM rows WHERE run_id = ?) WHERE id = ?"),
                   {utcText(now), localText(now), ending, run, run});
}

QString ArchiveStore::rowCount() const
{
    // A station's archive appends a row at a time, and keeping a count in
    // the run's row as well would write a second page with every reading;
    // rows are numbered from 1 without holes, so a run still recording (or
    // one its program never ended) has as many as the last number at the
    // end of its part of the key. An ended run has its count written down:
    // looking up the last row of each of a thousand runs costs a listing
    // several times what it reads otherwise. The central archive receives
    // rows in batches and keeps its count.
    if (DialectOf(db()) == SqlDialect::SQLite)
        return QStringLiteral("(CASE WHEN runs.ending IS NULL "
                              "THEN (SELECT COALESCE(max(seq), 0) FROM rows WHERE rows.run_id = runs.id) "
                              "ELSE runs.row_count END)");
    return QStringLiteral("row_count");
}

bool ArchiveStore::AppendEvent(qint64 run, const QDateTime &utc, const QString &kind, const QString &text)
{
    return execute(QStringLiteral("INSERT INTO events (run_id, utc, kind, text) VALUES (?, ?, ?, ?)"),
                   {run, utcText(utc), kind, text});
}

QList<RunEvent> ArchiveStore::Events(qint64 run)
{
    QList<RunEvent> events;
    lastError_.clear();
    QSqlQuery query(db());
    query.prepare(QStringLiteral("SELECT utc, kind, text FROM events WHERE run_id = ? ORDER BY utc"));
    query.addBindValue(run);
    if (!query.exec()) {
        fail(query.lastError());
        return events;
    }
    while (query.next())
        events.append({utcFromText(query.value(0).toString()), query.value(1).toString(), query.value(2).toString()});
    return events;
}

bool ArchiveStore::DeleteRun(qint64 run)
{
    QSqlQuery query(db());
    query.prepare(QStringLiteral("DELETE FROM runs WHERE id = ?"));
    query.addBindValue(run);
    if (!query.exec()) {
        fail(query.lastError());
        return false;
    }
    return query.numRowsAffected() > 0;
}

QList<RunSummary> ArchiveStore::summaries(const QString &where, const QVariantList &values)
{
    QList<RunSummary> runs;
    lastError_.clear();
    QSqlQuery query(db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, uuid, kind, started_utc, started_local, ended_local, ending, port, "
                                 "meter_type, meter_subtype, meter_model, host, program_version, settings, %2, "
                                 "station, ended_utc FROM runs %1 ORDER BY started_utc DESC, id DESC")
                      .arg(where, rowCount()));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        fail(query.lastError());
        return runs;
    }
    while (query.next()) {
        RunSummary r;
        r.id = query.value(0).toLongLong();
        r.uuid = query.value(1).toString();
        r.kind = query.value(2).toString();
        r.startedUtc = QDateTime::fromString(query.value(3).toString(), Qt::ISODateWithMs);
        r.startedLocal = query.value(4).toString();
        r.endedLocal = query.value(5).toString();
        r.ending = query.value(6).toString();
        r.port = query.value(7).toString();
        r.meterType = query.value(8).toInt();
        if (!query.value(9).isNull())
            r.meterSubType = query.value(9).toInt();
        r.meterModel = query.value(10).toString();
        r.host = query.value(11).toString();
        r.programVersion = query.value(12).toString();
        r.settings = query.value(13).toString();
        r.rows = query.value(14).toInt();
        r.station = query.value(15).toString();
        if (!query.value(16).isNull())
            r.endedUtc = QDateTime::fromString(query.value(16).toString(), Qt::ISODateWithMs);
        runs << r;
    }
    if (query.lastError().isValid())
        fail(query.lastError());
    return runs;
}

QList<RunSummary> ArchiveStore::ListRuns(const QString &kind, const QString &station)
{
    QStringList conditions;
    QVariantList values;
    if (!kind.isEmpty()) {
        conditions << QStringLiteral("kind = ?");
        values << kind;
    }
    if (!station.isEmpty()) {
        conditions << QStringLiteral("station = ?");
        values << station;
    }
    return summaries(conditions.isEmpty() ? QString() : QStringLiteral("WHERE ") + conditions.join(QLatin1String(" AND ")),
                     values);
}

std::optional<RunSummary> ArchiveStore::FindRun(qint64 run)
{
    const QList<RunSummary> found = summaries(QStringLiteral("WHERE id = ?"), {run});
    return found.isEmpty() ? std::nullopt : std::optional<RunSummary>(found.first());
}

std::optional<RunSummary> ArchiveStore::LastRun()
{
    const QList<RunSummary> found =
        summaries(QStringLiteral("WHERE id = (SELECT id FROM runs ORDER BY started_utc DESC, id DESC LIMIT 1)"), {});
    return found.isEmpty() ? std::nullopt : std::optional<RunSummary>(found.first());
}

QList<ArchivedRow> ArchiveStore::Rows(qint64 run) { return RowsAfter(run, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()); }

bool ArchiveStore::ReadWholeRun(const RunSummary &run, QList<ArchivedRow> *rows, QString *problem)
{
    // Room for the rows the run says it has: none of them is moved again.
    rows->clear();
    rows->reserve(run.rows);
    readRowsAfter(run.id, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), *rows);
    if (lastError_.isEmpty() && rows->size() >= run.rows)
        return true;
    if (problem)
        *problem = DamagedArchiveText(static_cast<int>(rows->size()), run.rows);
    return false;
}

namespace {

// The columns of kRowColumns from first on.
ArchivedRow rowOfQuery(const QSqlQuery &query, int first)
{
    ArchivedRow row;
    row.seq = query.value(first).toInt();
    row.timeLabel = query.value(first + 1).toString();
    if (!query.value(first + 2).isNull())
        row.utc = utcFromText(query.value(first + 2).toString());
    row.rh = static_cast<std::uint16_t>(query.value(first + 3).toUInt());
    row.ta = static_cast<std::uint16_t>(query.value(first + 4).toUInt());
    row.tg = static_cast<std::uint16_t>(query.value(first + 5).toUInt());
    if (!query.value(first + 6).isNull())
        row.record = recordFrom(query.value(first + 6).toInt(), query.value(first + 7).toByteArray());
    row.gap = query.value(first + 8).toInt() != 0;
    return row;
}

}  // namespace

QList<StationSnapshot> ArchiveStore::Stations()
{
    QList<StationSnapshot> stations;
    // Each station's newest run, by the index on (station, id).
    const QList<RunSummary> newest = summaries(QStringLiteral("WHERE id IN (SELECT max(id) FROM runs GROUP BY station)"), {});
    if (!lastError_.isEmpty())
        return stations;
    QHash<qint64, qsizetype> byRun;
    for (const RunSummary &run : newest) {
        byRun.insert(run.id, stations.size());
        stations << StationSnapshot{run, std::nullopt, std::nullopt, {}};
    }
    // Their last rows, each found at the end of its run's key.
    QSqlQuery query(db());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT w.run_id, w.seq, w.time_label, w.utc, w.rh_word, w.ta_word, w.tg_word, w.address, w.record, w.gap "
            "FROM rows w JOIN (SELECT r.id AS run_id, (SELECT max(seq) FROM rows WHERE run_id = r.id) AS seq "
            "FROM runs r WHERE r.id IN (SELECT max(id) FROM runs GROUP BY station)) last "
            "ON w.run_id = last.run_id AND w.seq = last.seq"))) {
        fail(query.lastError());
        return {};
    }
    while (query.next())
        if (const auto at = byRun.constFind(query.value(0).toLongLong()); at != byRun.constEnd())
            stations[*at].lastRow = rowOfQuery(query, 1);
    if (!query.exec(QStringLiteral("SELECT name, reported_utc, backlog FROM stations"))) {
        fail(query.lastError());
        return {};
    }
    QHash<QString, std::pair<QDateTime, qint64>> reports;
    while (query.next())
        reports.insert(query.value(0).toString(), {utcFromText(query.value(1).toString()), query.value(2).toLongLong()});
    for (StationSnapshot &station : stations)
        if (const auto report = reports.constFind(station.run.station); report != reports.constEnd()) {
            station.reportedUtc = report->first;
            station.backlog = report->second;
        }
    std::sort(stations.begin(), stations.end(),
              [](const StationSnapshot &a, const StationSnapshot &b) { return a.run.station < b.run.station; });
    return stations;
}

bool ArchiveStore::ReportStation(const QString &station, qint64 backlog, const QDateTime &utc)
{
    lastError_.clear();
    return execute(QStringLiteral("INSERT INTO stations (name, reported_utc, backlog) VALUES (?, ?, ?) "
                                  "ON CONFLICT (name) DO UPDATE SET reported_utc = excluded.reported_utc, "
                                  "backlog = excluded.backlog"),
                   {station, utcText(utc), backlog});
}

QList<ArchivedRow> ArchiveStore::RowsAfter(qint64 run, int after, int limit)
{
    QList<ArchivedRow> rows;
    rows.reserve(std::min(limit, 10000));
    readRowsAfter(run, after, limit, rows);
    return rows;
}

void ArchiveStore::readRowsAfter(qint64 run, int after, int limit, QList<ArchivedRow> &rows)
{
    lastError_.clear();
    static constexpr char kSelectRows[] = "SELECT seq, time_label, utc, rh_word, ta_word, tg_word, address, record, gap "
                                          "FROM rows WHERE run_id = ? AND seq > ? ORDER BY seq LIMIT ?";
    if (sqlite3 *connection = SqliteHandleOf(db())) {
        QString reason;
        const bool read = StepRows(
            connection, kSelectRows, {run, after, limit},
            [&rows](const SqliteRow &cells) {
                ArchivedRow &row = rows.emplaceBack();
                row.seq = static_cast<int>(cells.integer(0));
                row.timeLabel = cells.text(1);
                if (!cells.isNull(2))
                    row.utc = utcFromText(cells.latin1View(2));
                row.rh = static_cast<std::uint16_t>(cells.integer(3));
                row.ta = static_cast<std::uint16_t>(cells.integer(4));
                row.tg = static_cast<std::uint16_t>(cells.integer(5));
                if (!cells.isNull(6))
                    row.record = recordFrom(static_cast<int>(cells.integer(6)), cells.bytes(7));
                row.gap = cells.integer(8) != 0;
            },
            &reason);
        // A damaged page ends the stepping with an error, not with the end
        // of the rows: the caller must not take what came as the whole run.
        if (!read)
            fail(QSqlError(reason, {}, QSqlError::StatementError));
        return;
    }
    QSqlQuery query(db());
    query.setForwardOnly(true);
    query.prepare(QString::fromLatin1(kSelectRows));
    query.addBindValue(run);
    query.addBindValue(after);
    query.addBindValue(limit);
    if (!query.exec()) {
        fail(query.lastError());
        return;
    }
    while (query.next())
        rows << rowOfQuery(query, 0);
    // A damaged page ends the stepping with an error, not with the end of
    // the rows: the caller must not take what came as the whole run.
    if (query.lastError().isValid())
        fail(query.lastError());
}

namespace {

// The server's version as PostgreSQL numbers it (150018 for 15.18), or 0.
int serverVersion(QSqlDatabase &database)
{
    QSqlQuery query(database);
    return query.exec(QStringLiteral("SHOW server_version_num")) && query.next() ? query.value(0).toInt() : 0;
}

// INSERT … ON CONFLICT, which a batch sent twice relies on, came with 9.5.
constexpr int kOldestServer = 90500;

}  // namespace

std::unique_ptr<ArchiveStore> ArchiveStore::connectServer(const ServerAddress &address, QString *error)
{
    std::unique_ptr<ArchiveStore> store(new ArchiveStore(address.display(), newConnectionName()));
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), store->connection_);
    if (!database.isValid()) {
        if (error)
            *error = QStringLiteral("нет драйвера PostgreSQL для Qt (пакет libqt6sql6-psql)");
        return nullptr;
    }
    ApplyServerAddress(database, address);
    if (!database.open()) {
        store->fail(database.lastError());
        if (error)
            *error = ExplainServerError(store->lastError_);
        return nullptr;
    }
    if (const int version = serverVersion(database); version > 0 && version < kOldestServer) {
        if (error)
            *error = QStringLiteral("сервер PostgreSQL версии %1.%2 слишком стар: архиву нужна 9.5 или новее")
                         .arg(version / 10000)
                         .arg(version / 100 % 100);
        return nullptr;
    }
    return store;
}

std::unique_ptr<ArchiveStore> ArchiveStore::OpenServer(const ServerAddress &address, QString *error, bool *created)
{
    std::unique_ptr<ArchiveStore> store = connectServer(address, error);
    if (!store)
        return nullptr;
    QSqlDatabase database = store->db();
    QString reason;
    int versionBefore = -1;
    if ((versionBefore = ReadSchemaVersion(database, &reason)) < 0 || !PrepareArchiveSchema(database, &reason)) {
        if (error)
            *error = ExplainServerError(reason.simplified());
        return nullptr;
    }
    if (created)
        *created = versionBefore == 0;
    return store;
}

std::unique_ptr<ArchiveStore> ArchiveStore::OpenServerForReading(const ServerAddress &address, QString *error)
{
    std::unique_ptr<ArchiveStore> store = connectServer(address, error);
    if (!store)
        return nullptr;
    QSqlDatabase database = store->db();
    QString reason;
    const int version = ReadSchemaVersion(database, &reason);
    if (version < 0) {
        if (error)
            *error = ExplainServerError(reason.simplified());
        return nullptr;
    }
    if (version != kArchiveSchemaVersion) {
        if (error)
            *error = version == 0 ? QStringLiteral("в базе нет архива: ни одна станция ещё не отправляла в неё записи")
                     : version > kArchiveSchemaVersion
                         ? QStringLiteral("архив записан более новой версией программы (схема %1)").arg(version)
                         : QStringLiteral("архив старой версии (схема %1 из %2): его обновит первая станция "
                                          "этой версии, которая к нему подключится")
                               .arg(version)
                               .arg(kArchiveSchemaVersion);
        return nullptr;
    }
    // Whatever the role may do, this connection only reads.
    QSqlQuery readOnly(database);
    if (!readOnly.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"))) {
        store->fail(readOnly.lastError());
        if (error)
            *error = store->lastError_;
        return nullptr;
    }
    return store;
}

QList<RunToForward> ArchiveStore::forwardMarks(const QString &condition, const QString &destination)
{
    QList<RunToForward> found;
    QSqlQuery query(db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, sent_seq, sent_ending FROM runs WHERE forward_to = ? AND (%1) ORDER BY id")
                      .arg(condition));
    query.addBindValue(destination);
    if (!query.exec()) {
        fail(query.lastError());
        return found;
    }
    QList<std::pair<qint64, std::pair<int, QString>>> marks;
    while (query.next())
        marks.append({query.value(0).toLongLong(), {query.value(1).toInt(), query.value(2).toString()}});
    query.finish();
    for (const auto &[id, mark] : marks) {
        if (const std::optional<RunSummary> run = FindRun(id))
            found.append({*run, mark.first, mark.second});
    }
    return found;
}

QList<RunToForward> ArchiveStore::RunsToForward(const QString &destination)
{
    return forwardMarks(QStringLiteral("sent_seq < 0 OR sent_seq < %1 OR sent_ending IS DISTINCT FROM ending").arg(rowCount()),
                        destination);
}

qint64 ArchiveStore::Backlog(const QString &destination)
{
    // Rows are numbered from 1 without holes, so a run owes the rows past
    // its mark.
    QSqlQuery query(db());
    query.prepare(QStringLiteral("SELECT COALESCE(SUM(%1 - CASE WHEN sent_seq > 0 THEN sent_seq ELSE 0 END), 0) FROM runs "
                                 "WHERE forward_to = ? AND sent_seq < %1")
                      .arg(rowCount()));
    query.addBindValue(destination);
    if (!query.exec() || !query.next()) {
        fail(query.lastError());
        return -1;
    }
    return query.value(0).toLongLong();
}

bool ArchiveStore::MarkSent(qint64 run, int seq, const QString &ending)
{
    const QString mark = QStringLiteral("UPDATE runs SET sent_seq = ?, sent_ending = ? WHERE id = ?");
    if (DialectOf(db()) != SqlDialect::SQLite)
        return execute(mark, {seq, nullable(ending), run});
    // A mark lost to a power cut only sends its rows again, and the server
    // keeps one of each: so it is committed without waiting for the disk,
    // which spares a station one sync of the two each forwarded reading
    // cost. The next synced commit on the file takes it along. Everything
    // else on this connection, forgetting marks above all, stays synced.
    QSqlQuery safety(db());
    if (!safety.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
        return fail(safety.lastError());
    const bool marked = execute(mark, {seq, nullable(ending), run});
    if (!safety.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        return fail(safety.lastError());
    return marked;
}

QList<RunToForward> ArchiveStore::RunsSentTo(const QString &destination)
{
    return forwardMarks(QStringLiteral("sent_seq >= 0"), destination);
}

bool ArchiveStore::ForgetSent(qint64 run)
{
    return execute(QStringLiteral("UPDATE runs SET sent_seq = -1, sent_ending = NULL WHERE id = ?"), {run});
}

bool ArchiveStore::ForgetAllSent(const QString &destination)
{
    return execute(QStringLiteral("UPDATE runs SET sent_seq = -1, sent_ending = NULL WHERE forward_to = ?"),
                   {destination});
}

bool ArchiveStore::RowExtent(const QString &uuid, int *count, int *lastSeq)
{
    QSqlQuery query(db());
    query.prepare(QStringLiteral("SELECT count(rows.seq), COALESCE(max(rows.seq), 0) FROM runs "
                                 "LEFT JOIN rows ON rows.run_id = runs.id WHERE runs.uuid = ? GROUP BY runs.id"));
    query.addBindValue(uuid);
    lastError_.clear();
    if (!query.exec()) {
        fail(query.lastError());
        return false;
    }
    if (!query.next())
        return false;
    *count = query.value(0).toInt();
    *lastSeq = query.value(1).toInt();
    return true;
}

bool ArchiveStore::Receive(const RunSummary &run, const QList<ArchivedRow> &rows)
{
    if (receive(run, rows, false))
        return true;
    // A batch that failed on its quick way goes once more through the
    // table that leaves out what the server holds; a server that is away
    // fails there too, with its own words.
    return db().driverName() == QLatin1String("QPSQL") && !rows.isEmpty() && receive(run, rows, true);
}

bool ArchiveStore::receive(const RunSummary &run, const QList<ArchivedRow> &rows, bool staged)
{
    QSqlDatabase database = db();
    if (!database.transaction())
        return fail(database.lastError());
    const auto rollback = [this, &database](const QSqlError &error) {
        fail(error);
        incomingTableMade_ = false;  // made again, should the failure have taken it
        received_.clear();
        database.rollback();
        return false;
    };
    ReceivedRun known = received_.value(run.uuid);
    if (known.id < 0) {
        // Found by its UUID first: an insert that finds it there would still
        // use up a number of the server's sequence on every batch.
        QSqlQuery find(database);
        find.prepare(QStringLiteral("SELECT id FROM runs WHERE uuid = ?"));
        find.addBindValue(run.uuid);
        if (!find.exec())
            return rollback(find.lastError());
        known.id = find.next() ? find.value(0).toLongLong() : -1;
        find.finish();
        staged = staged || known.id >= 0;  // what the server holds of it is not known here
    }
    if (known.id < 0) {
        QSqlQuery adopt(database);
        adopt.prepare(QStringLiteral(
            "INSERT INTO runs (uuid, kind, started_utc, started_local, port, meter_type, meter_subtype, meter_model, "
            "host, station, program_version, settings, row_count, sent_seq) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, -1) RETURNING id"));
        for (const QVariant &value :
             {QVariant(run.uuid), QVariant(run.kind), QVariant(utcText(run.startedUtc)), QVariant(run.startedLocal),
              nullable(run.port), QVariant(run.meterType), run.meterSubType ? QVariant(*run.meterSubType) : QVariant(),
              nullable(run.meterModel), nullable(run.host), nullable(run.station), nullable(run.programVersion),
              nullable(run.settings)})
            adopt.addBindValue(value);
        if (!adopt.exec() || !adopt.next())
            return rollback(adopt.lastError());
        known.id = adopt.value(0).toLongLong();
        adopt.finish();
    }
    const qint64 id = known.id;

    int added = 0;
    const bool server = database.driverName() == QLatin1String("QPSQL");
    if (server && !rows.isEmpty()) {
        // The whole batch in one COPY, straight into the run's rows when
        // none of them can be on the server yet. A batch sent again after a
        // lost answer goes through a table of this connection, and only the
        // rows the server lacks go on; the unique key on (run, seq) stands
        // behind both ways.
        // Made a hundred at a time (about 16 KB) as the server takes them.
        constexpr qsizetype kLinesAtOnce = 100;
        qsizetype next = 0;
        const CopyLines lines = [&](QByteArray &data) {
            const qsizetype end = std::min(next + kLinesAtOnce, rows.size());
            data.reserve((end - next) * 160);
            for (; next < end; ++next)
                AppendCopyLine(data, rowValues(id, rows[next]));
            return next < rows.size();
        };
        QSqlQuery stage(database);
        QString reason;
        if (!staged && rows.first().seq > known.heldUpTo) {
            if (!CopyIn(database, QStringLiteral("COPY rows (%1) FROM STDIN").arg(QLatin1String(kRowColumns)), lines,
                        &reason))
                return rollback(QSqlError(reason, {}, QSqlError::TransactionError));
            added = rows.size();
        } else {
            if (!incomingTableMade_
                && !stage.exec(
                    QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS incoming_rows (LIKE rows) ON COMMIT DELETE ROWS")))
                return rollback(stage.lastError());
            if (!CopyIn(database, QStringLiteral("COPY incoming_rows (%1) FROM STDIN").arg(QLatin1String(kRowColumns)),
                        lines, &reason))
                return rollback(QSqlError(reason, {}, QSqlError::TransactionError));
            if (!stage.exec(QStringLiteral("INSERT INTO rows (%1) SELECT %1 FROM incoming_rows "
                                           "ON CONFLICT (run_id, seq) DO NOTHING")
                                .arg(QLatin1String(kRowColumns))))
                return rollback(stage.lastError());
            added = stage.numRowsAffected();
            incomingTableMade_ = true;
            // What the server holds of the run now: the batches after it go
            // the quick way.
            if (!stage.exec(QStringLiteral("SELECT max(seq) FROM rows WHERE run_id = %1").arg(id)) || !stage.next())
                return rollback(stage.lastError());
            known.heldUpTo = stage.value(0).toInt();
            stage.finish();
        }
    } else if (!server) {
        QSqlQuery insert(database);
        insert.prepare(QString::fromLatin1(kInsertRow) + QStringLiteral(" ON CONFLICT (run_id, seq) DO NOTHING"));
        for (const ArchivedRow &row : rows) {
            if (!insertRow(insert, id, row))
                return rollback(insert.lastError());
            added += insert.numRowsAffected();
        }
    }
    QSqlQuery update(database);
    bool updated = false;
    if (run.ending.isEmpty()) {
        // Two numbers of ours: one statement, no preparing.
        updated = update.exec(QStringLiteral("UPDATE runs SET row_count = row_count + %1 WHERE id = %2").arg(added).arg(id));
    } else {
        update.prepare(QStringLiteral("UPDATE runs SET row_count = row_count + ?, ended_utc = ?, ended_local = ?, "
                                      "ending = ? WHERE id = ?"));
        update.addBindValue(added);
        update.addBindValue(run.endedUtc.isValid() ? QVariant(utcText(run.endedUtc)) : QVariant());
        update.addBindValue(nullable(run.endedLocal));
        update.addBindValue(run.ending);
        update.addBindValue(id);
        updated = update.exec();
    }
    if (!updated)
        return rollback(update.lastError());
    if (!database.commit())
        return rollback(database.lastError());
    if (!rows.isEmpty())
        known.heldUpTo = std::max(known.heldUpTo, rows.last().seq);
    received_.insert(run.uuid, known);
    return true;
}

}  // namespace velt
