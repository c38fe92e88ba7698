#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace velt {

// The tools' standard error carries their own messages, which name the
// cause; Qt's and its database drivers' remarks ("QPSQLDriver::rollbackTransaction:
// Database not open", a server's WARNING lines, the GUI library's notes on
// its run-time folder) would only bury them. VELT_DEBUG=1 shows them.
inline void QuietQtMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("VELT_DEBUG"))
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace velt
