#include "ui/layout/WindowFit.h"

#include "ui/layout/WindowManagerFrame.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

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

bool PlacedBySystem(const QWidget* w)
{
    return w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized);
}

// The frame the window system says is drawn around a window; nothing while
// it has said none (before the window manager has framed the window, the
// window system knows no frame).
std::optional<QMargins> DrawnFrame(const QWidget* top)
{
    const QRect f = top->frameGeometry();
    const QRect g = top->geometry();
    if (f == g)
        return std::nullopt;
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

// The frame drawn around another shown window of the program: one of the
// same kind where there is one, the window manager framing its windows
// alike. A maximised window may be framed otherwise, and is not asked.
std::optional<QMargins> FrameOfOthers(const QWidget* top)
{
    std::optional<QMargins> any;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w == top || !w->isVisible() || !HasFrame(w) || PlacedBySystem(w) ||
            (w->windowType() != Qt::Window && w->windowType() != Qt::Dialog))
            continue;
        if (const std::optional<QMargins> drawn = DrawnFrame(w)) {
            if (w->windowType() == top->windowType())
                return drawn;
            if (!any)
                any = drawn;
        }
    }
    return any;
}

// Where a window's contents stand in its frame, as the window system gives
// a frame it has drawn.
QPoint ContentsOffset(const QWidget* top)
{
    if (!HasFrame(top))
        return {};
    std::optional<QMargins> m = DrawnFrame(top);
    if (!m)
        m = AskFrameOfWindowManager(top->windowHandle(), FrameCount::AsDrawn);
    if (!m)
        m = FrameOfOthers(top);
    return m ? QPoint(m->left(), m->top()) : QPoint();
}

// Whether the frame the window will have is known: drawn around it, told
// by the window manager, drawn around a window like it, or none at all.
bool FrameKnown(const QWidget* top)
{
    return !HasFrame(top) || DrawnFrame(top) || AskFrameOfWindowManager(top->windowHandle()) || FrameOfOthers(top);
}

// Puts a top-level window, frame and all, at frame (its size less the
// frame is the window's). With no frame known the window is placed by its
// frame's corner, which the window manager keeps where it is asked.
void SetFrameRect(QWidget* top, const QRect& frame)
{
    const QMargins m = FrameMargins(top);
    QRect inside = frame.marginsRemoved(m);
    if (FrameKnown(top) || !top->windowHandle()) {
        // Its contents stand where the window system will say they do once
        // the frame is drawn: the frame's corner, read back then, is the
        // one asked for.
        inside.moveTopLeft(frame.topLeft() + ContentsOffset(top));
        if (inside != top->geometry())
            top->setGeometry(inside);
        return;
    }
    if (inside.size() != top->size())
        top->resize(inside.size());
    top->windowHandle()->setFramePosition(frame.topLeft());
    top->setAttribute(Qt::WA_Moved);
}

// The place nearest to frame's inside area, moved no further than that
// needs; a frame larger than the area keeps its top-left corner in it.
QRect Within(QRect frame, const QRect& area)
{
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    return frame;
}

// The place for a frame nearest to where it is, within area, where it
// covers none of the rectangles in keep. Where there is none at its size
// and least is not empty, it is made smaller, down to least (frame and
// all), for that, as large as the place allows. None where there is no
// such place.
std::optional<QRect> ClearPlace(const QRect& now, const QRect& area, const std::vector<QRect>& keep, QSize least,
                                int gap)
{
    const auto clear = [&](const QRect& r) {
        if (!area.contains(r))
            return false;
        for (const QRect& k : keep)
            if (r.intersects(k))
                return false;
        return true;
    };
    // Where it is, or against an edge of the area or of something it
    // keeps clear of, along either axis.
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
    if (const std::optional<QPoint> at = nearest(now.size()))
        return QRect(*at, now.size());
    if (least.isEmpty())
        return std::nullopt;
    // Smaller: the tallest that has a place at the window's width, else at
    // the narrowest, and then the widest at that height.
    least = least.boundedTo(now.size());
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
    int height = largest(least.height(), now.height(), [&](int h) { return QSize(width, h); });
    if (height < 0) {
        height = least.height();
        width = largest(least.width(), now.width(), [&](int w) { return QSize(w, height); });
        if (width < 0)
            return std::nullopt;
        height = largest(height, now.height(), [&](int h) { return QSize(width, h); });
    }
    const std::optional<QPoint> at = nearest(QSize(width, height));
    if (!at)
        return std::nullopt;
    return QRect(*at, QSize(width, height));
}

// The windows the rule places, as they open: the program's own windows
// with a place of their own on the screen. Menus, tips, drags, windows
// that are never on the screen and windows whose state places them are
// left alone.
bool Fits(const QWidget* w)
{
    if (!w->isWindow() || w->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    const Qt::WindowType type = w->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet && type != Qt::Tool)
        return false;
    if (w->windowFlags() & (Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput))
        return false;
    return !PlacedBySystem(w);
}

// The size a window opens at: the one it chose, else what its layout asks
// for (with room for the scroll bar of a page that will scroll up and
// down); no larger than its room.
QSize OpeningSize(const QWidget* top, const QSize& room)
{
    QSize want = top->size();
    if (!top->testAttribute(Qt::WA_Resized) && top->sizeHint().isValid()) {
        want = top->sizeHint().expandedTo(top->minimumSize()).boundedTo(top->maximumSize());
        if (want.height() > room.height() && top->findChild<CFitScrollArea*>())
            want.rwidth() += top->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, top);
    }
    return want.boundedTo(room);
}

constexpr const char* kLeastUsable = "ui.leastUsableSize";

// The least size a window is made for the room beside its opener's
// buttons: what its layout needs, the least it is of use at, and never
// under half its size.
QSize LeastForClearance(const QWidget* top, const QSize& size)
{
    QSize least = size / 2;
    if (const QSize needed = top->minimumSizeHint(); needed.isValid())
        least = least.expandedTo(needed);
    if (const QSize usable = top->property(kLeastUsable).toSize(); usable.isValid())
        least = least.expandedTo(usable);
    return least.boundedTo(size);
}

// A dialog laid out top to bottom whose layout is taller than its room
// has everything above its row of buttons put on a page that scrolls.
// Left as it is where the layout holds anything but widgets and spaces (a
// nested layout is not moved), or no row of buttons.
void ScrollWhatDoesNotFit(QWidget* dialog)
{
    auto* box = qobject_cast<QBoxLayout*>(dialog->layout());
    if (!box || box->direction() != QBoxLayout::TopToBottom ||
        box->totalMinimumSize().height() <= WindowRoom(dialog).height())
        return;
    int buttons = -1;
    for (int i = 0; i < box->count(); ++i) {
        QLayoutItem* item = box->itemAt(i);
        if (item->layout())
            return;
        if (qobject_cast<QDialogButtonBox*>(item->widget()))
            buttons = i;
    }
    if (buttons <= 0)
        return;
    auto* page = new QWidget;
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(box->spacing());
    for (int moved = 0; moved < buttons; ++moved) {
        const int stretch = box->stretch(0);
        QLayoutItem* item = box->takeAt(0);
        if (QWidget* w = item->widget()) {
            rows->addWidget(w, stretch);
            delete item;
        } else {
            rows->addItem(item);
        }
    }
    auto* area = new CFitScrollArea(page);
    // It scrolls up and down only: as wide as the page beside the bar.
    area->setMinimumWidth(page->minimumSizeHint().width() + 2 * area->frameWidth() +
                          area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area));
    box->insertWidget(0, area, 1);
}

// Keeps the window it watches on the screen when it grows while shown.
class GrowthWatch : public QObject {
public:
    explicit GrowthWatch(QWidget* window) : QObject(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            auto* w = static_cast<QWidget*>(watched);
            const auto* resize = static_cast<const QResizeEvent*>(event);
            if (w->isVisible() && (resize->size().width() > resize->oldSize().width() ||
                                   resize->size().height() > resize->oldSize().height()))
                // Once the layout that grew it has placed everything.
                QTimer::singleShot(0, w, [w] { KeepOnScreen(w); });
        }
        return false;
    }
};

class WindowFitter : public QObject {
public:
    explicit WindowFitter(QObject* parent) : QObject(parent) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Before a dialog shows for the first time, while its parts can
        // still be moved without being shown again.
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && qobject_cast<QDialog*>(w) && Fits(w))
                ScrollWhatDoesNotFit(w);
            return false;
        }
        // A window's own handle is shown after the window has handled its
        // show (a dialog centred, a window at its stored place) and before
        // the window system shows it.
        if (event->type() == QEvent::Show && watched->isWindowType()) {
            if (QWidget* w = WidgetOf(static_cast<QWindow*>(watched)); w && Fits(w))
                Place(w);
        } else if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            const auto* w = static_cast<const QWidget*>(watched);
            if (w->isWindow() && Fits(w) && HasFrame(w))
                m_leftAt[Kind(w)] = w->frameGeometry().topLeft();
        }
        return false;
    }

private:
    // A window's kind: its class and that of the window it was opened from.
    static std::string Kind(const QWidget* w)
    {
        const QWidget* opener = Opener(w);
        return std::string(w->metaObject()->className()) + " from " +
               (opener ? opener->metaObject()->className() : "none");
    }

    static QWidget* WidgetOf(const QWindow* handle)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == handle)
                return w;
        return nullptr;
    }

    void Place(QWidget* top)
    {
        const bool ownPlace = top->testAttribute(Qt::WA_Moved);
        const bool dialog = qobject_cast<const QDialog*>(top) != nullptr;
        const QRect area = AvailableArea(top);
        const QMargins m = FrameMargins(top);
        // A dialog is no smaller than its layout can be: what cannot shrink
        // stands past the screen's edge rather than over another control. (A
        // main window measures its least size by its room, and a window
        // without a layout lays itself out at any size.)
        const bool layoutBound = top->layout() && !qobject_cast<const QMainWindow*>(top);
        const QSize layoutLeast = layoutBound ? top->minimumSizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
        const QSize size = OpeningSize(top, WindowRoom(top)).expandedTo(layoutLeast);
        // It opens at that size, and keeps it as its least where it was
        // asked to keep more.
        if (size.width() < top->minimumWidth() || size.height() < top->minimumHeight())
            top->setMinimumSize(top->minimumSize().boundedTo(size));
        if (!ownPlace && !dialog) {
            // The window manager places it.
            if (size != top->size())
                top->resize(size);
            return;
        }
        QRect frame(top->frameGeometry().topLeft(), size.grownBy(m));
        const QWidget* opener = Opener(top);
        if (!ownPlace && opener && opener->isVisible() && !(opener->windowState() & Qt::WindowMinimized))
            frame.moveCenter(FrameRect(opener).center());
        const auto left = m_leftAt.find(Kind(top));
        const bool whereLeft = ownPlace && left != m_leftAt.end() && left->second == frame.topLeft();
        frame = Within(frame, area);
        if (HasFrame(top))
            frame = ClearOfOpener(top, frame, area, m, !whereLeft);
        if (frame.size() != size.grownBy(m))
            top->setMinimumSize(top->minimumSize().boundedTo(frame.size().shrunkBy(m)));
        SetFrameRect(top, frame);
        // Shown again, it stands where it is left.
        top->setAttribute(Qt::WA_Moved);
    }

    // A window opened from a dialog stands beside it where the screen has
    // room, unless it is a message about it or opened where the operator
    // left the last of its kind; else, and there, off its buttons, shorter
    // where it must be.
    static QRect ClearOfOpener(const QWidget* top, const QRect& frame, const QRect& area, const QMargins& m,
                               bool beside)
    {
        const QWidget* opener = Opener(top);
        const std::vector<QRect> buttons = ButtonsToKeepClear(opener);
        if (buttons.empty())
            return frame;
        const int gap = std::max(1, top->fontMetrics().averageCharWidth());
        if (beside && !qobject_cast<const QMessageBox*>(top))
            if (const std::optional<QRect> place = ClearPlace(frame, area, {FrameRect(opener)}, {}, gap))
                return *place;
        const QSize least = LeastForClearance(top, frame.size().shrunkBy(m)).grownBy(m);
        return ClearPlace(frame, area, buttons, least, gap).value_or(frame);
    }

    // Where the last window of each kind was left, frame and all: one opened
    // there again is where the operator left it.
    std::map<std::string, QPoint> m_leftAt;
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
    if (const std::optional<QMargins> drawn = DrawnFrame(top))
        return *drawn;
    if (const std::optional<QMargins> told = AskFrameOfWindowManager(top->windowHandle()))
        return *told;
    return FrameOfOthers(top).value_or(QMargins());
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
    return area.shrunkBy(FrameMargins(top)).expandedTo(QSize(1, 1));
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

void KeepOnScreen(QWidget* window)
{
    QWidget* top = TopOf(window);
    if (!top || !top->isVisible() || PlacedBySystem(top))
        return;
    const QSize room = WindowRoom(top);
    if (top->width() > room.width() || top->height() > room.height())
        top->resize(top->size().boundedTo(room));
    const QRect frame = FrameRect(top);
    if (const QRect within = Within(frame, AvailableArea(top)); within != frame)
        SetFrameRect(top, within);
}

void KeepOnScreenAsItGrows(QWidget* window)
{
    constexpr const char* kWatched = "ui.keptOnScreenAsItGrows";
    QWidget* top = TopOf(window);
    if (!top || top->property(kWatched).toBool())
        return;
    top->setProperty(kWatched, true);
    top->installEventFilter(new GrowthWatch(top));
}

void SetLeastUsableSize(QWidget* window, const QSize& size)
{
    if (QWidget* top = TopOf(window))
        top->setProperty(kLeastUsable, size);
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
