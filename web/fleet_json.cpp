#include "web/fleet_json.h"

#include "measure/thc_judgement.h"
#include "publish/published_reading.h"
#include "text/number_text.h"
#include "web/station_state.h"

#include <QJsonDocument>

namespace velt {

namespace {

QJsonValue timeValue(const QDateTime &utc, LocalClock *clock = nullptr)
{
    if (!utc.isValid())
        return QJsonValue();
    return TimeWithOffset(clock ? clock->Local(utc) : utc.toLocalTime());
}

// A value of the last row; null where it has none.
QJsonValue judged(const QJsonObject &row, const char *key)
{
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isUndefined() ? QJsonValue() : value;
}

const char *stateKey(StationState::Kind kind)
{
    switch (kind) {
    case StationState::Kind::Recording:
        return "recording";
    case StationState::Kind::Silent:
        return "silent";
    case StationState::Kind::Ended:
        break;
    }
    return "ended";
}

}  // namespace

namespace {

void appendRow(QByteArray &out, const ArchivedRow &row, const QString &station, WorkCategory category,
               const Norms &norms, LocalClock &clock, RecordMaker *maker)
{
    PublishedReading reading;
    reading.time = row.utc;
    reading.station = station;
    reading.seq = row.seq;
    if (!row.gap) {
        reading.record = maker ? row.shownRecord(*maker) : row.shownRecord();
        reading.judgement = JudgeThc(*reading.record, category, norms);
    }
    QByteArray time;
    if (row.utc.isValid()) {
        const qint64 msecs = row.utc.toMSecsSinceEpoch();
        AppendTimeWithOffset(time, msecs, clock.OffsetAt(row.utc));
    }
    AppendReadingJson(out, reading, row.utc.isValid() ? &time : nullptr, &row.timeLabel);
}

}  // namespace

RowJsonWriter::RowJsonWriter(const QString &station, WorkCategory category, const Norms &norms)
    : station_(station), category_(category), norms_(norms)
{
}

void RowJsonWriter::Append(QByteArray &out, const ArchivedRow &row)
{
    appendRow(out, row, station_, category_, norms_, clock_, &maker_);
}

QJsonObject RowObject(const ArchivedRow &row, const QString &station, WorkCategory category, const Norms &norms,
                      LocalClock *clock)
{
    QByteArray out;
    LocalClock own;
    appendRow(out, row, station, category, norms, clock ? *clock : own, nullptr);
    return QJsonDocument::fromJson(out).object();
}

QJsonObject RunObject(const RunSummary &run, const Norms &norms)
{
    const WorkCategory category = CategoryOfSettings(run.settings);
    const std::optional<ThcRange> range = PermissibleThc(category, norms);
    const std::optional<int> interval = IntervalOfSettings(run.settings);
    return {{QStringLiteral("id"), run.id},
            {QStringLiteral("station"), run.station},
            {QStringLiteral("kind"), run.kind},
            {QStringLiteral("started"), timeValue(run.startedUtc)},
            {QStringLiteral("ended"), timeValue(run.endedUtc)},
            {QStringLiteral("ending"), run.ending},
            {QStringLiteral("rows"), run.rows},
            {QStringLiteral("meter"), run.meterModel},
            {QStringLiteral("interval"), interval ? QJsonValue(*interval) : QJsonValue()},
            {QStringLiteral("category"), category == WorkCategory::None ? QJsonValue() : WorkCategoryText(category)},
            {QStringLiteral("thc_low"), range ? QJsonValue(range->low) : QJsonValue()},
            {QStringLiteral("thc_high"), range ? QJsonValue(range->high) : QJsonValue()}};
}

QJsonObject StationObject(const StationSnapshot &station, const QDateTime &now, const Norms &norms, LocalClock *clock)
{
    const RunSummary &run = station.run;
    const WorkCategory category = CategoryOfSettings(run.settings);
    std::optional<QDateTime> lastReading;
    if (station.lastRow && station.lastRow->utc.isValid())
        lastReading = station.lastRow->utc;
    const bool ended = run.endedUtc.isValid() || !run.ending.isEmpty() || run.kind != kRunSession;
    const StationState state = StateOfStation(ended, run.startedUtc, lastReading,
                                              IntervalOfSettings(run.settings).value_or(1), now);
    QJsonObject row;
    if (station.lastRow)
        row = RowObject(*station.lastRow, run.station, category, norms, clock);
    return {{QStringLiteral("station"), run.station},
            {QStringLiteral("run"), run.id},
            {QStringLiteral("state"), QLatin1String(stateKey(state.kind))},
            {QStringLiteral("state_text"), state.text()},
            {QStringLiteral("last_time"), timeValue(lastReading.value_or(QDateTime()), clock)},
            {QStringLiteral("thc"), judged(row, "thc")},
            {QStringLiteral("wbgt"), judged(row, "wbgt")},
            {QStringLiteral("verdict"), judged(row, "verdict")},
            {QStringLiteral("class"), judged(row, "class")},
            {QStringLiteral("category"), category == WorkCategory::None ? QJsonValue() : WorkCategoryText(category)},
            {QStringLiteral("backlog"), station.backlog ? QJsonValue(*station.backlog) : QJsonValue()},
            {QStringLiteral("reported"), timeValue(station.reportedUtc, clock)}};
}

QJsonArray StationsArray(const QList<StationSnapshot> &stations, const QDateTime &now, const Norms &norms)
{
    QJsonArray array;
    LocalClock clock;
    for (const StationSnapshot &station : stations)
        array.append(StationObject(station, now, norms, &clock));
    return array;
}

}  // namespace velt
