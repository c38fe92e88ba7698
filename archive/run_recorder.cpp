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
    RunStart decorated = start;
    if (decorated.station.isEmpty())
        decorated.station = station_;
    if (decorated.forwardTo.isEmpty())
        decorated.forwardTo = forwardTo_;
    run_ = store_->BeginRun(decorated);
    if (run_ < 0)
        fail();
}

void RunRecorder::Reading(const QString &timeLabel, const QDateTime &utc, std::uint16_t rh, std::uint16_t ta,
                          std::uint16_t tg)
{
    if (recording())
        committed(store_->AppendReading(run_, ++seq_, timeLabel, utc, rh, ta, tg));
}

void RunRecorder::Gap(const QString &timeLabel, const QDateTime &utc)
{
    if (recording())
        committed(store_->AppendGap(run_, ++seq_, timeLabel, utc));
}

void RunRecorder::committed(bool ok)
{
    if (!ok)
        fail();
    else if (onRow_)
        onRow_();
}

void RunRecorder::Record(const LoggerRecord &record)
{
    if (recording())
        committed(store_->AppendLoggerRecord(run_, ++seq_, record));
}

void RunRecorder::End(const QString &ending)
{
    if (recording())
        committed(store_->EndRun(run_, ending));
    run_ = -1;
}

}  // namespace velt
