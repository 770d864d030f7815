/*
 * Reads a lock key's on or off state through the X keyboard extension when the application runs on
 * the xcb platform; every other case, and any failed X call, gives no state, which the pane update
 * turns into a disabled, blank indicator.
 */
#include "ui/bars/LockKeys.h"

#include <QGuiApplication>

#ifdef PIVLAR_HAVE_X11
#include <QtGui/qguiapplication_platform.h>
#endif

#ifdef PIVLAR_HAVE_X11
// Last: the X headers define macros that clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace ui {

bool IsKeyIndicator(UINT id)
{
    return id == ID_INDICATOR_CAPS || id == ID_INDICATOR_NUM || id == ID_INDICATOR_SCRL;
}

std::optional<bool> LockKeyState(UINT indicatorId)
{
    if (!IsKeyIndicator(indicatorId))
        return std::nullopt;
#if defined(PIVLAR_HAVE_X11) && QT_CONFIG(xcb)
    auto* app = qGuiApp;
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    const char* name = indicatorId == ID_INDICATOR_CAPS  ? "Caps Lock"
                       : indicatorId == ID_INDICATOR_NUM ? "Num Lock"
                                                         : "Scroll Lock";
    // With only-if-exists set, an indicator name the server has never defined gives atom 0 rather
    // than a new atom.
    Atom atom = XInternAtom(display, name, True);
    if (atom == 0)
        return std::nullopt;
    int on = 0;
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
        return std::nullopt;
    return on != 0;
#else
    return std::nullopt;
#endif
}

void UpdateKeyIndicator(CCmdUI& cmdUI)
{
    // Unknown counts as off: Enable(false) disables the pane, and a disabled status pane draws no
    // text.
    cmdUI.Enable(LockKeyState(cmdUI.m_nID).value_or(false));
}

} // namespace ui
