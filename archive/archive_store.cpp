#include "archive/archive_store.h"

#include "archive/archive_location.h"
#include "archive/archive_schema.h"
#include "measure/indices.h"
#include "measure/measurement_record.h"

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
#include <QUuid>
#include <QVariant>

namespace velt {

namespace {

// How long a write waits for another program that is writing the same
// archive (the window and velt-cli both recording).
constexpr int kBusyTimeoutMs = 2000;

QString newConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("velt-archive-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString utcText(const QDateTime &moment) { return moment.toUTC().toString(Qt::ISODateWithMs); }

QString localText(const QDateTime &moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QByteArray recordBytes(const LoggerRecord &r)
{
    const std::uint8_t bytes[16] = {
        static_cast<std::uint8_t>(r.word1 >> 8), static_cast<std::uint8_t>(r.word1 & 0xFF),
        static_cast<std::uint8_t>(r.RH >> 8),    static_cast<std::uint8_t>(r.RH & 0xFF),
        static_cast<std::uint8_t>(r.ta >> 8),    static_cast<std::uint8_t>(r.ta & 0xFF),
        static_cast<std::uint8_t>(r.tg >> 8),    static_cast<std::uint8_t>(r.tg & 0xFF),
        r.byte1, r.minute, r.hour, r.date1, r.date2, r.date3,
        static_cast<std::uint8_t>(r.word5 >> 8), static_cast<std::uint8_t>(r.word5 & 0xFF)};
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

std::optional<LoggerRecord> recordFrom(int address, const QByteArray &bytes)
{
    if (bytes.size() != 16)
        return std::nullopt;
    const auto b = [&bytes](int i) { return static_cast<std::uint8_t>(bytes[i]); };
    const auto word = [&b](int i) { return static_cast<std::uint16_t>(b(i) * 256 + b(i + 1)); };
    LoggerRecord r;
    r.address = static_cast<std::uint16_t>(address);
    r.word1 = word(0);
    r.RH = word(2);
    r.ta = word(4);
    r.tg = word(6);
    r.byte1 = b(8);
    r.minute = b(9);
    r.hour = b(10);
    r.date1 = b(11);
    r.date2 = b(12);
    r.date3 = b(13);
    r.word5 = word(14);
    return r;
}

QVariant shown(float value) { return RoundToTenth(value); }

QVariant nullable(const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); }

bool looksDamaged(const QSqlError &error)
{
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    return text.contains(QLatin1String("not a database")) || text.contains(QLatin1String("malformed"))
           || text.contains(QLatin1String("file is encrypted"));
}

}  // namespace

QStringList ArchivedRow::cells() const
{
    if (record)
        return LoggerRow(*record).cells();
    return MakeRecord(timeLabel, rh, ta, tg, TgShown::Measured).cells();
}

ArchiveStore::ArchiveStore(QString path, QString connection)
    : path_(std::move(path)), connection_(std::move(connection))
{
}

ArchiveStore::~ArchiveStore()
{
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
        std::unique_ptr<ArchiveStore> store(new ArchiveStore(path, newConnectionName()));
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), store->connection_);
        database.setDatabaseName(path);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!database.open())
            return fail(database.lastError().text());

        QSqlQuery pragma(database);
        QString reason;
        bool damaged = false;
        // Two programs opening a new archive at once: switching it to the
        // write-ahead log and creating the schema take the whole file for a
        // moment, and SQLite says "locked" at once instead of waiting.
        QElapsedTimer waited;
        waited.start();
        do {
            reason.clear();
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
            if (reason.isEmpty())
                return store;
            if (!reason.contains(QLatin1String("locked")) && !reason.contains(QLatin1String("busy")))
                break;
            QThread::msleep(20);
        } while (waited.elapsed() < kBusyTimeoutMs);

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
        for (const char *suffix : {"-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        if (notice)
            *notice = QStringLiteral("Файл %1 не является архивом; он переименован в %2, начат новый архив")
                          .arg(path, aside);
    }
    return fail(QStringLiteral("архив не открывается"));
}

qint64 ArchiveStore::BeginRun(const RunStart &start)
{
    const QDateTime now = QDateTime::currentDateTime();
    QSqlQuery query(db());
    query.prepare(QStringLiteral(
        "INSERT INTO runs (uuid, kind, started_utc, started_local, port, meter_type, meter_subtype, meter_model, "
        "host, program_version, settings, row_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"));
    query.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
    query.addBindValue(start.kind);
    query.addBindValue(utcText(now));
    query.addBindValue(localText(now));
    query.addBindValue(nullable(start.port));
    query.addBindValue(start.meterType);
    query.addBindValue(start.meterSubType ? QVariant(*start.meterSubType) : QVariant());
    query.addBindValue(nullable(start.meterModel));
    query.addBindValue(QSysInfo::machineHostName());
    query.addBindValue(QStringLiteral(VELT_VERSION));
    query.addBindValue(nullable(start.settings));
    if (!query.exec()) {
        lastError_ = query.lastError().text();
        return -1;
    }
    return query.lastInsertId().toLongLong();
}

bool ArchiveStore::appendRow(qint64 run, int seq, const QString &timeLabel, const QDateTime &utc, std::uint16_t rh,
                             std::uint16_t ta, std::uint16_t tg, const LoggerRecord *record)
{
    // The shown values by the same code as the tables.
    const MeasurementRecord shownRow = record ? LoggerRow(*record) : MakeRecord(timeLabel, rh, ta, tg, TgShown::Measured);
    const DerivedIndices &d = shownRow.derived;
    QSqlDatabase database = db();
    if (!database.transaction()) {
        lastError_ = database.lastError().text();
        return false;
    }
    QSqlQuery insert(database);
    insert.prepare(QStringLiteral(
        "INSERT INTO rows (run_id, seq, time_label, utc, rh_word, ta_word, tg_word, address, record, "
        "thc, wbgt, rh, ta, tg, tw, td, tr, w) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.addBindValue(run);
    insert.addBindValue(seq);
    insert.addBindValue(shownRow.time);
    insert.addBindValue(utc.isValid() ? QVariant(utcText(utc)) : QVariant());
    insert.addBindValue(rh);
    insert.addBindValue(ta);
    insert.addBindValue(tg);
    insert.addBindValue(record ? QVariant(record->address) : QVariant());
    insert.addBindValue(record ? QVariant(recordBytes(*record)) : QVariant());
    for (float value : {d.THC, d.WBGT, shownRow.RH, shownRow.ta, shownRow.tgColumn(), d.tw})
        insert.addBindValue(shown(value));
    insert.addBindValue(d.td ? shown(*d.td) : QVariant());
    insert.addBindValue(shown(d.tr));
    insert.addBindValue(shown(d.W));
    QSqlQuery count(database);
    count.prepare(QStringLiteral("UPDATE runs SET row_count = row_count + 1 WHERE id = ?"));
    count.addBindValue(run);
    if (!insert.exec() || !count.exec()) {
        lastError_ = (insert.lastError().isValid() ? insert.lastError() : count.lastError()).text();
        database.rollback();
        return false;
    }
    if (!database.commit()) {
        lastError_ = database.lastError().text();
        database.rollback();
        return false;
    }
    return true;
}

bool ArchiveStore::AppendReading(qint64 run, int seq, const QString &timeLabel, const QDateTime &utc,
                                 std::uint16_t rh, std::uint16_t ta, std::uint16_t tg)
{
    return appendRow(run, seq, timeLabel, utc, rh, ta, tg, nullptr);
}

bool ArchiveStore::AppendLoggerRecord(qint64 run, int seq, const LoggerRecord &record)
{
    return appendRow(run, seq, QString(), QDateTime(), record.RH, record.ta, record.tg, &record);
}

bool ArchiveStore::EndRun(qint64 run, const QString &ending)
{
    const QDateTime now = QDateTime::currentDateTime();
    QSqlQuery query(db());
    query.prepare(QStringLiteral("UPDATE runs SET ended_utc = ?, ended_local = ?, ending = ? WHERE id = ?"));
    query.addBindValue(utcText(now));
    query.addBindValue(localText(now));
    query.addBindValue(ending);
    query.addBindValue(run);
    if (!query.exec()) {
        lastError_ = query.lastError().text();
        return false;
    }
    return true;
}

bool ArchiveStore::DeleteRun(qint64 run)
{
    QSqlQuery query(db());
    query.prepare(QStringLiteral("DELETE FROM runs WHERE id = ?"));
    query.addBindValue(run);
    if (!query.exec()) {
        lastError_ = query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

QList<RunSummary> ArchiveStore::summaries(const QString &where, const QVariantList &values)
{
    QList<RunSummary> runs;
    QSqlQuery query(db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, uuid, kind, started_utc, started_local, ended_local, ending, port, "
                                 "meter_type, meter_subtype, meter_model, host, program_version, settings, row_count "
                                 "FROM runs %1 ORDER BY started_utc DESC, id DESC")
                      .arg(where));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        lastError_ = query.lastError().text();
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
        runs << r;
    }
    return runs;
}

QList<RunSummary> ArchiveStore::ListRuns(const QString &kind)
{
    if (kind.isEmpty())
        return summaries({}, {});
    return summaries(QStringLiteral("WHERE kind = ?"), {kind});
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

QList<ArchivedRow> ArchiveStore::Rows(qint64 run)
{
    QList<ArchivedRow> rows;
    QSqlQuery query(db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT seq, time_label, utc, rh_word, ta_word, tg_word, address, record "
                                 "FROM rows WHERE run_id = ? ORDER BY seq"));
    query.addBindValue(run);
    if (!query.exec()) {
        lastError_ = query.lastError().text();
        return rows;
    }
    while (query.next()) {
        ArchivedRow row;
        row.seq = query.value(0).toInt();
        row.timeLabel = query.value(1).toString();
        if (!query.value(2).isNull())
            row.utc = QDateTime::fromString(query.value(2).toString(), Qt::ISODateWithMs);
        row.rh = static_cast<std::uint16_t>(query.value(3).toUInt());
        row.ta = static_cast<std::uint16_t>(query.value(4).toUInt());
        row.tg = static_cast<std::uint16_t>(query.value(5).toUInt());
        if (!query.value(6).isNull())
            row.record = recordFrom(query.value(6).toInt(), query.value(7).toByteArray());
        rows << row;
    }
    return rows;
}

}  // namespace velt
