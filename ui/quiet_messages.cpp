#include "ui/quiet_messages.h"

#include <QMutex>

namespace velt {

namespace {

// One filter at a time, on the GUI thread; the lock keeps a message from
// another thread from seeing it half set up.
QMutex g_lock;
QStringList g_prefixes;
QtMessageHandler g_previous = nullptr;

void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&g_lock);
        for (const QString &prefix : std::as_const(g_prefixes))
            if (message.startsWith(prefix))
                return;
        previous = g_previous;
    }
    if (previous)
        previous(type, context, message);
    else
        qt_message_output(type, context, message);
}

}  // namespace

QuietMessages::QuietMessages(QStringList prefixes)
{
    QMutexLocker lock(&g_lock);
    g_prefixes = std::move(prefixes);
    previous_ = qInstallMessageHandler(filter);
    g_previous = previous_;
}

QuietMessages::~QuietMessages()
{
    QMutexLocker lock(&g_lock);
    qInstallMessageHandler(previous_);
    g_prefixes.clear();
    g_previous = nullptr;
}

}  // namespace velt
