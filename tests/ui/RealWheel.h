#pragma once
// A turn of the mouse wheel over a point of a shown window, delivered as the
// window system delivers one: to the widget under the pointer, as an event
// from outside the program, so that the application passes it up to the
// parents that do not take it and gives the focus by the widgets' policies
// on the way.
#include <QApplication>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

namespace testsupport {

// One notch (down for a negative number of notches) at pos of widget.
inline bool WheelAt(QWidget* widget, QPoint pos, int notches = -1, Qt::Orientation orientation = Qt::Vertical)
{
    QWidget* window = widget->window();
    const QPoint inWindow = widget->mapTo(window, pos);
    QWidget* target = window->childAt(inWindow);
    if (!target)
        target = window;
    const QPoint local = target->mapFrom(window, inWindow);
    const QPoint delta = orientation == Qt::Vertical ? QPoint(0, 120 * notches) : QPoint(120 * notches, 0);
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized,
                      QPointingDevice::primaryPointingDevice());
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    const bool taken = QApplication::instance()->notify(target, &wheel);
    QCoreApplication::processEvents();
    return taken;
}

// At the middle of the widget.
inline bool WheelOver(QWidget* widget, int notches = -1)
{
    return WheelAt(widget, widget->rect().center(), notches);
}

} // namespace testsupport
