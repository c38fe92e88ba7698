/*
 * Turns SIGTERM and SIGINT into a close of the main window through a socket pair. The signal
 * handler writes one byte to one end, and a QSocketNotifier on the other end reads it in the event
 * loop and closes the window. Elsewhere the function does nothing.
 */
#include "app/end_signals.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velt {

#ifdef Q_OS_UNIX

namespace {

// Index 0 is written by the handler and index 1 is read by the notifier; both stay -1 until the
// first successful call.
int g_wake[2] = {-1, -1};

void onEndSignal(int)
{
    const char byte = 1;
    // Writing one byte is all the handler does, and the result is ignored.
    [[maybe_unused]] const auto written = ::write(g_wake[0], &byte, 1);
}

}  // namespace

void CloseOnEndSignals(QWidget *mainWindow)
{
    // Later calls reuse the existing pair. If socketpair fails, no handler is installed and the
    // signals keep their default action.
    if (g_wake[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_wake) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_wake[1], QSocketNotifier::Read, mainWindow);
    // The QPointer keeps a window that is already destroyed from being closed.
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [window = QPointer<QWidget>(mainWindow)] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_wake[1], &byte, 1);
        if (window)
            window->close();
    });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

#else

// Windows ends a window program by its window messages, which close the
// main window already.
void CloseOnEndSignals(QWidget *) {}

#endif

}  // namespace velt
