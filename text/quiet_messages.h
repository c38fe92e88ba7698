#pragma once

#include <QStringList>
#include <QtGlobal>

namespace velt {

// The program's one way of keeping Qt's own messages off the terminal.
// While an instance lives, Qt's messages that begin with one of its texts
// are dropped; all others go where they went before, and a fatal message
// always goes. Libraries under Qt report missing desktop services (no sound
// server, no launcher) on the terminal in English where the program already
// tells the user in its own words; the command-line tools, whose standard
// error carries their own messages, keep every remark of Qt and its
// database drivers off it for their whole run (kEveryMessage).
//
// Instances nest, innermost last; they are made and dropped on one thread,
// and the messages of every thread pass the same filter meanwhile.
class QuietMessages {
public:
    explicit QuietMessages(QStringList prefixes);
    ~QuietMessages();
    QuietMessages(const QuietMessages &) = delete;
    QuietMessages &operator=(const QuietMessages &) = delete;

private:
    QStringList prefixes_;
};

// Matches every message.
inline const QStringList kEveryMessage = {QString()};

// What a tool keeps off its standard error: everything of Qt's, unless
// VELT_DEBUG is set, when nothing is.
QStringList ToolQuietPrefixes();

}  // namespace velt
