// The windows the main window opens beside itself are owned by it: the
// window system keeps them above it, so a click on the plot, which brings
// the main window forward, leaves them in sight.
#include "tests/app/WindowsFixture.h"

#include "res/resource.h"
#include "spectrum/Lib.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <string>

using namespace apptest;

namespace {

class WindowsAbove : public WindowsFrame {
protected:
    // The window of a class that is up, or nullptr.
    static QWidget* Shown(const std::string& className)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && className == w->metaObject()->className())
                return w;
        return nullptr;
    }
    // The window's owner as the window system is told it.
    static const QWindow* OwnerOf(QWidget& w) { return w.windowHandle() ? w.windowHandle()->transientParent() : nullptr; }
    // Whether the window system is told to keep `w` above `below`: owned by
    // it as a dialog or a tool window, or kept above every window.
    static bool KeptAbove(QWidget& w, const QWindow* below)
    {
        const QWindow* window = w.windowHandle();
        if (!window)
            return false;
        if (window->flags() & Qt::WindowStaysOnTopHint)
            return true;
        const Qt::WindowType type = window->type();
        return below && window->transientParent() == below && (type == Qt::Dialog || type == Qt::Tool);
    }
};

} // namespace

TEST_F(WindowsAbove, TheMainWindowsToolWindowsStayAboveItWhenThePlotIsClicked)
{
    StartWindows();
    // Something for each window to show: a second spectrum, a line
    // library.
    OpenFile("a.mca", "B");
    g_Data.lib.LoadText("122.06,Co-57\n136.47,Co-57\n");
    WaitForDisplay();

    // The modeless ones; a modal window is above by being modal.
    const struct {
        UINT command;
        const char* window;
    } kWindows[] = {
        {ID_VIEW_SPECTRA_LIST, "CSpectraListDisplay"},
        {ID_ANALYZE_CALIBRATE, "CCalibrateDlg"},
        {ID_ANALYZE_DEFINE_ROI, "CRoiDlg"},
        {ID_ANALYZE_SHOW_LIBRARY, "CLibListDlg"},
    };
    for (const auto& k : kWindows) {
        SCOPED_TRACE(k.window);
        ASSERT_TRUE(FromMenu(k.command));
        QWidget* w = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (w = Shown(k.window)) != nullptr; }, 5000)) << "not opened";
        // The operator clicks the plot: the main window comes forward.
        QTest::mouseClick(&Plot(), Qt::LeftButton, {}, Plot().rect().center());
        Activate();
        // The offscreen platform stacks nothing: what the window system is
        // told is asked.
        EXPECT_TRUE(KeptAbove(*w, QGuiApplication::focusWindow())) << "falls behind the window the click brought forward";
        EXPECT_EQ(OwnerOf(*w), Frame().windowHandle()) << "no owner: it falls behind the main window";
        EXPECT_NE(w->windowType(), Qt::Window) << "a window of its own";
        w->close();
        platform::PumpPending();
    }
}
