/*
 * Holds the table of velt-cli's commands and options, with the commands each option may go with;
 * both parsing and shell completion are derived from it. Commands and OptionUses build their lists
 * once, on the first call, into function-local statics, while AllOptions builds a fresh list on
 * each call. OptionsOf crosses AllOptions with OptionUses to give the options a command allows.
 * ValueCompletionOf, together with ValueWordsOf, says how an option's value is completed.
 */
#include "tools/cli/option_table.h"

#include "measure/work_category.h"
#include "tools/cli/publishing_options.h"

namespace velt::cli {

const QList<CommandWords> &Commands()
{
    // Meter commands take no verbs, hence their empty lists; archive and survey are each followed
    // by one of their verbs.
    static const QList<CommandWords> commands = [] {
        QList<CommandWords> all;
        for (const QString &command : kMeterCommands)
            all.append({command, {}});
        all.append({QStringLiteral("archive"), {"list", "show", "export", "assess", "sync", "prune"}});
        all.append({QStringLiteral("survey"), {"list", "protocol"}});
        return all;
    }();
    return commands;
}

QList<QCommandLineOption> AllOptions()
{
    // Each entry gives the names, a description and, where the option takes a value, the value's
    // name; an entry with no value name is a flag.
    QList<QCommandLineOption> options = {
        {{"h", "help"}, "Show help."},
        {{"v", "version"}, "Show the version."},
        {"port", "Serial device.", "DEV"},
        {"at", "Time to set.", "YYYY-MM-DD HH:MM"},
        {"interval", "Seconds between readings.", "SECONDS"},
        {"count", "Number of readings.", "N"},
        {"o", "Output file.", "FILE"},
        {"format", "Output format.", "FORMAT"},
        {"verify", "Compare what the server holds with what was sent."},
        {"before", "Remove what is older than this date.", "YYYY-MM-DD"},
        {"yes", "Remove without asking."},
        {"archive", "Archive file or server.", "FILE|URL"},
        {"local-archive", "Local archive beside a server.", "FILE"},
        {"no-archive", "Record nothing."},
        {"station", "Station name.", "NAME"},
        {"keep-going", "Go on across a silent meter or a vanished port."},
        {"category", "Category of work.", "CATEGORY"},
        {"organisation", "Organisation in the protocol.", "TEXT"},
        {"workplace", "Workplace in the protocol.", "TEXT"},
        {"operator", "Who measured, in the protocol.", "TEXT"},
        {"metabolic-class", "Metabolic rate class, ISO 7243.", "0..4"},
        {"acclimatised", "The workers are acclimatised."},
        {"not-acclimatised", "The workers are not acclimatised."},
        {"clothing", "Clothing, by its code in the norms.", "CODE"},
        {"norms", "The lab's own norms file.", "FILE"},
        {"air-speed", "Air speed at the workplace, m/s.", "M/S"},
        {"instrument", "The lab's instrument records.", "FILE"},
        {"decision-rule", "The rule a class is decided by.", "simple|guarded"},
        {"survey", "The survey the run belongs to.", "NAME"},
        {"survey-date", "The survey's date.", "YYYY-MM-DD"},
        {"period", "The period of the year.", "тёплый|холодный"},
        {"area", "The workplace room's area, m².", "M2"},
        {"point", "The point's number.", "N"},
        {"height", "The height above the floor, m.", "M"},
        {"posture", "The working posture.", "сидя|стоя"},
        {"lab", "The lab's own fields.", "FILE"},
        {"customer", "The customer of the protocol.", "TEXT"},
        {"approved-by", "Who approves the protocol.", "TEXT"},
        {"number", "The protocol's number.", "TEXT"},
    };
    // The publishing options come last, from PublishingCommandLine, so that they are parsed and
    // completed along with the rest.
    options.append(PublishingCommandLine().options());
    return options;
}

const QList<OptionUse> &OptionUses()
{
    static const QList<OptionUse> uses = [] {
        // Collects every name of every publishing option, short and long, so that the group
        // matches whichever name OptionsOf looks up.
        QStringList publishingOptions;
        for (const QCommandLineOption &option : PublishingCommandLine().options())
            publishingOptions << option.names();
        // assessed lists the commands that take the ISO 7243 options; judged adds survey protocol,
        // which takes the category and norms options but not those.
        const QStringList assessed = {"monitor", "download", "archive export", "archive assess"};
        const QStringList judged = assessed + QStringList{"survey protocol"};
        // Each refusal names every option of its group and every command it goes with, so a change
        // to either list must be repeated in its text.
        return QList<OptionUse>{
            {{"port"}, kMeterCommands, "--port задаётся с командами прибора, не с archive"},
            {{"no-archive"}, kMeterCommands, "--no-archive задаётся с командами прибора, не с archive"},
            {{"at"}, {"set-clock"}, "--at задаётся с set-clock"},
            {{"interval", "count", "keep-going"}, {"monitor"}, "--interval, --count и --keep-going задаются с monitor"},
            {publishingOptions, {"monitor"},
             "--mqtt, --mqtt-ca, --ha-prefix, --metrics, --on-alarm, --alarm-delay, --alarm-margin и --limit "
             "задаются с monitor"},
            {{"station"}, {"monitor", "download", "archive list"}, "--station задаётся с monitor, download и archive list"},
            {{"category", "norms", "instrument", "decision-rule"}, judged,
             "--category, --norms, --instrument и --decision-rule задаются с monitor, download, "
             "archive export, archive assess и survey protocol"},
            {{"metabolic-class", "acclimatised", "not-acclimatised", "clothing"}, assessed,
             "--metabolic-class, --acclimatised, --not-acclimatised и --clothing задаются с monitor, "
             "download, archive export и archive assess"},
            {{"air-speed"}, {"download", "archive export", "archive assess"},
             "--air-speed задаётся с download, archive export и archive assess"},
            {{"organisation", "workplace"}, {"monitor", "download", "archive export"},
             "--organisation и --workplace задаются с monitor, download и archive export"},
            {{"operator"}, {"download", "archive export", "survey protocol"},
             "--operator задаётся с download, archive export и survey protocol"},
            {{"survey", "survey-date", "period", "area", "point", "height", "posture"}, {"monitor", "download"},
             "--survey, --survey-date, --period, --area, --point, --height и --posture задаются с monitor и download"},
            {{"lab", "customer", "approved-by", "number"}, {"survey protocol"},
             "--lab, --customer, --approved-by и --number задаются с survey protocol"},
            {{"o"}, {"monitor", "download", "archive export", "survey protocol"},
             "-o задаётся с monitor, download, archive export и survey protocol"},
            {{"format"}, {"download", "archive export", "survey protocol"},
             "--format задаётся с download, archive export и survey protocol"},
            {{"verify"}, {"archive sync"}, "--verify задаётся с archive sync"},
            {{"before", "yes"}, {"archive prune"}, "--before и --yes задаются с archive prune"},
        };
    }();
    return uses;
}

QStringList OptionsOf(const QString &named)
{
    QStringList options;
    for (const QCommandLineOption &option : AllOptions()) {
        // The last name stands for the option, for example "help" for -h/--help and "o" for -o;
        // the groups in OptionUses are written with these names.
        const QString name = option.names().last();
        bool grouped = false, goes = false;
        for (const OptionUse &use : OptionUses())
            if (use.options.contains(name)) {
                grouped = true;
                goes = goes || use.commands.contains(named);
            }
        // An option listed in some group is kept only when one of its groups names the command; an
        // option in no group, such as --archive or --help, is kept for every command. For example,
        // --station is kept for "archive list" and "download" but dropped for "archive export".
        if (!grouped || goes)
            options << name;
    }
    return options;
}

ValueCompletion ValueCompletionOf(const QString &option)
{
    // Options whose value is a path complete as files; mqtt-ca is one of the publishing options.
    static const QStringList files = {"o", "archive", "local-archive", "instrument", "norms", "lab", "mqtt-ca"};
    if (option == QLatin1String("port"))
        return ValueCompletion::Port;
    if (files.contains(option))
        return ValueCompletion::File;
    // Any other option completes by words only when ValueWordsOf has some for it, so an unknown
    // option gives None.
    return ValueWordsOf(option).isEmpty() ? ValueCompletion::None : ValueCompletion::Words;
}

QStringList ValueWordsOf(const QString &option)
{
    if (option == QLatin1String("category")) {
        // As the window and the protocols write them, in Cyrillic.
        QStringList categories;
        // The five categories, in this order, each as WorkCategoryText writes it;
        // WorkCategory::None is not offered.
        for (WorkCategory category :
             {WorkCategory::Ia, WorkCategory::Ib, WorkCategory::IIa, WorkCategory::IIb, WorkCategory::III})
            categories << WorkCategoryText(category);
        return categories;
    }
    if (option == QLatin1String("decision-rule"))
        return {"simple", "guarded"};
    if (option == QLatin1String("format"))
        return {"tsv", "csv", "csv-excel", "xlsx", "pdf"};
    if (option == QLatin1String("period"))
        return {"тёплый", "холодный"};
    if (option == QLatin1String("posture"))
        return {"сидя", "стоя"};
    // metabolic-class offers the five digits that its value name, 0..4, allows.
    if (option == QLatin1String("metabolic-class"))
        return {"0", "1", "2", "3", "4"};
    if (option == QLatin1String("height"))
        return {"0.1", "1.0", "1.5", "1.7"};
    // An empty list means the option has no fixed words, which ValueCompletionOf reads as None
    // unless the option is a file or port option.
    return {};
}

}  // namespace velt::cli
