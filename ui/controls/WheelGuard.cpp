#include "ui/controls/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace ui {

namespace {

bool IsValueControl(const QObject* object)
{
    // A scroll bar is a slider, but what it scrolls is the page itself.
    if (qobject_cast<const QScrollBar*>(object))
        return false;
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object)
           || qobject_cast<const QAbstractSlider*>(object);
}

// The scroll area the control lies in (not one of its own parts: a combo
// box's list is a scroll area too).
QAbstractScrollArea* PageOf(QWidget* control)
{
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

bool CWheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish && IsValueControl(watched)) {
        auto* control = static_cast<QWidget*>(watched);
        // The wheel passing over it gives it no focus.
        if (control->focusPolicy() == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel || !IsValueControl(watched))
        return false;
    auto* control = static_cast<QWidget*>(watched);
    if (control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()))
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (QAbstractScrollArea* page = PageOf(control)) {
        QWidget* viewport = page->viewport();
        const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
        QWheelEvent scroll(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                           wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(viewport, &scroll);
    }
    // Handled: it goes to no parent that would read it as its own.
    wheel->accept();
    return true;
}

void InstallWheelGuard(QCoreApplication& app)
{
    static QPointer<CWheelGuard> guard;
    if (guard)
        return;
    guard = new CWheelGuard(&app);
    app.installEventFilter(guard);
}

} // namespace ui
