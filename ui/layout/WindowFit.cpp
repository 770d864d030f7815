#include "ui/layout/WindowFit.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace ui {

namespace {

QWidget* TopOf(QWidget* window)
{
    return window ? window->window() : nullptr;
}

bool HasFrame(const QWidget* top)
{
    return !(top->windowFlags() & Qt::FramelessWindowHint);
}

QMargins Larger(const QMargins& a, const QMargins& b)
{
    return QMargins(std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::max(a.right(), b.right()),
                    std::max(a.bottom(), b.bottom()));
}

// The frame the window manager has drawn around a shown window; none while
// it has drawn none.
QMargins DrawnFrame(const QWidget* top)
{
    if (!top->isVisible() || !HasFrame(top))
        return {};
    const QRect f = top->frameGeometry();
    const QRect g = top->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

// The frame allowed for where none is drawn yet: the largest drawn around
// any of the program's windows, and at least a title bar and a window's
// border as the style draws them.
QMargins AllowedFrame(const QWidget* top)
{
    const QStyle* style = top->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, top);
    QMargins frame(border, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, top), border, border);
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != top && w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
            frame = Larger(frame, DrawnFrame(w));
    return frame;
}

// Moves a top-level window so that its frame, as allowed for, starts at
// at. The window's contents are placed: a position that counts the frame
// means one thing before the window manager has framed the window and
// another after.
void MoveFrameTo(QWidget* top, const QPoint& at)
{
    const QPoint now = FrameRect(top).topLeft();
    if (at == now)
        return;
    const QMargins frame = FrameMargins(top);
    top->setGeometry(QRect(at + QPoint(frame.left(), frame.top()), top->size()));
}

// The windows the rule fits, as they open: the program's own windows with
// a place of their own on the screen. Menus, tips, drags, windows that are
// never on the screen and windows whose state places them are left alone.
bool Fits(const QWidget* w)
{
    if (!w->isWindow() || w->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    const Qt::WindowType type = w->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet && type != Qt::Tool)
        return false;
    if (w->windowFlags() & (Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput))
        return false;
    return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// The least size a window is made for the room beside its opener's
// buttons: what its layout needs, and never under half its size.
QSize LeastForClearance(const QWidget* top)
{
    QSize least = top->size() / 2;
    if (const QSize needed = top->minimumSizeHint(); needed.isValid())
        least = least.expandedTo(needed);
    return least.boundedTo(top->size());
}

// Places a window that opens: on its screen, then clear of its opener.
void PlaceOpened(QWidget* top)
{
    KeepOnScreen(top);
    if (!HasFrame(top))
        return;
    const QWidget* opener = Opener(top);
    const std::vector<QRect> buttons = ButtonsToKeepClear(opener);
    if (buttons.empty())
        return;
    // Beside the opener where there is room, unless it is a message about
    // it; else off its buttons, shorter where it must be.
    if (!qobject_cast<const QMessageBox*>(top) && PlaceClearOf(top, {FrameRect(opener)}))
        return;
    PlaceClearOf(top, buttons, LeastForClearance(top));
}

class WindowFitter : public QObject {
public:
    explicit WindowFitter(QObject* parent) : QObject(parent) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Sent once a window has been shown: after its own show handling
        // (a dialog centred over its parent, a window at its stored place)
        // and before anything of it is painted.
        if (event->type() == QEvent::ShowToParent && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (Fits(w)) {
                PlaceOpened(w);
                Remember(w);
            }
        } else if (event->type() == QEvent::Expose && watched->isWindowType()) {
            FirstSeen(static_cast<QWindow*>(watched));
        }
        return false;
    }

private:
    void Remember(QWidget* w)
    {
        Forget(w);
        m_opened.emplace_back(w);
    }

    void Forget(const QWidget* w)
    {
        m_opened.erase(std::remove_if(m_opened.begin(), m_opened.end(),
                                      [w](const QPointer<QWidget>& o) { return !o || o == w; }),
                       m_opened.end());
    }

    // A window manager frames a window as it maps it, and only then are
    // the frame and the window's place on the screen what they will be:
    // the window is placed again as it first appears (where it is placed
    // right already, that moves nothing).
    void FirstSeen(QWindow* handle)
    {
        if (!handle->isExposed())
            return;
        for (const QPointer<QWidget>& o : m_opened) {
            if (!o || o->windowHandle() != handle)
                continue;
            QWidget* w = o;
            Forget(w);
            if (Fits(w))
                PlaceOpened(w);
            return;
        }
    }

    std::vector<QPointer<QWidget>> m_opened;
};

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

QMargins FrameMargins(const QWidget* window)
{
    const QWidget* top = window ? window->window() : nullptr;
    if (!top || !HasFrame(top))
        return {};
    return Larger(DrawnFrame(top), AllowedFrame(top));
}

QRect FrameRect(const QWidget* window)
{
    const QWidget* top = window ? window->window() : nullptr;
    return top ? top->geometry().marginsAdded(FrameMargins(top)) : QRect();
}

QSize WindowRoom(const QWidget* window)
{
    const QWidget* top = window ? window->window() : nullptr;
    const QSize area = AvailableArea(top).size();
    if (!top)
        return area;
    const QMargins frame = FrameMargins(top);
    return (area - QSize(frame.left() + frame.right(), frame.top() + frame.bottom())).expandedTo(QSize(1, 1));
}

QWidget* Opener(const QWidget* window)
{
    const QWidget* top = window ? window->window() : nullptr;
    if (!top)
        return nullptr;
    if (QWidget* parent = top->parentWidget())
        return parent->window();
    if (const QWindow* handle = top->windowHandle(); handle && handle->transientParent())
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == handle->transientParent())
                return w;
    QWidget* active = QApplication::activeWindow();
    return active != top ? active : nullptr;
}

std::vector<QRect> ButtonsToKeepClear(const QWidget* opener)
{
    std::vector<QRect> buttons;
    if (!opener || !opener->isVisible() || qobject_cast<const QMainWindow*>(opener))
        return buttons;
    for (const QWidget* b : opener->findChildren<QWidget*>()) {
        if (!qobject_cast<const QPushButton*>(b) && !qobject_cast<const QToolButton*>(b))
            continue;
        if (b->window() != opener || !b->isVisible())
            continue;
        // Only what is in sight of it: a button scrolled out of a page is
        // not.
        const QRect seen = b->visibleRegion().boundingRect();
        if (!seen.isEmpty())
            buttons.emplace_back(b->mapToGlobal(seen.topLeft()), seen.size());
    }
    return buttons;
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
    const QRect frame = FrameRect(top);
    QPoint at = frame.topLeft();
    if (frame.right() > area.right())
        at.rx() -= frame.right() - area.right();
    if (frame.bottom() > area.bottom())
        at.ry() -= frame.bottom() - area.bottom();
    at.setX(std::max(at.x(), area.left()));
    at.setY(std::max(at.y(), area.top()));
    MoveFrameTo(top, at);
}

void FitWhenShown(QWidget* window)
{
    if (QWidget* top = TopOf(window))
        top->installEventFilter(new FitFilter(top));
}

bool PlaceClearOf(QWidget* window, const std::vector<QRect>& keep, QSize least)
{
    QWidget* top = TopOf(window);
    if (!top)
        return false;
    const QRect area = AvailableArea(top);
    const QMargins frame = FrameMargins(top);
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QRect now = FrameRect(top);
    const int gap = std::max(1, top->fontMetrics().averageCharWidth());
    const auto clear = [&](const QRect& r) {
        if (!area.contains(r))
            return false;
        for (const QRect& k : keep)
            if (r.intersects(k))
                return false;
        return true;
    };
    // The place nearest to where the window is for a frame of that size:
    // where it is, or against an edge of the area or of something it keeps
    // clear of, along either axis.
    const auto nearest = [&](const QSize& size) -> std::optional<QPoint> {
        const QPoint from(std::clamp(now.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width())),
                          std::clamp(now.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
        std::vector<int> xs{from.x(), area.left(), area.right() + 1 - size.width()};
        std::vector<int> ys{from.y(), area.top(), area.bottom() + 1 - size.height()};
        for (const QRect& k : keep) {
            xs.push_back(k.right() + 1 + gap);
            xs.push_back(k.left() - gap - size.width());
            ys.push_back(k.bottom() + 1 + gap);
            ys.push_back(k.top() - gap - size.height());
        }
        std::optional<QPoint> best;
        for (int x : xs)
            for (int y : ys) {
                const QPoint at(x, y);
                if (!clear(QRect(at, size)))
                    continue;
                if (!best || (at - now.topLeft()).manhattanLength() < (*best - now.topLeft()).manhattanLength())
                    best = at;
            }
        return best;
    };
    if (const std::optional<QPoint> at = nearest(now.size())) {
        MoveFrameTo(top, *at);
        return true;
    }
    if (!least.isValid() || least.isEmpty())
        return false;
    // Smaller: the tallest frame that has a place at the window's width,
    // else at the narrowest, and then the widest at that height.
    const QSize leastFrame = least.boundedTo(top->size()) + extra;
    const auto largest = [&](int low, int high, const auto& sized) {
        if (!nearest(sized(low)))
            return -1;
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            if (nearest(sized(mid)))
                low = mid;
            else
                high = mid - 1;
        }
        return low;
    };
    int width = now.width();
    int height = largest(leastFrame.height(), now.height(), [&](int h) { return QSize(width, h); });
    if (height < 0) {
        height = leastFrame.height();
        width = largest(leastFrame.width(), now.width(), [&](int w) { return QSize(w, height); });
        if (width < 0)
            return false;
        height = largest(height, now.height(), [&](int h) { return QSize(width, h); });
    }
    const QSize size = QSize(width, height) - extra;
    const std::optional<QPoint> at = nearest(QSize(width, height));
    if (!at)
        return false;
    // It opens at that size: the least size it keeps from its opening is
    // no more than that.
    top->setMinimumSize(top->minimumSize().boundedTo(size));
    top->resize(size);
    MoveFrameTo(top, *at);
    return true;
}

void InstallWindowFit()
{
    static QPointer<WindowFitter> installed;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || installed)
        return;
    installed = new WindowFitter(app);
    app->installEventFilter(installed);
}

// Every program with windows that links this file has the rule.
Q_COREAPP_STARTUP_FUNCTION(InstallWindowFit)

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
