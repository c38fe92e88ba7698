#pragma once

class QWidget;

namespace velt {

// A visible window is hidden; a hidden one is shown, non-modal, in front.
void ToggleWindow(QWidget *window);
// Lays a window out, makes it no larger than the screen that holds the
// window it belongs to (the main window), and centres it there.
void FitOnScreen(QWidget *window);
// Shows a window, or brings it to the front when it is already visible.
void ShowInFront(QWidget *window);

}  // namespace velt
