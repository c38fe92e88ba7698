/*
 * ReadRequest turns velt-cli's argument list into a Request. It parses every option, picks the
 * command, and refuses options that do not belong to that command. It then fills in turn the
 * archive choice, the protocol details and assessment, the survey place, the survey protocol's
 * fields and the command settings, with later sections copying values settled by earlier ones. A
 * malformed value returns nullopt with its text in usage. Unreadable norms, instrument or lab
 * files are only reported through err. InstrumentOf looks up the record for a meter model and
 * warns about its verification on a given day.
 */
#include "tools/cli/request.h"

#include "archive/archive_location.h"
#include "archive/station_name.h"
#include "measure/norms.h"
#include "measure/survey_place.h"
#include "reports/lab_details.h"
#include "tools/cli/messages.h"
#include "tools/cli/option_table.h"
#include "tools/cli/publishing_options.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace velt::cli {

namespace {

// An absent option succeeds and leaves out untouched, so the Request's default stays. For example,
// "--interval 2" against 3..600 fails. out is overwritten even when the value is refused.
bool readCount(const QCommandLineParser &parser, const QString &option, int low, int high, int &out)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    out = parser.value(option).toInt(&ok);
    return ok && out >= low && out <= high;
}

}  // namespace

std::optional<Request> ReadRequest(const QStringList &arguments, QString *usage)
{
    const auto refuse = [usage](const QString &why) {
        *usage = why;
        return std::nullopt;
    };
    QCommandLineParser parser;
    // Lets options follow the command word, as in "download -o data.csv".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(AllOptions());
    const PublishingCommandLine publishing;
    // Unknown options and missing values are refused with the parser's own text.
    if (!parser.parse(arguments))
        return refuse(parser.errorText());

    Request request;
    // --help or --version returns at once, before any other check, even when no command was given.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"))) {
        request.answer = parser.isSet(QStringLiteral("help")) ? Request::Answer::Help : Request::Answer::Version;
        return request;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return refuse(Tr("не задана команда"));
    request.command = positional.first();
    // The archive's and the survey's commands read the archive, with a verb.
    const bool archiving = request.command == QLatin1String("archive") || request.command == QLatin1String("survey");
    if (archiving)
        request.archiveArguments = positional.mid(1);
    else if (positional.size() != 1)
        return refuse(Tr("одна команда за раз"));
    else if (!kMeterCommands.contains(request.command))
        return refuse(Tr("неизвестная команда «%1»").arg(request.command));
    // With a verb, the name becomes e.g. "archive prune". Without one, value(1) is empty and the
    // name ends in a space.
    const QString named = archiving ? request.command + QLatin1Char(' ') + positional.value(1) : request.command;
    // Each OptionUse lists the commands allowed its options. Any of those options set for another
    // command is refused with that entry's own text.
    for (const OptionUse &use : OptionUses()) {
        if (use.commands.contains(named))
            continue;
        for (const QString &option : use.options)
            if (parser.isSet(option))
                return refuse(Tr(use.refusal));
    }

    // The archive.
    if ((parser.isSet(QStringLiteral("archive")) || parser.isSet(QStringLiteral("local-archive")))
        && parser.isSet(QStringLiteral("no-archive")))
        return refuse(Tr("--archive и --no-archive исключают друг друга"));
    // Recording is on unless --no-archive is given.
    request.record = !parser.isSet(QStringLiteral("no-archive"));
    ArchiveChoice &choice = request.archive;
    const QString archiveText = parser.value(QStringLiteral("archive"));
    // With a server archive, --local-archive may name a local path as well.
    if (IsServerAddress(archiveText)) {
        QString reason;
        choice.server = ParseServerAddress(archiveText, &reason);
        if (!choice.server)
            return refuse(QStringLiteral("--archive: %1").arg(reason));
        choice.localPath = parser.value(QStringLiteral("local-archive"));
    } else {
        // An empty --archive is the default: the station's unit passes its
        // setting on as it is, also when it is empty.
        if (!archiveText.isEmpty() && parser.isSet(QStringLiteral("local-archive")))
            return refuse(Tr("--local-archive задаётся вместе с архивом на сервере (--archive postgresql://...)"));
        // A plain --archive value is the local path. When it is empty, --local-archive is used,
        // and when both are empty, the default path is used.
        choice.localPath = archiveText.isEmpty() ? parser.value(QStringLiteral("local-archive")) : archiveText;
    }
    if (choice.localPath.isEmpty())
        choice.localPath = DefaultArchivePath();
    choice.station = parser.value(QStringLiteral("station"));
    // The station name is checked only when given; otherwise it stays empty.
    if (parser.isSet(QStringLiteral("station")))
        if (const QString problem = StationNameProblem(choice.station); !problem.isEmpty())
            return refuse(QStringLiteral("--station: %1").arg(problem));

    // The protocol's header and the assessment.
    ProtocolDetails &details = request.details;
    details.organisation = parser.value(QStringLiteral("organisation"));
    details.workplace = parser.value(QStringLiteral("workplace"));
    details.operatorName = parser.value(QStringLiteral("operator"));
    if (parser.isSet(QStringLiteral("category"))) {
        const QString text = parser.value(QStringLiteral("category"));
        const std::optional<WorkCategory> category = WorkCategoryFromText(text);
        if (!category)
            return refuse(Tr("--category: ожидается Iа, Iб, IIа, IIб или III, задано «%1»").arg(text));
        details.category = *category;
    }
    AssessmentOptions &assessment = request.assessment;
    // asked is set when any assessment option appears, even one that is refused further down.
    assessment.asked = parser.isSet(QStringLiteral("metabolic-class")) || parser.isSet(QStringLiteral("acclimatised"))
                       || parser.isSet(QStringLiteral("not-acclimatised")) || parser.isSet(QStringLiteral("clothing"))
                       || parser.isSet(QStringLiteral("norms"));
    if (parser.isSet(QStringLiteral("acclimatised")) && parser.isSet(QStringLiteral("not-acclimatised")))
        return refuse(Tr("--acclimatised и --not-acclimatised исключают друг друга"));
    if ((parser.isSet(QStringLiteral("acclimatised")) || parser.isSet(QStringLiteral("not-acclimatised"))
         || parser.isSet(QStringLiteral("clothing")))
        && !parser.isSet(QStringLiteral("metabolic-class")))
        return refuse(Tr("--acclimatised, --not-acclimatised и --clothing задаются вместе с --metabolic-class"));
    // The installed norms, with the lab's own file over them; a malformed
    // file is named and the norms before it stay in force.
    assessment.norms = BuiltInNorms();
    const QString normsPath =
        parser.isSet(QStringLiteral("norms")) ? parser.value(QStringLiteral("norms")) : UserNormsFile();
    // An explicit --norms path is always loaded, so a missing file is reported. The user's own
    // file is read only if it exists.
    if (parser.isSet(QStringLiteral("norms")) || (!normsPath.isEmpty() && QFileInfo::exists(normsPath))) {
        NormsLoad load = LoadNorms(normsPath);
        if (!load.error.isEmpty())
            err(QStringLiteral("Нормы не прочитаны, действуют встроенные: %1").arg(load.error));
        assessment.norms = load.norms;
    }
    if (parser.isSet(QStringLiteral("metabolic-class"))) {
        const QString text = parser.value(QStringLiteral("metabolic-class"));
        WbgtConditions conditions;
        bool ok = false;
        // Only the integer form is checked here. The range and clothing are judged by
        // WbgtConditionsProblem against the norms loaded above, which is why the norms are read
        // first.
        conditions.metabolicClass = text.toInt(&ok);
        if (!ok)
            return refuse(Tr("--metabolic-class: ожидается число от 0 до 4, задано «%1»").arg(text));
        conditions.acclimatised = !parser.isSet(QStringLiteral("not-acclimatised"));
        if (parser.isSet(QStringLiteral("clothing")))
            conditions.clothing = parser.value(QStringLiteral("clothing"));
        if (const QString problem = WbgtConditionsProblem(conditions, assessment.norms); !problem.isEmpty())
            return refuse(problem);
        assessment.request.wbgt = conditions;
    }
    if (parser.isSet(QStringLiteral("air-speed"))) {
        // The meter does not measure it: the protocol states what was
        // measured beside it, and from 0.6 m/s on the class says so.
        const QString text = parser.value(QStringLiteral("air-speed"));
        bool ok = false;
        // A comma decimal separator is accepted. Unlike ParseLimitOption's numbers, the text is
        // not trimmed first. The accepted range is 0 to 50 m/s.
        const double speed = QLocale::c().toDouble(QString(text).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
        if (!ok || !std::isfinite(speed) || speed < 0 || speed > 50)
            return refuse(Tr("--air-speed: ожидается скорость в метрах в секунду от 0 до 50, задано «%1»").arg(text));
        details.airSpeed = speed;
        assessment.request.airSpeed = speed;
    }
    if (parser.isSet(QStringLiteral("decision-rule"))) {
        const QString word = parser.value(QStringLiteral("decision-rule"));
        const std::optional<DecisionRule> rule = DecisionRuleFromWord(word);
        if (!rule)
            return refuse(Tr("--decision-rule: ожидается simple или guarded, задано «%1»").arg(word));
        details.rule = *rule;
    }
    // The lab's instrument records: the file named, or the user's own; an
    // empty name is the default, as the station's unit passes it on.
    const QString instrumentsPath = parser.value(QStringLiteral("instrument")).isEmpty()
                                        ? UserInstrumentsFile()
                                        : parser.value(QStringLiteral("instrument"));
    if (!parser.value(QStringLiteral("instrument")).isEmpty()
        || (!instrumentsPath.isEmpty() && QFileInfo::exists(instrumentsPath))) {
        const InstrumentsLoad load = LoadInstruments(instrumentsPath);
        if (!load.error.isEmpty())
            err(QStringLiteral("Записи о приборах не прочитаны, %1: %2").arg(kNoUncertaintyText, load.error));
        request.instruments = load.records;
    }
    // Copied only now, after the WBGT conditions and the norms are both settled.
    details.wbgt = assessment.request.wbgt;
    details.norms = assessment.norms;

    // Where in a survey the run is measured.
    SurveyPlace &place = request.place;
    place.survey = parser.value(QStringLiteral("survey")).trimmed();
    place.organisation = details.organisation;
    place.workplace = details.workplace;
    // Naming a survey dates it today; --survey-date below overrides that, and can set a date
    // without a survey. SurveyPlaceProblem then judges the combination.
    if (!place.survey.isEmpty())
        place.date = QDate::currentDate();
    if (parser.isSet(QStringLiteral("survey-date"))) {
        const QString text = parser.value(QStringLiteral("survey-date"));
        place.date = QDate::fromString(text, Qt::ISODate);
        if (!place.date.isValid())
            return refuse(Tr("--survey-date: ожидается ГГГГ-ММ-ДД, задано «%1»").arg(text));
    }
    if (parser.isSet(QStringLiteral("period"))) {
        const std::optional<QString> period = PeriodFromText(parser.value(QStringLiteral("period")));
        if (!period)
            return refuse(Tr("--period: ожидается тёплый или холодный, задано «%1»")
                              .arg(parser.value(QStringLiteral("period"))));
        place.period = *period;
    }
    if (parser.isSet(QStringLiteral("posture"))) {
        const std::optional<QString> posture = PostureFromText(parser.value(QStringLiteral("posture")));
        if (!posture)
            return refuse(Tr("--posture: ожидается сидя или стоя, задано «%1»")
                              .arg(parser.value(QStringLiteral("posture"))));
        place.posture = *posture;
    }
    if (parser.isSet(QStringLiteral("height"))) {
        place.height = HeightFromText(parser.value(QStringLiteral("height")));
        if (!place.height)
            return refuse(Tr("--height: ожидается высота над полом в метрах, от 0 до 5, задано «%1»")
                              .arg(parser.value(QStringLiteral("height"))));
    }
    if (parser.isSet(QStringLiteral("point"))) {
        int point = 0;
        // The option is known to be set, so readCount only checks the range 1 to 100000.
        if (!readCount(parser, QStringLiteral("point"), 1, 100000, point))
            return refuse(Tr("--point: ожидается номер точки от 1, задано «%1»")
                              .arg(parser.value(QStringLiteral("point"))));
        place.point = point;
    }
    if (parser.isSet(QStringLiteral("area"))) {
        const QString text = parser.value(QStringLiteral("area"));
        place.area = AreaFromText(text);
        if (!place.area)
            return refuse(Tr("--area: ожидается площадь в квадратных метрах больше 0, задано «%1»").arg(text));
    }
    // Checks the assembled place as a whole after each field has passed its own check.
    if (const QString problem = SurveyPlaceProblem(place); !problem.isEmpty())
        return refuse(problem);

    // The survey protocol's signatures.
    SurveyProtocolRequest &survey = request.survey;
    survey.customer = parser.value(QStringLiteral("customer"));
    // The protocol's fields reuse values settled above: the operator, decision rule, instruments,
    // norms and category.
    survey.measuredBy = details.operatorName;
    survey.approvedBy = parser.value(QStringLiteral("approved-by"));
    survey.number = parser.value(QStringLiteral("number")).trimmed();
    survey.rule = details.rule;
    survey.instruments = request.instruments;
    survey.norms = assessment.norms;
    survey.category = details.category;
    const QString labPath = parser.isSet(QStringLiteral("lab")) ? parser.value(QStringLiteral("lab")) : UserLabFile();
    // Same rule as the norms: an explicit --lab is always loaded, and the user's file only if it
    // exists.
    if (parser.isSet(QStringLiteral("lab")) || (!labPath.isEmpty() && QFileInfo::exists(labPath))) {
        const LabLoad load = LoadLab(labPath);
        if (!load.error.isEmpty())
            err(QStringLiteral("Поля лаборатории не прочитаны: %1").arg(load.error));
        survey.lab = load.lab;
    }

    // What the commands do.
    request.output = parser.value(QStringLiteral("o"));
    request.formatOption = parser.value(QStringLiteral("format"));
    request.verify = parser.isSet(QStringLiteral("verify"));
    request.yes = parser.isSet(QStringLiteral("yes"));
    if (parser.isSet(QStringLiteral("before"))) {
        const QString text = parser.value(QStringLiteral("before"));
        // Read with an explicit yyyy-MM-dd format; an unparsable text gives an invalid date and is
        // refused.
        request.pruneBefore = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!request.pruneBefore.isValid())
            return refuse(Tr("--before: дата ГГГГ-ММ-ДД, задано «%1»").arg(text));
    }
    request.keepGoing = parser.isSet(QStringLiteral("keep-going"));
    request.ports = parser.values(QStringLiteral("port"));
    // read() writes its error straight into usage, so the code returns nullopt without going
    // through refuse.
    request.publishing = publishing.read(parser, &request.limits, usage);
    if (!request.publishing)
        return std::nullopt;
    // The download format is fixed here, with Table for a file name without an extension.
    // ChooseOutputFormat has already written any refusal into usage.
    if (request.command == QLatin1String("download")) {
        const std::optional<OutputFormat> chosen =
            ChooseOutputFormat(request.output, request.formatOption, OutputFormat::Table, usage);
        if (!chosen)
            return std::nullopt;
        request.downloadFormat = *chosen;
    }
    // Absent options keep the Request's defaults. Given ones must fall in 3 to 600 seconds and 1
    // to 2^30 readings.
    if (!readCount(parser, QStringLiteral("interval"), 3, 600, request.interval))
        return refuse(Tr("--interval: ожидается от 3 до 600 секунд"));
    if (!readCount(parser, QStringLiteral("count"), 1, 1 << 30, request.count))
        return refuse(Tr("--count: ожидается положительное число"));
    if (parser.isSet(QStringLiteral("at"))) {
        const QString text = parser.value(QStringLiteral("at"));
        QString problem;
        request.clockAt = ClockFieldsFromText(text, &problem);
        if (!request.clockAt)
            return refuse(Tr("--at: %1, задано «%2»").arg(problem, text));
    }
    return request;
}

// The record may be nullopt and is still passed to VerificationProblem. Any problem is only a
// warning on stderr, and the record is returned either way.
std::optional<InstrumentRecord> InstrumentOf(const Request &request, const QString &model, const QDate &day)
{
    const std::optional<InstrumentRecord> record = InstrumentForModel(request.instruments, model);
    if (const QString problem = VerificationProblem(record, day); !problem.isEmpty())
        err(problem);
    return record;
}

}  // namespace velt::cli
