#pragma once

#include "link/meter_codec.h"

#include "publish/alarm_tracker.h"
#include "publish/station_publisher.h"
#include "measure/survey_place.h"
#include "reports/protocol_summary.h"
#include "reports/survey_report.h"
#include "tools/cli/archive_choice.h"
#include "tools/cli/archive_commands.h"
#include "tools/cli/output_format.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velt::cli {

// A velt-cli command line, read and checked: the command, and every option
// as the command uses it.
struct Request {
    enum class Answer { Run, Help, Version };
    Answer answer = Answer::Run;

    QString command;               // identify, read, memory, set-clock, monitor, download, archive, survey
    QStringList archiveArguments;  // after "archive" or "survey": the verb and what it takes
    QStringList ports;             // --port, in order; empty: the system's serial ports

    ArchiveChoice archive;
    bool record = true;  // false: --no-archive

    std::optional<ClockFields> clockAt;  // set-clock; none: the workstation's time
    int interval = 3;   // monitor
    int count = 0;      // 0: until interrupted
    bool keepGoing = false;
    QString output;  // -o
    QString formatOption;
    OutputFormat downloadFormat = OutputFormat::Table;
    bool verify = false;  // archive sync
    QDate pruneBefore;    // archive prune
    bool yes = false;     // archive prune, without asking

    ProtocolDetails details;  // the protocol's header, category, norms, conditions and rule
    AssessmentOptions assessment;
    // The lab's instrument records; the one of the meter's model is taken
    // once the model is known (InstrumentOf).
    QList<InstrumentRecord> instruments;
    // Where in a survey a monitor's or a download's run is measured.
    SurveyPlace place;
    // survey protocol: the lab, the signatures, the rule and the records.
    SurveyProtocolRequest survey;
    std::optional<PublishingOptions> publishing;
    QList<AlarmLimit> limits;
};

// Reads the command line; nothing, with the usage error's words in usage,
// when it is wrong. An option given with a command it does not go with is
// wrong (the table of which goes with which is in request.cpp). A malformed
// norms file is said on standard error, and the norms before it stay in
// force.
std::optional<Request> ReadRequest(const QStringList &arguments, QString *usage);

// The record of a meter of model, measured on day: its verification's
// trouble, when it has any, is said on standard error (it never stops a
// command). Nothing when the lab keeps no record of the model.
std::optional<InstrumentRecord> InstrumentOf(const Request &request, const QString &model, const QDate &day);

}  // namespace velt::cli
