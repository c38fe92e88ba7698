/*
 * Builds velt-cli's bash completion script as one string from the parser's tables of commands and
 * options. A case on the previous word completes an option's value. A scan of the words typed
 * finds the command and its verb. A case on "command verb" offers that pair's options when the
 * current word starts with a dash, and otherwise commands, verbs or the word "last" are offered.
 * Each helper makes one of these case blocks, and BashCompletionScript joins them with fixed shell
 * text in the order the shell runs them.
 */
#include "tools/cli/bash_completion.h"

#include "tools/cli/option_table.h"

namespace velt::cli {

namespace {

// One-letter names get a single dash and longer ones two: "o" becomes "-o", "output" becomes
// "--output".
QString dashed(const QString &name) { return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name; }

QString dashedList(const QStringList &names, const QString &separator)
{
    QStringList dashedNames;
    for (const QString &name : names)
        dashedNames << dashed(name);
    return dashedNames.join(separator);
}

// The value's completion, one case of "case $prev".
QString valueCases()
{
    // files and none collect option names for a shared case each; each word option gets its own
    // case text in words.
    QStringList files, none;
    QString words;
    for (const QCommandLineOption &option : AllOptions()) {
        // Options that take no value have nothing to complete after them.
        if (option.valueName().isEmpty())
            continue;
        // An option's last name is the one its value case is written under.
        const QString name = option.names().last();
        switch (ValueCompletionOf(name)) {
        case ValueCompletion::File: files << name; break;
        case ValueCompletion::None: none << name; break;
        // No case here: the fixed --port case below lists serial devices instead.
        case ValueCompletion::Port: break;
        case ValueCompletion::Words:
            // The value is completed from the option's fixed word list, for example "--format)
            // COMPREPLY=($(compgen -W 'csv tsv' ...))".
            words += QStringLiteral("        %1)\n            COMPREPLY=($(compgen -W '%2' -- \"$cur\"))\n"
                                    "            return\n            ;;\n")
                         .arg(dashed(name), ValueWordsOf(name).join(QLatin1Char(' ')));
            break;
        }
    }
    // Case order: --port, then the file options through _filedir, then the word lists, then the
    // options whose values are typed freely. These last return with no completion, so the shell
    // offers nothing for them.
    return QStringLiteral("        --port)\n"
                          "            # Serial devices: USB adapters first, then the rest.\n"
                          "            local ports\n"
                          "            ports=$(compgen -G '/dev/serial/by-id/*'; compgen -G '/dev/ttyUSB*'; "
                          "compgen -G '/dev/ttyACM*'; compgen -G '/dev/ttyS*')\n"
                          "            COMPREPLY=($(compgen -W \"$ports\" -- \"$cur\"))\n"
                          "            return\n            ;;\n")
           + QStringLiteral("        %1)\n            _filedir\n            return\n            ;;\n")
                 .arg(dashedList(files, QStringLiteral(" | ")))
           + words
           + QStringLiteral("        %1)\n            return\n            ;;\n").arg(dashedList(none, QStringLiteral(" | ")));
}

// The options offered for each command and verb, one case of
// "case \"$command $verb\"".
QString optionCases()
{
    QString cases;
    for (const CommandWords &command : Commands()) {
        // A command without verbs gives one name; a command with verbs gives one name per verb,
        // such as "archive list".
        const QStringList named = command.verbs.isEmpty() ? QStringList{command.command} : [&command] {
            QStringList verbs;
            for (const QString &verb : command.verbs)
                verbs << command.command + QLatin1Char(' ') + verb;
            return verbs;
        }();
        for (const QString &name : named)
            cases += QStringLiteral("            '%1%2') options='%3' ;;\n")
                         .arg(name, command.verbs.isEmpty() ? QStringLiteral(" ") : QString(),
                              dashedList(OptionsOf(name), QStringLiteral(" ")));
    }
    // Before the command (or its verb): what goes with every command.
    return cases + QStringLiteral("            *) options='%1' ;;\n").arg(dashedList(OptionsOf(QString()), QStringLiteral(" ")));
}

}  // namespace

QString BashCompletionScript()
{
    // commands holds every command name, verbed those taking a verb, and verbCases the verb
    // completion for each of these.
    QStringList commands, verbed;
    QString verbCases;
    for (const CommandWords &command : Commands()) {
        commands << command.command;
        if (!command.verbs.isEmpty()) {
            verbed << command.command;
            // With no verb typed yet, the command's verbs are offered. After archive show, export
            // or assess, the next word is completed to "last".
            verbCases += QStringLiteral("        %1)\n"
                                        "            if [[ -z $verb ]]; then\n"
                                        "                COMPREPLY=($(compgen -W '%2' -- \"$cur\"))\n"
                                        "            elif [[ $command == archive && ${words[cword - 1]} == @(show|export|assess) ]]; then\n"
                                        "                COMPREPLY=($(compgen -W 'last' -- \"$cur\"))\n"
                                        "            fi\n"
                                        "            ;;\n")
                             .arg(command.command, command.verbs.join(QLatin1Char(' ')));
        }
    }
    // The scan stops at the first typed word that is a command. A verb is taken only if the next
    // word lies before the word being completed, so "archive li" still completes the verb.
    return QStringLiteral(
               "# bash completion for velt-cli                                -*- shell-script -*-\n"
               "# Made by velt-cli --bash-completion from the table its parser reads.\n"
               "\n"
               "_velt_cli()\n"
               "{\n"
               "    local cur prev words cword\n"
               "    _init_completion || return\n"
               "\n"
               "    case $prev in\n")
           + valueCases()
           + QStringLiteral(
               "    esac\n"
               "\n"
               "    local command='' verb='' i\n"
               "    for ((i = 1; i < cword; i++)); do\n"
               "        case ${words[i]} in\n"
               "            %1)\n"
               "                command=${words[i]}\n"
               "                if [[ $command == @(%2) ]] && ((i + 1 < cword)); then\n"
               "                    verb=${words[i + 1]}\n"
               "                fi\n"
               "                break\n"
               "                ;;\n"
               "        esac\n"
               "    done\n"
               "\n"
               "    if [[ $cur == -* ]]; then\n"
               "        local options\n"
               "        case \"$command $verb\" in\n")
                 .arg(commands.join(QStringLiteral(" | ")), verbed.join(QLatin1Char('|')))
           + optionCases()
           + QStringLiteral(
               "        esac\n"
               "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
               "        return\n"
               "    fi\n"
               "    case $command in\n"
               "        '') COMPREPLY=($(compgen -W '%1' -- \"$cur\")) ;;\n")
                 .arg(commands.join(QLatin1Char(' ')))
           + verbCases
           + QStringLiteral(
               "    esac\n"
               "} &&\n"
               "    complete -F _velt_cli velt-cli\n"
               "\n"
               "# ex: filetype=sh\n");
}

}  // namespace velt::cli
