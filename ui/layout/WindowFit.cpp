#include "ui/layout/WindowFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

QWidget* TopOf(QWidget* window)
{
    return window ? window->window() : nullptr;
}

// What the window manager's frame adds to the window, as far as it is
// known: a frame not known yet (before the window is shown, or before the
// window manager has framed it) is allowed for as one title bar.
QSize FrameExtra(const QWidget* top)
{
    if (top->windowFlags() & Qt::FramelessWindowHint)
        return QSize(0, 0);
    QSize extra(0, 0);
    if (top->isVisible())
        extra = top->frameGeometry().size() - top->size();
    extra.setHeight(std::max(extra.height(), top->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, top)));
    return extra;
}

class FitFilter : public QObject {
public:
    explicit FitFilter(QWidget* window) : QObject(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || watched != parent())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!m_fitted) {
            m_fitted = true;
            FitToScreen(window);
        } else {
            KeepOnScreen(window);
        }
        return false;
    }

private:
    bool m_fitted = false;
};

} // namespace

QRect AvailableArea(const QWidget* window)
{
    const QWidget* top = window ? window->window() : nullptr;
    QScreen* screen = nullptr;
    if (top) {
        // A window not made yet opens where its parent is.
        screen = !top->windowHandle() && top->parentWidget() ? top->parentWidget()->screen() : top->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
}

QSize WindowRoom(const QWidget* window)
{
    const QWidget* top = window ? window->window() : nullptr;
    const QSize area = AvailableArea(top).size();
    if (!top)
        return area;
    return (area - FrameExtra(top)).expandedTo(QSize(1, 1));
}

void BringToFront(QWidget* window)
{
    QWidget* top = TopOf(window);
    if (!top)
        return;
    if (top->windowState() & Qt::WindowMinimized)
        top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    top->show();
    top->raise();
    top->activateWindow();
}

void FitToScreen(QWidget* window)
{
    QWidget* top = TopOf(window);
    if (!top)
        return;
    const QSize room = WindowRoom(top);
    QSize want = top->sizeHint();
    if (!want.isValid())
        want = top->size();
    // A page that scrolls up and down needs room for its scroll bar beside
    // it.
    if (want.height() > room.height() && top->findChild<CFitScrollArea*>())
        want.rwidth() += top->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, top);
    top->resize(want);
    KeepOnScreen(top);
}

void KeepOnScreen(QWidget* window)
{
    QWidget* top = TopOf(window);
    if (!top)
        return;
    const QSize room = WindowRoom(top);
    if (top->width() > room.width() || top->height() > room.height())
        top->resize(top->size().boundedTo(room));
    if (!top->isVisible())
        return;
    const QRect area = AvailableArea(top);
    const QRect frame = top->frameGeometry();
    QPoint at = frame.topLeft();
    if (frame.right() > area.right())
        at.rx() -= frame.right() - area.right();
    if (frame.bottom() > area.bottom())
        at.ry() -= frame.bottom() - area.bottom();
    at.setX(std::max(at.x(), area.left()));
    at.setY(std::max(at.y(), area.top()));
    if (at != frame.topLeft())
        top->move(at);
}

void FitWhenShown(QWidget* window)
{
    if (QWidget* top = TopOf(window))
        top->installEventFilter(new FitFilter(top));
}

CFitScrollArea::CFitScrollArea(QWidget* page, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(page);
}

QSize CFitScrollArea::sizeHint() const
{
    const QWidget* page = widget();
    if (!page)
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return page->sizeHint().expandedTo(page->minimumSizeHint()) + QSize(frame, frame);
}

} // namespace ui
