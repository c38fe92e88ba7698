#pragma once

#include <QStringList>
#include <QtGlobal>

namespace velt {

// While it lives, Qt's messages that begin with one of the given texts are
// dropped; all others go where they went before. Libraries under Qt report
// missing desktop services (no sound server, no launcher) on the terminal in
// English, where the program already tells the user in its own words.
class QuietMessages {
public:
    explicit QuietMessages(QStringList prefixes);
    ~QuietMessages();
    QuietMessages(const QuietMessages &) = delete;
    QuietMessages &operator=(const QuietMessages &) = delete;

private:
    QtMessageHandler previous_ = nullptr;
};

}  // namespace velt
