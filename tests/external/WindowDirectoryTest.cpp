// Other programs' windows found by title on an X11 display of the test's
// own (Xvfb), for programs that serve no name of the message endpoint.
#include "external/WindowDirectory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifdef PIVLAR_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A virtual display for the test's lifetime.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        // The server picks a free display number and tells it, so that no
        // display of anybody else's is ever used.
        m_proc.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("320x240x24")});
        QByteArray number;
        QElapsedTimer t;
        t.start();
        // With -displayfd 1 the server writes its display number and a newline on its output;
        // reading stops at the newline, after 10 s, or when the server exits, and m_display stays
        // null unless the newline came.
        while (!number.endsWith('\n') && t.elapsed() < 10000 && m_proc.state() != QProcess::NotRunning) {
            m_proc.waitForReadyRead(100);
            number += m_proc.readAllStandardOutput();
        }
        if (!number.endsWith('\n'))
            return;
        m_name = ":" + number.trimmed().toStdString();
        m_display = XOpenDisplay(m_name.c_str());
    }
    // The display connection is closed before the server is killed.
    ~VirtualDisplay()
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_proc.kill();
        m_proc.waitForFinished(3000);
    }
    Display* get() const { return m_display; }
    const std::string& Name() const { return m_name; }

    ::Window MakeWindow(const char* title, bool netName, bool map)
    {
        ::Window w = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 100, 100, 0, 0, 0);
        // The title goes either into _NET_WM_NAME as UTF-8 or into the classic WM_NAME, so both
        // kinds of lookup are covered; an unmapped window is not viewable.
        if (netName) {
            XChangeProperty(m_display, w, XInternAtom(m_display, "_NET_WM_NAME", False),
                            XInternAtom(m_display, "UTF8_STRING", False), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
        } else {
            XStoreName(m_display, w, title);
        }
        if (map)
            XMapWindow(m_display, w);
        // The server must hold the window and its title before another connection looks for it.
        XSync(m_display, False);
        return w;
    }
    // The top-level window drawn over all others.
    ::Window Topmost()
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        // XQueryTree lists the root's children in stacking order, bottom first, so the last is on
        // top; with no children the result is 0.
        XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &n);
        ::Window top = n ? children[n - 1] : 0;
        if (children)
            XFree(children);
        return top;
    }
    bool Viewable(::Window w)
    {
        XWindowAttributes a;
        return XGetWindowAttributes(m_display, w, &a) && a.map_state == IsViewable;
    }

private:
    QProcess m_proc;
    std::string m_name;
    Display* m_display = nullptr;
};

} // namespace

TEST(X11Windows, AForeignWindowIsFoundByItsTitleAndRaised)
{
    VirtualDisplay x;
    if (!x.get())
        GTEST_SKIP() << "no virtual X display (Xvfb) here";
    const ::Window controller = x.MakeWindow("Selka2 Controller", true, true);
    const ::Window older = x.MakeWindow("Velmor Selka Controller", false, false);
    x.MakeWindow("Something else", true, true);
    // "Something else" was made last and lies on top, so raising the controller is visible.
    ASSERT_NE(x.Topmost(), controller);

    CWindowDirectory windows;
    windows.SetX11Display(x.Name());
    // The first title matches no window, so FindFirst returns the first title that does, "Selka2
    // Controller".
    const CWindowDirectory::Window found =
        windows.FindFirst({"Select Selka2 Communications Port", "Selka2 Controller", "Velmor Selka Controller"});
    ASSERT_EQ(found.kind, CWindowDirectory::Window::Kind::X11);
    EXPECT_EQ(found.x11Id, controller);
    EXPECT_TRUE(windows.Raise(found));
    // Syncs this connection before reading the stacking order back.
    XSync(x.get(), False);
    EXPECT_EQ(x.Topmost(), controller);

    // A window that is not shown (its program minimised it) is shown again.
    const CWindowDirectory::Window hidden = windows.Find("Velmor Selka Controller");
    // Find also matches a title stored as WM_NAME.
    ASSERT_EQ(hidden.x11Id, older);
    EXPECT_TRUE(windows.Raise(hidden));
    XSync(x.get(), False);
    EXPECT_TRUE(x.Viewable(older));
    EXPECT_EQ(x.Topmost(), older);

    // A result that found nothing tests false.
    EXPECT_FALSE(windows.Find("Selka2 Advanced Features"));
    XDestroyWindow(x.get(), controller);
    XSync(x.get(), False);
    // Raise fails once the window has been destroyed.
    EXPECT_FALSE(windows.Raise(found)) << "a window that has gone";
}

#endif

// An empty display name, a display that cannot be opened, and a default Window all give nothing
// found and no raise.
TEST(X11Windows, WithoutADisplayNothingIsFound)
{
    CWindowDirectory windows;
    windows.SetX11Display("");
    EXPECT_FALSE(windows.Find("Selka2 Controller"));
    windows.SetX11Display(":9999");
    EXPECT_FALSE(windows.Find("Selka2 Controller"));
    EXPECT_FALSE(windows.Raise(CWindowDirectory::Window{}));
}
