// The windows the procedures open over the main window: each is owned by the
// window it was opened from, and is of a kind the window system keeps above
// its owner (a dialog or a tool window; a plain window owned by another is
// not kept above it, and falls behind it once that is brought forward).
#include "procedures/dialogs/ASCDlg.h"
#include "procedures/dialogs/OscilloscopeDlg.h"
#include "procedures/dialogs/RepeatMeasureDlg.h"
#include "procedures/RepeatRun.h"
#include "tests/procedures/ProcedureFakes.h"
#include "tests/procedures_dialogs/ScopeFakes.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace proctest;
using namespace scopetest;

namespace {

// Whether the window system is told to keep `window` above `below`: owned by
// it as a dialog or a tool window, or kept above every window.
bool KeptAboveByTheWindowSystem(const QWindow& window, const QWindow* below)
{
    if (window.flags() & Qt::WindowStaysOnTopHint)
        return true;
    const Qt::WindowType type = window.type();
    return below && window.transientParent() == below && (type == Qt::Dialog || type == Qt::Tool);
}

} // namespace

TEST(OwnedWindows, EachStaysAboveTheMainWindowThatOpenedIt)
{
    HomeScope scope;
    testsupport::ScriptedPrompter prompter;
    Bench bench;
    bench.profile.device_type = MODEL_VN2;
    FakeScopeFrame frame(bench.data);
    FakePeakingTimes peaking;
    CRepeatRun repeat(bench.Host(), peaking);
    QMainWindow main;
    main.resize(800, 600);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    struct Case {
        const char* window;
        std::function<std::unique_ptr<QWidget>(QWidget* owner)> open;
    };
    const Case cases[] = {
        {"the oscilloscope and noise test",
         [&](QWidget* owner) {
             auto w = std::make_unique<COscilloscopeDlg>(bench.Host(), frame, frame, owner);
             w->OpenWindow();
             return std::unique_ptr<QWidget>(std::move(w));
         }},
        {"Repeat Measure",
         [&](QWidget* owner) {
             auto w = std::make_unique<CRepeatMeasureDlg>(bench.profile, [] { return false; }, bench.procedures,
                                                          owner);
             w->ShowModeless();
             return std::unique_ptr<QWidget>(std::move(w));
         }},
        {"the sample changer's",
         [&](QWidget* owner) {
             auto w = std::make_unique<CASCDlg>(bench.Host(), repeat, owner);
             w->show();
             return std::unique_ptr<QWidget>(std::move(w));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        const std::unique_ptr<QWidget> w = c.open(&main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        ASSERT_TRUE(w->isWindow());
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_EQ(w->windowHandle()->transientParent(), main.windowHandle()) << "owned by the main window";
        const Qt::WindowType type = w->windowType();
        EXPECT_TRUE(type == Qt::Tool || type == Qt::Dialog) << "kept above its owner: type " << type;
        // The main window brought forward: the window system keeps this one
        // above it (the offscreen platform stacks nothing, so what it is
        // told is asked).
        main.activateWindow();
        main.raise();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == main.windowHandle(); }))
            << "the main window did not come forward";
        EXPECT_TRUE(KeptAboveByTheWindowSystem(*w->windowHandle(), QGuiApplication::focusWindow()))
            << "falls behind the main window brought forward";
    }
}
