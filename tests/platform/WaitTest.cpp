/*
 * Tests PumpWait, which dispatches messages posted to MsgTarget objects while it waits out its
 * time, and the clock calls it rests on. Handlers record their order in g_trace, and a handler's
 * own wait runs inside the outer one. The tests check that a wait lasts its time, that nested
 * waits unwind innermost first, and that an overrunning handler leaves the outer wait its
 * deadline.
 */
#include "platform/Clock.h"
#include "platform/MsgTarget.h"
#include "platform/Wait.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Shared by every Nester; each test that reads it clears it first, as all tests run in one
// process.
std::vector<std::string> g_trace;

class Nester : public platform::MsgTarget {
public:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM) override
    {
        if (msg == WM_USER + 1) {
            g_trace.push_back("outer handler start");
            PostMessage(WM_USER + 2);
            // Posted just before, the second message is dispatched by this nested wait, so the
            // inner start and end land between the outer start and end.
            platform::PumpWait(30); // the nested wait handles the second message
            g_trace.push_back("outer handler end");
        } else if (msg == WM_USER + 2) {
            g_trace.push_back("inner handler start");
            platform::PumpWait(10);
            g_trace.push_back("inner handler end");
        }
        return 0;
    }
};

} // namespace

TEST(Wait, DeliversAMessagePostedBeforeItAndLastsItsTime)
{
    g_trace.clear();
    Nester n;
    n.PostMessage(WM_USER + 2);
    auto start = std::chrono::steady_clock::now();
    platform::PumpWait(50);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 50);
    // The inner start and end only: the handler's 10 ms wait ends well inside the outer 50 ms.
    ASSERT_EQ(g_trace.size(), 2u);
    EXPECT_EQ(g_trace[0], "inner handler start");
}

TEST(Wait, NestedWaitsUnwindInnermostFirst)
{
    g_trace.clear();
    Nester n;
    n.PostMessage(WM_USER + 1);
    // 80 ms leaves room for the outer handler's 30 ms wait and the inner one's 10 ms within it.
    platform::PumpWait(80);
    std::vector<std::string> expected = {"outer handler start", "inner handler start", "inner handler end",
                                         "outer handler end"};
    EXPECT_EQ(g_trace, expected);
}

// A handler that runs past the outer wait's deadline and then dispatches
// what is due, as the session's short busy waits do.
class LateDispatcher : public platform::MsgTarget {
public:
    LRESULT WindowProc(UINT msg, WPARAM, LPARAM) override
    {
        if (msg == WM_USER + 3) {
            // Runs 30 ms, past the outer 10 ms deadline, then dispatches what is due from inside
            // that handler.
            platform::SleepMs(30);
            platform::PumpPending();
        }
        return 0;
    }
};

TEST(Wait, AWaitNestedInAPostedMessageLeavesTheOuterWaitItsDeadline)
{
    LateDispatcher n;
    n.PostMessage(WM_USER + 3);
    // Only there so that a wait left without its wake-up does not hang the
    // test: nothing else would come.
    QTimer rescue;
    rescue.setSingleShot(true);
    rescue.start(5000);
    auto start = std::chrono::steady_clock::now();
    platform::PumpWait(10);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 30);
    // 2500 is far below the 5000 ms rescue timer, so a wait woken only by the rescue fails here.
    EXPECT_LT(ms, 2500) << "the outer wait slept past its deadline";
}

TEST(Wait, ZeroWaitReturnsAtOnce)
{
    auto start = std::chrono::steady_clock::now();
    platform::PumpWait(0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 50);
}

TEST(Clock, TickCountAndMicrosAdvanceTogether)
{
    auto us0 = platform::MonotonicMicros();
    auto ms0 = platform::TickCountMs();
    platform::SleepMs(20);
    auto us = platform::MonotonicMicros() - us0;
    std::uint32_t ms = platform::TickCountMs() - ms0; // unsigned difference survives a wrap
    EXPECT_GE(us, 20000);
    // 19 rather than 20, since each whole-millisecond reading can lose up to one by truncation.
    EXPECT_GE(ms, 19u);
    EXPECT_LT(ms, 2000u);
}
