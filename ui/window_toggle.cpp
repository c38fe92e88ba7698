#include "ui/window_toggle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace velt {

void FitOnScreen(QWidget *window)
{
    // The screen of the window this one belongs to, where the user looks.
    const QWidget *anchor = window->parentWidget() ? window->parentWidget()->window() : QApplication::activeWindow();
    const QScreen *screen = anchor && anchor != window ? anchor->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Laid out first: its size is what its contents need, not a default.
    window->ensurePolished();
    if (window->layout())
        window->layout()->activate();
    const QRect room = screen->availableGeometry();
    // The frame the window manager adds is not known before the first show;
    // what it usually takes is left for it.
    const int frameRoom = window->isVisible() ? 0 : 40;
    // A window nobody sized yet takes what its contents ask for, not Qt's
    // default 640 x 480.
    QSize size = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
    size = size.expandedTo(window->minimumSizeHint()).expandedTo(window->minimumSize());
    size = size.boundedTo(QSize(room.width() - frameRoom / 2, room.height() - frameRoom));
    window->resize(size);
    QRect frame = window->frameGeometry();
    frame.moveCenter(room.center());
    window->move(std::max(frame.left(), room.left()), std::max(frame.top(), room.top()));
}

void ShowInFront(QWidget *window)
{
    // Placed the first time it is shown, laid out and within the screen;
    // afterwards it stays where the user put it.
    if (!window->property("velt-placed").toBool()) {
        FitOnScreen(window);
        window->setProperty("velt-placed", true);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void ToggleWindow(QWidget *window)
{
    if (window->isVisible())
        window->close();
    else
        ShowInFront(window);
}

}  // namespace velt
