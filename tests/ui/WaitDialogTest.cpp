// The busy indicator: shown and closed by its caller, kept painted and
// animated by the message-pumping waits, ended only by its event.
#include "platform/Wait.h"
#include "res/resource.h"
#include "ui/bitmap/AnimWnd.h"
#include "ui/bitmap/BitmapResource.h"
#include "ui/dialogs/WaitDialog.h"
#include "ui/dialogs/WaitDlg.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// True once the indicator has no window or its window is hidden; the tests poll it with qWaitFor
// because the window goes some time after Close, not inside it.
bool Gone(const cWaitDialog& wait)
{
    return wait.Window() == nullptr || !wait.Window()->isVisible();
}

} // namespace

TEST(BusyIndicator, CloseWithoutShowAndASecondCloseDoNothing)
{
    cWaitDialog wait;
    // Close before any Show makes no window and leaves IsShown false.
    wait.Close();
    EXPECT_FALSE(wait.IsShown());
    EXPECT_EQ(wait.Window(), nullptr);
    wait.Show();
    wait.Close();
    // A second Close has nothing left to undo and IsShown stays false.
    wait.Close();
    EXPECT_FALSE(wait.IsShown());
    // Close does not null m_pThread itself; it clears later, so the test polls for up to 2000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wait.m_pThread.isNull(); }, 2000)) << "the indicator goes by itself";
}

TEST(BusyIndicator, ShowsTheCallersTextOrItsOwnAndOnlyItsEventEndsIt)
{
    cWaitDialog wait;
    wait.Show();
    cWaitDlg* window = wait.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // With m_strText left unset, the window shows its own text.
    EXPECT_EQ(window->TextLabel()->text(), QStringLiteral("Setting...please wait"));
    // The Abort button stays hidden unless m_bAbort was set before Show.
    EXPECT_FALSE(window->AbortButton()->isVisibleTo(window));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint) << "no caption";

    // Enter, Esc and the close command change nothing.
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Escape);
    // PumpWait(600) pumps messages, so a close that these keys or this call had queued would have
    // taken effect before the checks below.
    window->close();
    platform::PumpWait(600);
    // The same window object is still held; it was neither destroyed nor replaced.
    ASSERT_EQ(wait.Window(), window);
    EXPECT_TRUE(window->isVisible());

    wait.Close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Gone(wait); }, 1000));

    cWaitDialog reading;
    // Set before Show, because the label takes its text when the window opens.
    reading.m_strText = "Reading spectrum...please wait";
    reading.Show();
    EXPECT_EQ(reading.Window()->TextLabel()->text(), QStringLiteral("Reading spectrum...please wait"));
    reading.Close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reading.m_pThread.isNull(); }, 1000));
}

// "Reading...please wait" stands over the window that waits: the window in
// front, else the main window; and on the screen, however near its edge
// that window is.
TEST(BusyIndicator, OpensCentredOverTheWindowThatWaits)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow main;
    main.setGeometry(area.left() + area.width() / 3, area.top() + area.height() / 4, area.width() / 2,
                     area.height() / 2);
    main.show();
    // The centres may differ by at most 2 pixels in Manhattan distance: an offset of (1,1) passes,
    // (2,1) fails.
    const auto over = [](const QWidget& busy, const QWidget& waiting) {
        return (busy.frameGeometry().center() - waiting.frameGeometry().center()).manhattanLength() <= 2;
    };
    {
        cWaitDialog wait;
        wait.m_strText = "Reading...please wait";
        wait.Show();
        ASSERT_NE(wait.Window(), nullptr);
        EXPECT_TRUE(over(*wait.Window(), main)) << "not over the main window, that no other window is in front of";
        // The whole frame, not only its centre, lies inside the screen's available area.
        EXPECT_TRUE(area.contains(wait.Window()->frameGeometry()));
    }
    {
        QDialog dialog(&main);
        dialog.resize(area.width() / 3, area.height() / 3);
        dialog.show();
        dialog.activateWindow();
        // The dialog must be active to count as the window in front that waits.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        cWaitDialog wait;
        wait.Show();
        EXPECT_TRUE(over(*wait.Window(), dialog)) << "not over the dialog that waits";
    }
    {
        // The main window half off the screen's corner.
        main.move(area.right() - main.width() / 2, area.bottom() - main.height() / 2);
        // The dialog of the previous block is gone; the main window is made active again so that
        // it is the window waited on.
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        cWaitDialog wait;
        wait.Show();
        // Kept on the screen, yet still overlapping the main window that hangs off the corner.
        EXPECT_TRUE(area.contains(wait.Window()->frameGeometry()));
        EXPECT_TRUE(wait.Window()->frameGeometry().intersects(main.frameGeometry()));
    }
}

TEST(BusyIndicator, ClosedAtOnceItStillComesUpAndGoesAtItsFirstTick)
{
    cWaitDialog wait;
    wait.Show();
    // Closed straight after Show, the window still exists and is visible until its first tick.
    wait.Close();
    ASSERT_NE(wait.Window(), nullptr);
    EXPECT_TRUE(wait.Window()->isVisible()) << "it came up";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Gone(wait); }, 1000));
}

TEST(BusyIndicator, AbortSetsTheEventTheCallerFindsBeforeItsClose)
{
    cWaitDialog wait;
    // Must be set before Show for the Abort button to appear.
    wait.m_bAbort = true;
    wait.Show();
    cWaitDlg* window = wait.Window();
    ASSERT_TRUE(window->AbortButton()->isVisibleTo(window));
    // A copy of the shared event, so it can still be checked after the indicator has gone.
    const std::shared_ptr<platform::Event> event = wait.m_hEvent;
    EXPECT_FALSE(event->IsSet());
    // The click sets the event at once; the window then goes by itself.
    window->AbortButton()->click();
    EXPECT_TRUE(event->IsSet());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Gone(wait); }, 1000));
    wait.Close();
    EXPECT_FALSE(wait.IsShown());

    // With Abort allowed, Enter aborts too.
    cWaitDialog keyed;
    keyed.m_bAbort = true;
    keyed.Show();
    const std::shared_ptr<platform::Event> keyedEvent = keyed.m_hEvent;
    // Keypad Enter aborts here, whereas Return without Abort allowed changed nothing.
    QTest::keyClick(keyed.Window(), Qt::Key_Enter);
    EXPECT_TRUE(keyedEvent->IsSet());
    EXPECT_TRUE(QTest::qWaitFor([&] { return keyed.m_pThread.isNull(); }, 1000));
}

TEST(BusyIndicator, GoingOutOfScopeClosesIt)
{
    // A QPointer, so the test sees the window's deletion after wait has been destroyed.
    QPointer<cWaitDlg> window;
    {
        cWaitDialog wait;
        wait.Show();
        window = wait.Window();
    }
    // The window outlives the scope for a while and is deleted later.
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 1000));
}

TEST(BusyIndicator, TheAnimationCyclesItsEightFramesWhileTheWaitsPump)
{
    cWaitDialog wait;
    wait.Show();
    cAnimWnd& anim = wait.Window()->Animation();
    const QImage strip = ui::LoadBitmapResource(IDB_WAIT_ANIMATION);
    // A strip of 560 by 56 holds eight frames of 70 by 56, since 560 / 70 = 8.
    ASSERT_EQ(strip.size(), QSize(560, 56));
    EXPECT_EQ(anim.GetFrameCount(), 8);
    // The index is -1 before the first tick.
    EXPECT_EQ(anim.FrameIndex(), -1);
    EXPECT_EQ(anim.size(), QSize(70, 56));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(anim.Frame(i), strip.copy(70 * i, 0, 70, 56)) << i;

    // Driven by the waits of a busy caller: a frame every 250 ms, painted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return anim.FrameIndex() >= 1; }, 2000));
    const int shown = anim.FrameIndex();
    // Both images are converted to RGB32 so that only the pixels, not the formats, are compared.
    EXPECT_EQ(anim.grab().toImage().convertToFormat(QImage::Format_RGB32),
              anim.Frame(shown).convertToFormat(QImage::Format_RGB32));

    // And it wraps after the last frame.
    anim.Stop();
    while (anim.FrameIndex() != 7)
        anim.OnTick();
    anim.OnTick();
    EXPECT_EQ(anim.FrameIndex(), 0);
    wait.Close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return wait.m_pThread.isNull(); }, 1000));
}
