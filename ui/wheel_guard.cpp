#include "ui/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace velt {

namespace {

// The control a widget belongs to: a spin box's line edit is part of it.
QWidget *controlOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QAbstractSlider *>(w))
            return w;
    return nullptr;
}

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        QWidget *control = controlOf(static_cast<QWidget *>(watched));
        if (!control || control->hasFocus() || !control->parentWidget())
            return false;
        // The wheel goes to what holds the control (a scroll area scrolls);
        // the control itself never sees it.
        QCoreApplication::sendEvent(control->parentWidget(), event);
        return true;
    }
};

}  // namespace

void GuardWheelChanges()
{
    static WheelGuard *guard = nullptr;
    if (guard || !qApp)
        return;
    guard = new WheelGuard(qApp);
    qApp->installEventFilter(guard);
}

}  // namespace velt
