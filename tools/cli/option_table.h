#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

namespace velt::cli {

// velt-cli's commands and options in one table: the parser reads the
// command line by it, and the shell's completion is made from it, so that
// neither knows an option the other does not.

// The commands that talk to the meter.
inline const QStringList kMeterCommands = {"identify", "read", "memory", "set-clock", "monitor", "download"};

// A command's first word and the verbs it takes ("archive" "export").
struct CommandWords {
    QString command;
    QStringList verbs;
};
const QList<CommandWords> &Commands();

// Every option the parser takes, publishing's included.
QList<QCommandLineOption> AllOptions();

// Which commands a group of options goes with, each named by its first
// word, or "archive" and its verb ("archive export"); the refusal when one
// is given with another command. An option in no group goes with all.
struct OptionUse {
    QStringList options;
    QStringList commands;
    const char *refusal;
};
const QList<OptionUse> &OptionUses();

// The options that go with a command so named: those of its groups and
// those of none, by their longest name.
QStringList OptionsOf(const QString &named);

// What completes an option's value: a file, the system's serial ports, one
// of a few words, or nothing (any text, a number).
enum class ValueCompletion { None, File, Port, Words };
ValueCompletion ValueCompletionOf(const QString &option);
// The words for ValueCompletion::Words.
QStringList ValueWordsOf(const QString &option);

}  // namespace velt::cli
