// Other programs' windows under X11, by title: the window manager's client
// list when there is one, else the root window's children.
#include "external/WindowDirectory.h"

#ifdef PIVLAR_HAVE_X11

#include "platform/CodePage.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <vector>

namespace {

// Windows may go away between listing and asking; their errors are
// expected and must not end the program (Xlib's default handler exits).
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Opens the named display and installs IgnoreErrors for as long as the object lives. The handler
// is installed even when XOpenDisplay fails, which is why the destructor restores it in every case
// and only the closing depends on the display.
class Connection {
public:
    explicit Connection(const std::string& name)
        : m_display(XOpenDisplay(name.c_str())), m_previous(XSetErrorHandler(&IgnoreErrors))
    {
    }
    ~Connection()
    {
        if (m_display) {
            // Waits for the server to process every request sent so far. Errors from requests
            // still in flight then arrive while IgnoreErrors is installed, not after the previous
            // handler is back.
            XSync(m_display, False);
            XCloseDisplay(m_display);
        }
        // The previous handler comes back even when no display was opened, because the constructor
        // installed IgnoreErrors either way.
        XSetErrorHandler(m_previous);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return m_display; }

private:
    Display* m_display;
    XErrorHandler m_previous;
};

struct XFreeDeleter {
    void operator()(void* p) const
    {
        if (p)
            XFree(p);
    }
};

// A window property of 32-bit items (as longs, the way Xlib returns them).
std::vector<unsigned long> LongProperty(Display* d, ::Window w, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    // Asks for at most 65536 32-bit units from the start of the property. A longer list is cut
    // there, since the remaining count in after is never read. An absent property, or one whose
    // format is not 32, leaves the result empty.
    if (XGetWindowProperty(d, w, property, 0, 65536, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + count);
    }
    // The buffer is freed whether or not its items were copied.
    if (data)
        XFree(data);
    return out;
}

std::string TextProperty(Display* d, ::Window w, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    // The limit of 4096 is in 32-bit units, so up to 16384 bytes of text are read. Only 8-bit data
    // is accepted. With AnyPropertyType, text of any 8-bit type is taken as raw bytes.
    if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        data && format == 8)
        out.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return out;
}

std::vector<::Window> TopLevelWindows(Display* d)
{
    const ::Window root = DefaultRootWindow(d);
    // The window manager's client list is used when it exists and is not empty. Otherwise the root
    // window's direct children are used.
    std::vector<unsigned long> clients = LongProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW);
    if (!clients.empty())
        return {clients.begin(), clients.end()};
    ::Window rootReturn = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> out;
    if (XQueryTree(d, root, &rootReturn, &parent, &children, &count) && children)
        out.assign(children, children + count);
    if (children)
        XFree(children);
    return out;
}

bool Supports(Display* d, Atom feature)
{
    const ::Window root = DefaultRootWindow(d);
    for (unsigned long a : LongProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM))
        if (a == feature)
            return true;
    return false;
}

} // namespace

namespace x11windows {

unsigned long FindByTitle(const std::string& display, const std::string& title)
{
    // An empty title returns 0 at once without connecting, so untitled windows are never matched.
    if (title.empty())
        return 0;
    Connection c(display);
    Display* d = c.get();
    if (!d)
        return 0;
    // The title is in the program's code page. It is converted to UTF-8 for comparison with
    // _NET_WM_NAME, while the legacy WM_NAME is compared with the unconverted title.
    const QByteArray utf8 = platform::FromCodePage(title).toUtf8();
    const std::string wanted(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8Type = XInternAtom(d, "UTF8_STRING", False);
    for (::Window w : TopLevelWindows(d)) {
        const std::string name = TextProperty(d, w, netName, utf8Type);
        // A window with a non-empty UTF-8 name is judged by that name alone. WM_NAME is read only
        // when _NET_WM_NAME is empty or absent. The first match in list order wins, and 0 means no
        // match.
        if (!name.empty() ? name == wanted : TextProperty(d, w, XA_WM_NAME, AnyPropertyType) == title)
            return w;
    }
    return 0;
}

bool Raise(const std::string& display, unsigned long window)
{
    Connection c(display);
    Display* d = c.get();
    if (!d || !window)
        return false;
    XWindowAttributes attributes;
    // A window that has gone away fails here, with its error swallowed by IgnoreErrors, and Raise
    // reports false.
    if (!XGetWindowAttributes(d, window, &attributes))
        return false;
    if (attributes.map_state != IsViewable)
        XMapWindow(d, window);
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    // When the window manager lists _NET_ACTIVE_WINDOW as supported, it is asked to activate the
    // window through a client message. Otherwise the window is restacked directly.
    if (Supports(d, active)) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = active;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2; // asked for by a pager-like tool: honoured at once
        e.xclient.data.l[1] = CurrentTime;
        // The message goes to the root window with the substructure masks, where a window manager
        // following that convention receives it.
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        XRaiseWindow(d, window);
    }
    // Ensures the requests have reached the server before the connection closes. The true result
    // only means they were sent, not that the window manager honoured them.
    XSync(d, False);
    return true;
}

} // namespace x11windows

#else

namespace x11windows {

// Without X11 support, no window is ever found and none is raised.
unsigned long FindByTitle(const std::string&, const std::string&) { return 0; }
bool Raise(const std::string&, unsigned long) { return false; }

} // namespace x11windows

#endif
