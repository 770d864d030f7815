/*
 * Looks windows up by title in two places, the local message endpoint first and the X11 display
 * second. A found window is raised by the same means it was found with: a posted restore command
 * or the X11 call. The display name is the only state, read from DISPLAY at construction.
 */
#include "external/WindowDirectory.h"

#include "platform/LocalEndpoint.h"

#include <cstdlib>

CWindowDirectory::CWindowDirectory()
{
    // An unset DISPLAY leaves the name empty, which turns off the X11 search.
    if (const char* display = std::getenv("DISPLAY"))
        m_x11Display = display;
}

CWindowDirectory::Window CWindowDirectory::Find(const std::string& title) const
{
    Window w;
    if (platform::FindWindow(title)) {
        w.kind = Window::Kind::Endpoint;
        w.title = title;
        return w;
    }
    if (!m_x11Display.empty()) {
        if (unsigned long id = x11windows::FindByTitle(m_x11Display, title)) {
            w.kind = Window::Kind::X11;
            w.title = title;
            w.x11Id = id;
        }
    }
    return w;
}

CWindowDirectory::Window CWindowDirectory::FindFirst(const std::vector<std::string>& titles) const
{
    for (const std::string& title : titles)
        if (Window w = Find(title))
            return w;
    return {};
}

bool CWindowDirectory::Raise(const Window& window) const
{
    switch (window.kind) {
    case Window::Kind::Endpoint:
        return platform::PostRemoteMessage(window.title, WM_SYSCOMMAND, SC_RESTORE, 0);
    case Window::Kind::X11:
        return x11windows::Raise(m_x11Display, window.x11Id);
    case Window::Kind::None:
        break;
    }
    return false;
}
