#pragma once
// Finding and raising the top-level windows of other programs by their
// titles. A cooperating program serves its window's title as a named window
// of the local message endpoint; such a window is raised by posting it
// WM_SYSCOMMAND SC_RESTORE, on which it restores itself when minimised and
// comes to the top. Under X11 a program that serves no name is also found
// by its window's title and raised through the window manager. Where
// neither works (Wayland, no display) the window is simply not found, and
// the callers take their not-found branch. UI thread.
#include <string>
#include <vector>

class CWindowDirectory {
public:
    struct Window {
        enum class Kind { None, Endpoint, X11 };
        Kind kind = Kind::None;
        std::string title;
        unsigned long x11Id = 0;
        explicit operator bool() const { return kind != Kind::None; }
    };

    CWindowDirectory();

    // The window titled title: a named window first, then an X11 one.
    Window Find(const std::string& title) const;
    // The first of titles (in their order) that is found.
    Window FindFirst(const std::vector<std::string>& titles) const;
    // Restores it when minimised and brings it to the top; false when that
    // could not be asked for (it has gone).
    bool Raise(const Window& window) const;

    // The X11 display to search ("" = none); $DISPLAY unless set.
    void SetX11Display(const std::string& display) { m_x11Display = display; }

private:
    std::string m_x11Display;
};

// The X11 part, on a display given by name; without X11 support nothing is
// found.
namespace x11windows {
// The top-level window whose title (_NET_WM_NAME, else WM_NAME) is title; 0
// when none.
unsigned long FindByTitle(const std::string& display, const std::string& title);
// Maps it when it is not shown, then asks the window manager to activate it
// (or raises it directly without one); false when it has gone.
bool Raise(const std::string& display, unsigned long window);
} // namespace x11windows
