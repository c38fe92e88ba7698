#include "archive/run_recorder.h"

namespace velt {

QString ArchiveUnavailableText(const QString &reason) { return QStringLiteral("Архив недоступен: %1").arg(reason); }

RunRecorder::RunRecorder(ArchiveStore *store, Warn warn) : store_(store), warn_(std::move(warn)) {}

void RunRecorder::fail()
{
    const QString text = ArchiveUnavailableText(store_->lastError());
    store_ = nullptr;
    run_ = -1;
    if (warn_)
        warn_(text);
}

void RunRecorder::Begin(const RunStart &start)
{
    if (!store_)
        return;
    seq_ = 0;
    run_ = store_->BeginRun(start);
    if (run_ < 0)
        fail();
}

void RunRecorder::Reading(const QString &timeLabel, const QDateTime &utc, std::uint16_t rh, std::uint16_t ta,
                          std::uint16_t tg)
{
    if (recording() && !store_->AppendReading(run_, ++seq_, timeLabel, utc, rh, ta, tg))
        fail();
}

void RunRecorder::Record(const LoggerRecord &record)
{
    if (recording() && !store_->AppendLoggerRecord(run_, ++seq_, record))
        fail();
}

void RunRecorder::End(const QString &ending)
{
    if (recording() && !store_->EndRun(run_, ending))
        fail();
    run_ = -1;
}

}  // namespace velt
