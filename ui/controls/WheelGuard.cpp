#include "ui/controls/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace ui {

namespace {

// Marks the widget the operator has put the focus in, by a click, the Tab
// key or a shortcut; a window giving its first control the focus as it
// opens, or the program moving it, is not the operator choosing it.
constexpr const char* kOperatorFocus = "ui.operatorFocus";

bool IsValueControl(const QObject* object)
{
    // A scroll bar is a slider, but what it scrolls is the page itself.
    if (qobject_cast<const QScrollBar*>(object))
        return false;
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object)
           || qobject_cast<const QAbstractSlider*>(object);
}

// The wheel passing over it gives it no focus.
void TakeNoWheelFocus(QWidget* control)
{
    if (control->focusPolicy() == Qt::WheelFocus)
        control->setFocusPolicy(Qt::StrongFocus);
}

bool ChosenByOperator(Qt::FocusReason reason)
{
    return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
           || reason == Qt::ShortcutFocusReason;
}

// The focus leaves and comes back without anyone choosing anew: another
// window was up, a popup (a combo box's list) was open, or the menu bar had
// the keys.
bool OnlyPassing(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
           || reason == Qt::MenuBarFocusReason;
}

// As the focus comes to a widget. (Where it goes away is of no account:
// only the widget that has the focus is asked, and a combo box loses it for
// a moment, for no reason given, as its list opens.)
void NoteFocus(QWidget* widget, const QFocusEvent& focus)
{
    if (ChosenByOperator(focus.reason()))
        widget->setProperty(kOperatorFocus, true);
    else if (!OnlyPassing(focus.reason()) && widget->property(kOperatorFocus).isValid())
        widget->setProperty(kOperatorFocus, QVariant());
}

// The value control a widget is or is part of (a spin box's line), within
// its window; nullptr for none.
QWidget* ValueControlAt(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (IsValueControl(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// A click into the control that has the focus already (the one its window
// opened with) chooses it as well: it comes with no new focus.
void NoteClick(QWidget* clicked)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return;
    QWidget* control = ValueControlAt(clicked);
    if (focus == clicked || focus->isAncestorOf(clicked) || (control && (control == focus || control->isAncestorOf(focus))))
        focus->setProperty(kOperatorFocus, true);
}

// Whether the operator has put the focus in the control (or in a part of
// it, such as an editable combo box's line).
bool FocusedByOperator(const QWidget* control)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus)) && focus->property(kOperatorFocus).toBool();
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
    switch (event->type()) {
    case QEvent::Polish:
        if (IsValueControl(watched))
            TakeNoWheelFocus(static_cast<QWidget*>(watched));
        return false;
    case QEvent::MouseButtonPress:
        if (watched->isWidgetType() && static_cast<QMouseEvent*>(event)->spontaneous())
            NoteClick(static_cast<QWidget*>(watched));
        return false;
    case QEvent::FocusIn:
        if (watched->isWidgetType())
            NoteFocus(static_cast<QWidget*>(watched), *static_cast<QFocusEvent*>(event));
        return false;
    case QEvent::Wheel:
        break;
    default:
        return false;
    }
    if (!IsValueControl(watched))
        return false;
    auto* control = static_cast<QWidget*>(watched);
    if (FocusedByOperator(control))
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
