#include "text/quiet_messages.h"

#include <QMutex>

#include <vector>

namespace velt {

namespace {

// The filters in force, innermost last, and the handler that was there
// before the first; the lock keeps a message from another thread from
// seeing them half changed.
QMutex g_lock;
std::vector<const QStringList *> g_filters;
QtMessageHandler g_previous = nullptr;

bool dropped(QtMsgType type, const QString &message)
{
    if (type == QtFatalMsg)
        return false;
    for (const QStringList *prefixes : g_filters)
        for (const QString &prefix : *prefixes)
            if (message.startsWith(prefix))
                return true;
    return false;
}

void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&g_lock);
        if (dropped(type, message))
            return;
        previous = g_previous;
    }
    if (previous)
        previous(type, context, message);
    else
        qt_message_output(type, context, message);
}

}  // namespace

QuietMessages::QuietMessages(QStringList prefixes) : prefixes_(std::move(prefixes))
{
    QMutexLocker lock(&g_lock);
    if (g_filters.empty())
        g_previous = qInstallMessageHandler(filter);
    g_filters.push_back(&prefixes_);
}

QuietMessages::~QuietMessages()
{
    QMutexLocker lock(&g_lock);
    std::erase(g_filters, &prefixes_);
    if (g_filters.empty()) {
        qInstallMessageHandler(g_previous);
        g_previous = nullptr;
    }
}

QStringList ToolQuietPrefixes()
{
    return qEnvironmentVariableIsSet("VELT_DEBUG") ? QStringList() : kEveryMessage;
}

}  // namespace velt
