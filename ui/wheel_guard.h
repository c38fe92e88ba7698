#pragma once

namespace velt {

// No combo box, spin box or slider in any window changes by the mouse
// wheel unless it has the keyboard focus: a wheel turned to scroll a window
// over one passes to the window, so that nothing changes that nobody
// touched. Installed once for the application; every window calls it.
void GuardWheelChanges();

}  // namespace velt
