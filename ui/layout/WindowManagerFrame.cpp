#include "ui/layout/WindowManagerFrame.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

#ifdef PIVLAR_HAVE_X11
#include <QtGui/qguiapplication_platform.h>
#endif

#ifdef PIVLAR_HAVE_X11
// Last: the X headers define macros that clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace ui {

#if defined(PIVLAR_HAVE_X11) && QT_CONFIG(xcb)
namespace {

// How long the window manager is given to answer: it answers at once when
// it answers at all.
constexpr int kAnswerMs = 250;

// A property of 32-bit items of the given type (X hands them over as longs);
// nothing when the window has none of that shape.
std::optional<std::vector<long>> Items32(Display* display, Window window, Atom property, Atom itemType, long most)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, most, False, itemType, &type, &format, &count, &after,
                           &data) != Success || !data)
        return std::nullopt;
    std::optional<std::vector<long>> items;
    if (type == itemType && format == 32) {
        const auto* v = reinterpret_cast<const long*>(data);
        items.emplace(v, v + count);
    }
    XFree(data);
    return items;
}

bool Offers(Display* display, Window root, Atom what)
{
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    if (supported == None)
        return false;
    const std::optional<std::vector<long>> atoms = Items32(display, root, supported, XA_ATOM, 4096);
    return atoms && std::find(atoms->begin(), atoms->end(), static_cast<long>(what)) != atoms->end();
}

// In the window's own pixels, which the window system's are scaled from.
std::optional<QMargins> Extents(Display* display, Window window, Atom extents, qreal scale, FrameCount count)
{
    const std::optional<std::vector<long>> v = Items32(display, window, extents, XA_CARDINAL, 4);
    if (!v || v->size() != 4)
        return std::nullopt;
    // Left, right, top, bottom. Covering: a window made as large as its room
    // keeps all of its frame on the screen. As drawn: a window put where its
    // frame was left is found there again, not a pixel further on.
    const auto in = [scale, count](long pixels) {
        return count == FrameCount::Covering ? int(std::ceil(pixels / scale - 0.01)) : qRound(pixels / scale);
    };
    return QMargins(in((*v)[0]), in((*v)[2]), in((*v)[1]), in((*v)[3]));
}

} // namespace
#endif

std::optional<QMargins> AskFrameOfWindowManager(QWindow* handle, FrameCount count)
{
#if defined(PIVLAR_HAVE_X11) && QT_CONFIG(xcb)
    if (!handle || !qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    const Window window = static_cast<Window>(handle->winId());
    const Window root = DefaultRootWindow(display);
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", True);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
    if (request == None || extents == None || !Offers(display, root, request))
        return std::nullopt;
    const qreal scale = handle->devicePixelRatio() > 0 ? handle->devicePixelRatio() : 1.0;
    if (std::optional<QMargins> told = Extents(display, window, extents, scale, count))
        return told;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
    XFlush(display);
    // The answer is the property, set on the window.
    QElapsedTimer asked;
    asked.start();
    do {
        if (std::optional<QMargins> told = Extents(display, window, extents, scale, count))
            return told;
        QThread::msleep(1);
    } while (asked.elapsed() < kAnswerMs);
#else
    Q_UNUSED(handle);
    Q_UNUSED(count);
#endif
    return std::nullopt;
}

} // namespace ui
