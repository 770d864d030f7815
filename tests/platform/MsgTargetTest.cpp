/*
 * Tests a message target that queues posted messages and delivers them to an overridden WindowProc
 * only while the owning thread pumps. TargetRecorder logs every delivery in the shared g_log,
 * including any text the message carries. It returns twice the WPARAM plus its own number, so a
 * send's result can be checked. Each test clears g_log, posts, sends or sets timers, then pumps
 * through Drain or PumpWait and checks the log's order and contents. Targets live on the stack,
 * and leaving their scope makes their handle invalid.
 */
#include "platform/MsgTarget.h"
#include "platform/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// One logged call to WindowProc: the recorder that got it, its arguments and the text the message
// carried.
struct Delivery {
    int target;
    UINT msg;
    WPARAM w;
    LPARAM l;
    std::string text;
};

// Filled only by WindowProc, which runs on the pumping thread, so threads that post or send never
// push to it themselves.
std::vector<Delivery> g_log;

class TargetRecorder : public platform::MsgTarget {
public:
    explicit TargetRecorder(int n) : n(n) {}
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        // Null when the message was posted without text; the log then holds an empty string.
        const std::string* t = CurrentMessageText();
        g_log.push_back({n, msg, w, l, t ? *t : std::string()});
        // Example: WPARAM 21 sent to target 1 gives 21 * 2 + 1 = 43, the result the send test
        // expects.
        return static_cast<LRESULT>(w) * 2 + n;
    }
    int n;
};

// Pumps for about 30 ms, so that every queued post is delivered before the log is checked.
void Drain(int ms = 30)
{
    platform::PumpWait(ms);
}

} // namespace

TEST(MsgTarget, PostedMessagesArriveInOrderAtTheirOwnTargets)
{
    g_log.clear();
    TargetRecorder a(1), b(2);
    ASSERT_TRUE(PostMessage(a.GetSafeHwnd(), WM_USER + 1, 10, -1));
    ASSERT_TRUE(PostMessage(b.GetSafeHwnd(), WM_USER + 2, 20, -2));
    ASSERT_TRUE(a.PostMessageText(WM_USER + 3, 30, -3, "by value"));
    ASSERT_TRUE(PostMessage(b.GetSafeHwnd(), WM_USER + 4, 40, -4));
    EXPECT_TRUE(g_log.empty()) << "posting must not deliver synchronously";
    Drain();
    ASSERT_EQ(g_log.size(), 4u);
    EXPECT_EQ(g_log[0].target, 1);
    EXPECT_EQ(g_log[0].msg, WM_USER + 1);
    EXPECT_EQ(g_log[0].l, -1);
    EXPECT_EQ(g_log[1].target, 2);
    EXPECT_EQ(g_log[2].target, 1);
    EXPECT_EQ(g_log[2].text, "by value");
    EXPECT_EQ(g_log[3].target, 2);
    EXPECT_EQ(g_log[3].w, 40u);
    EXPECT_EQ(g_log[0].text, "") << "a message without text shows none";
}

TEST(MsgTarget, MessagesPostedAheadRunBeforeWaitingOnesAndKeepTheirOwnOrder)
{
    g_log.clear();
    TargetRecorder a(1), b(2);
    ASSERT_TRUE(PostMessage(a.GetSafeHwnd(), WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostMessage(b.GetSafeHwnd(), WM_USER + 2, 0, 0));
    // One from another thread, as the display thread posts them.
    std::thread([&] { EXPECT_TRUE(PostMessageAhead(b.GetSafeHwnd(), WM_USER + 3, 0, 0)); }).join();
    ASSERT_TRUE(PostMessageAhead(a.GetSafeHwnd(), WM_USER + 4, 0, 0));
    ASSERT_TRUE(PostMessage(a.GetSafeHwnd(), WM_USER + 5, 0, 0));
    EXPECT_TRUE(g_log.empty()) << "posting ahead must not deliver synchronously";
    Drain();
    std::vector<UINT> order;
    for (const Delivery& d : g_log)
        order.push_back(d.msg - WM_USER);
    // The messages posted ahead (3 from the other thread, then 4) run first in the order they were
    // posted, then the plain posts 1, 2 and 5 run in theirs.
    EXPECT_EQ(order, (std::vector<UINT>{3, 4, 1, 2, 5}));
    HWND h;
    {
        TargetRecorder gone(9);
        h = gone.GetSafeHwnd();
    }
    EXPECT_FALSE(PostMessageAhead(h, WM_USER, 0, 0)) << "a gone target refuses it as PostMessage does";
}

TEST(MsgTarget, MessagesToAGoneTargetAreDroppedAndRefused)
{
    g_log.clear();
    HWND h;
    {
        TargetRecorder gone(7);
        h = gone.GetSafeHwnd();
        ASSERT_TRUE(IsWindow(h));
        PostMessage(h, WM_USER, 1, 1); // queued, then the target goes
    }
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER, 2, 2));
    // A send to a gone target returns 0, and no handler runs.
    EXPECT_EQ(SendMessage(h, WM_USER, 3, 3), 0);
    Drain();
    EXPECT_TRUE(g_log.empty());
}

TEST(MsgTarget, SendRunsOnTheOwnerThreadAndReturnsTheResult)
{
    g_log.clear();
    TargetRecorder a(1);
    // Same thread: runs at once.
    EXPECT_EQ(a.SendMessage(WM_USER + 5, 21, 0), 43);
    ASSERT_EQ(g_log.size(), 1u);

    // From other threads: each sender blocks until the owner ran the handler,
    // so results come back while the owner pumps.
    std::vector<LRESULT> results(4, -1);
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i)
        senders.emplace_back([&, i] { results[i] = SendMessage(a.GetSafeHwnd(), WM_USER + 6, 100 + i, 0); });
    QElapsedTimer t;
    t.start();
    // Pumps until the first send and the four threaded ones are logged, giving up after 5 seconds.
    while (g_log.size() < 5 && t.elapsed() < 5000)
        platform::PumpWait(5);
    for (auto& s : senders)
        s.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(results[i], (100 + i) * 2 + 1);
    EXPECT_EQ(g_log.size(), 5u);
}

TEST(MsgTarget, PostsFromAnotherThreadKeepTheirOrder)
{
    g_log.clear();
    TargetRecorder a(3);
    std::thread poster([&] {
        for (int i = 0; i < 200; ++i)
            PostMessage(a.GetSafeHwnd(), WM_USER + 9, static_cast<WPARAM>(i), 0);
    });
    // Joined before pumping, so all 200 posts are queued before any is delivered, and their order
    // must still hold.
    poster.join();
    Drain();
    ASSERT_EQ(g_log.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(g_log[i].w, static_cast<WPARAM>(i));
}

TEST(MsgTarget, TimersDeliverTheirIdsUntilKilled)
{
    g_log.clear();
    TargetRecorder a(1);
    EXPECT_EQ(a.SetTimer(2, 10), 2u);
    EXPECT_EQ(a.SetTimer(4, 40), 4u);
    EXPECT_TRUE(a.IsTimerRunning(2));
    int ticks2 = 0, ticks4 = 0;
    QElapsedTimer t;
    t.start();
    // Counted, not timed: a loaded machine may deliver late, never wrongly.
    while (ticks4 < 3 && t.elapsed() < 10000) {
        platform::PumpWait(10);
        // The counts are rebuilt from the whole log on each pass, since the log keeps every tick
        // so far.
        ticks2 = ticks4 = 0;
        for (const auto& d : g_log) {
            ASSERT_EQ(d.msg, WM_TIMER);
            ticks2 += d.w == 2;
            ticks4 += d.w == 4;
        }
    }
    EXPECT_GE(ticks4, 3);
    // The 10 ms timer must tick more often than the 40 ms one.
    EXPECT_GT(ticks2, ticks4);
    EXPECT_TRUE(a.KillTimer(2));
    // A second kill of the same id reports that the timer no longer runs.
    EXPECT_FALSE(a.KillTimer(2));
    EXPECT_TRUE(a.KillTimer(4));
    g_log.clear();
    // With both timers killed, 60 ms of pumping must log nothing.
    platform::PumpWait(60);
    EXPECT_TRUE(g_log.empty());
}

TEST(MsgTarget, SetTimerWithARunningIdRestartsIt)
{
    g_log.clear();
    TargetRecorder a(1);
    a.SetTimer(3, 1000);
    a.SetTimer(3, 10); // replaces the slow one
    // Three ticks long before the slow timer's first would come, however
    // late a loaded machine lets each of them through.
    const auto slowTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
    // The 900 ms deadline falls before the 1000 ms timer could first fire, so three ticks can only
    // come from the 10 ms timer that replaced it.
    while (g_log.size() < 3 && std::chrono::steady_clock::now() < slowTick)
        platform::PumpWait(10);
    EXPECT_GE(g_log.size(), 3u);
    a.KillTimer(3);
}
