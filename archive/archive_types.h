#pragma once

#include "link/meter_codec.h"
#include "measure/measurement_record.h"
#include "measure/survey_place.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace velt {

// What the archive keeps and hands back: runs, their rows and events, and
// what the stations report to the central archive.

// What a run records about itself when it begins.
struct RunStart {
    QString kind;  // kRunSession or kRunDownload
    QString port;
    int meterType = 0;
    std::optional<int> meterSubType;
    QString meterModel;
    QString settings;  // interval and limits in force, as "key=value; ..."
    QString station;   // empty: the host's name
    // The central archive the run goes to (its address without the
    // password); empty: it stays in this archive.
    QString forwardTo;
    // Where in a survey it is measured; nothing when it belongs to none.
    SurveyPlace place;
};

inline const QString kRunSession = QStringLiteral("session");
inline const QString kRunDownload = QStringLiteral("download");

// A run as the archive lists it.
struct RunSummary {
    qint64 id = 0;
    QString uuid;
    QString kind;
    QDateTime startedUtc;
    QString startedLocal;
    QDateTime endedUtc;
    QString endedLocal;
    QString ending;  // how it ended; empty while it runs or after a crash
    QString port;
    int meterType = 0;
    std::optional<int> meterSubType;
    QString meterModel;
    QString host;
    QString station;
    QString programVersion;
    QString settings;
    int rows = 0;
    SurveyPlace place;
    // How many times its place was changed after it began: a station
    // sends the place again until the central archive has the newest.
    int placeEdits = 0;
};

// A survey as the archive lists it: its runs, its workplaces, and when its
// first and its last run began.
struct SurveySummary {
    QString name;
    int runs = 0;
    int workplaces = 0;
    QDateTime firstUtc, lastUtc;
};

// A run whose rows a station still owes the central archive: the rows up to
// sentSeq are there (-1: not even the run), and the ending it has.
struct RunToForward {
    RunSummary run;
    int sentSeq = -1;
    QString sentEnding;
};

// One row of a run: the words as they came and the time label as shown; a
// logger record also keeps its address and all 16 bytes.
struct ArchivedRow {
    int seq = 0;
    QString timeLabel;
    QDateTime utc;  // live readings: the workstation's time
    std::uint16_t rh = 0, ta = 0, tg = 0;
    std::optional<LoggerRecord> record;
    bool gap = false;  // a reading the meter missed: the time, no values

    // The three kinds of row, numbered later.
    static ArchivedRow Reading(const QString &timeLabel, const QDateTime &utc, std::uint16_t rh, std::uint16_t ta,
                               std::uint16_t tg);
    static ArchivedRow Logger(const LoggerRecord &record);
    static ArchivedRow Gap(const QString &timeLabel, const QDateTime &utc);

    // The reading as the table that recorded it showed it (not for a gap),
    // and its ten cells, computed by the same code as then.
    MeasurementRecord shownRecord() const;
    // The same, for one row of many.
    MeasurementRecord shownRecord(RecordMaker &maker) const &;
    // The same from a row read to be let go: its label is moved, not copied.
    MeasurementRecord shownRecord(RecordMaker &maker) &&;
    QStringList cells() const;
    QStringList cells(RecordMaker &maker) const;
};

struct RunEvent {
    QDateTime utc;
    QString kind;
    QString text;
};

// A station as the central archive knows it: its newest run, that run's
// last row (none before the first), and what the station last reported of
// itself (none when it never has).
struct StationSnapshot {
    RunSummary run;
    std::optional<ArchivedRow> lastRow;
    std::optional<qint64> backlog;  // rows it still owed the archive
    QDateTime reportedUtc;
};

// How runs end, as the archive keeps it.
namespace RunEnding {
inline const QString Stopped = QStringLiteral("stopped");          // by the user, or the count reached
inline const QString Interrupted = QStringLiteral("interrupted");  // a signal
inline const QString Silent = QStringLiteral("silent");            // the meter fell silent
inline const QString PortLost = QStringLiteral("port-lost");
inline const QString OutputFailed = QStringLiteral("output-failed");
inline const QString Complete = QStringLiteral("complete");        // the logger read to its end
inline const QString Cancelled = QStringLiteral("cancelled");
inline const QString NotData = QStringLiteral("not-data");   // the logger held a record that cannot be data
}  // namespace RunEnding

}  // namespace velt
