#pragma once

#include "tests/support/archive_rows.h"
#include "archive/archive_store.h"
#include "archive/run_recorder.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

namespace velt::test {

// The archive at path with a monitoring run begun in it, its id in run;
// null when the archive does not open.
inline std::unique_ptr<velt::ArchiveStore> BeginSessionRun(const QString &path, qint64 *run)
{
    QString error;
    auto store = velt::ArchiveStore::Open(path, &error);
    if (!store)
        return nullptr;
    velt::RunStart start;
    start.kind = velt::kRunSession;
    *run = store->BeginRun(start);
    return store;
}

// An archive holding one monitoring run of the given number of readings.
inline bool MakeArchive(const QString &path, int readings)
{
    qint64 run = 0;
    const auto store = BeginSessionRun(path, &run);
    if (!store)
        return false;
    const QDateTime utc = QDateTime::fromString(QStringLiteral("2026-12-01T08:00:00Z"), Qt::ISODate);
    for (int i = 1; i <= readings; ++i) {
        const auto tenths = [i](int base) { return static_cast<std::uint16_t>(base + (i * 7) % 50); };
        if (!velt::test::AppendReading(*store, run, i, utc.addSecs(3 * i).toLocalTime().toString(QStringLiteral("HH:mm:ss")),
                                  utc.addSecs(3 * i), tenths(450), tenths(250), tenths(300)))
            return false;
    }
    return store->EndRun(run, velt::RunEnding::Stopped);
}

// An archive holding one monitoring run past midnight by the workstation's
// clock: four readings a minute apart from 23:58 on 1 July 2026.
inline bool MakeRunPastMidnight(const QString &path)
{
    qint64 run = 0;
    const auto store = BeginSessionRun(path, &run);
    if (!store)
        return false;
    const QDateTime first(QDate(2026, 7, 1), QTime(23, 58));
    for (int minute = 0; minute < 4; ++minute) {
        const QDateTime local = first.addSecs(60 * minute);
        if (!velt::test::AppendReading(*store, run, minute + 1, local.toString(QStringLiteral("HH:mm:ss")), local.toUTC(), 450, 280,
                                  320))
            return false;
    }
    return store->EndRun(run, velt::RunEnding::Stopped);
}

// Another program writing the archive: holds its write lock from Take until
// Release, as long as it likes.
class HeldWriteLock {
public:
    ~HeldWriteLock() { Release(); }

    bool Take(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        held_ = db.open() && query.exec(QStringLiteral("BEGIN IMMEDIATE"));
        return held_;
    }

    void Release()
    {
        if (!QSqlDatabase::contains(kConnection))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(kConnection, false);
            if (held_)
                QSqlQuery(db).exec(QStringLiteral("COMMIT"));
            db.close();
        }
        QSqlDatabase::removeDatabase(kConnection);
        held_ = false;
    }

private:
    static inline const QString kConnection = QStringLiteral("held-write-lock");
    bool held_ = false;
};

}  // namespace velt::test
