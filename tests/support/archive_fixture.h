#pragma once

#include "archive/archive_store.h"
#include "archive/run_recorder.h"

#include <QDateTime>

namespace velt::test {

// An archive holding one monitoring run of the given number of readings.
inline bool MakeArchive(const QString &path, int readings)
{
    QString error;
    auto store = velt::ArchiveStore::Open(path, &error);
    if (!store)
        return false;
    velt::RunStart start;
    start.kind = velt::kRunSession;
    const qint64 run = store->BeginRun(start);
    const QDateTime utc = QDateTime::fromString(QStringLiteral("2026-12-01T08:00:00Z"), Qt::ISODate);
    for (int i = 1; i <= readings; ++i) {
        const auto tenths = [i](int base) { return static_cast<std::uint16_t>(base + (i * 7) % 50); };
        if (!store->AppendReading(run, i, utc.addSecs(3 * i).toLocalTime().toString(QStringLiteral("HH:mm:ss")),
                                  utc.addSecs(3 * i), tenths(450), tenths(250), tenths(300)))
            return false;
    }
    return store->EndRun(run, velt::RunEnding::Stopped);
}

}  // namespace velt::test
