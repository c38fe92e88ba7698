#pragma once

class QWidget;

namespace velt {

// SIGTERM and SIGINT (a session's logout, systemd, kill, Ctrl+C in the
// terminal that started the program) close the main window as "Выход" does:
// the run under way gets its end, and what waits for the archive is
// committed before the program ends. The handler only writes a byte; the
// window is closed from the event loop.
void CloseOnEndSignals(QWidget *mainWindow);

}  // namespace velt
