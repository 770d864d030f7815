/*
 * Tests CTimeQueue, which keeps requests of target, delay, id and value and, on each OnTimer tick,
 * posts WM_TIME_QUEUE_DUE with the id as WPARAM and the value as LPARAM to each target whose time
 * has come. Most tests give the queue a clock lambda that reads a local now, then call OnTimer by
 * hand and pump pending messages so that deliveries reach a Recorder's WindowProc. The last test
 * uses the queue's own clock and real timer.
 */
#include "core/AppMessages.h"
#include "core/TimeQueue.h"
#include "platform/MsgTarget.h"
#include "platform/Wait.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One received message: the request id and its value.
struct Delivery {
    WPARAM id;
    LPARAM value;
};

// Keeps only time-queue messages, in the order they arrive.
class Recorder : public platform::MsgTarget {
public:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_TIME_QUEUE_DUE)
            got.push_back({w, l});
        return 0;
    }
    std::vector<Delivery> got;
};

std::vector<WPARAM> Ids(const Recorder& r)
{
    std::vector<WPARAM> ids;
    for (const Delivery& d : r.got)
        ids.push_back(d.id);
    return ids;
}

} // namespace

TEST(TimeQueue, DueRequestsGoOnceToTheirOwnTargetInTheOrderAdded)
{
    double now = 0;
    CTimeQueue queue([&now] { return now; });
    Recorder a, b;
    // Add returns the timer id, and the first request starts the timer.
    EXPECT_EQ(queue.Add(&a, 100, 1, 10), TIMER_TIME_QUEUE);
    EXPECT_TRUE(queue.IsTimerRunning());
    queue.Add(&b, 50, 2, 20);
    queue.Add(&a, 100, 3, 30);
    // A target can also be given by its window handle; the value -40 checks that a negative LPARAM
    // comes through.
    queue.Add(b.GetSafeHwnd(), 300, 4, -40);

    now = 40;
    queue.OnTimer();
    // Checked after pumping so that any delivery posted by the tick has reached WindowProc.
    platform::PumpPending();
    EXPECT_TRUE(a.got.empty());
    EXPECT_TRUE(b.got.empty());
    EXPECT_EQ(queue.GetCount(), 4u);

    // Delays 50 and 100 from time 0 are both due at 100; the request with delay 300 stays queued.
    now = 100; // three are due on this tick, whatever their due times
    queue.OnTimer();
    queue.OnTimer(); // a second tick at the same moment finds nothing more
    platform::PumpPending();
    EXPECT_EQ(Ids(a), (std::vector<WPARAM>{1, 3}));
    EXPECT_EQ(a.got[1].value, 30);
    EXPECT_EQ(Ids(b), (std::vector<WPARAM>{2}));
    EXPECT_EQ(b.got[0].value, 20);
    EXPECT_EQ(queue.GetCount(), 1u);
    // The timer keeps running while one request is still waiting.
    EXPECT_TRUE(queue.IsTimerRunning());

    now = 300;
    queue.OnTimer();
    platform::PumpPending();
    EXPECT_EQ(Ids(b), (std::vector<WPARAM>{2, 4}));
    EXPECT_EQ(b.got[1].value, -40);
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_FALSE(queue.IsTimerRunning()) << "no ticks once the queue is empty";
}

TEST(TimeQueue, ARequestAlreadyDueWaitsForTheNextTick)
{
    double now = 1000;
    CTimeQueue queue([&now] { return now; });
    Recorder a;
    // With delay 0 the request is due at once, but it is only sent on the next tick.
    queue.Add(&a, 0, 7, 0);
    platform::PumpPending();
    EXPECT_TRUE(a.got.empty()) << "not inside Add";
    queue.OnTimer();
    platform::PumpPending();
    EXPECT_EQ(Ids(a), (std::vector<WPARAM>{7}));
}

TEST(TimeQueue, ATargetThatHasGoneGetsNothing)
{
    double now = 0;
    CTimeQueue queue([&now] { return now; });
    Recorder stays;
    auto gone = std::make_unique<Recorder>();
    queue.Add(gone.get(), 10, 1, 0);
    queue.Add(&stays, 10, 2, 0);
    // The target is destroyed before its request is due; the tick drops that request without
    // delivering it, and the count falls to 0.
    gone.reset();
    now = 10;
    queue.OnTimer();
    platform::PumpPending();
    EXPECT_EQ(Ids(stays), (std::vector<WPARAM>{2}));
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST(TimeQueue, TheTimerFiresWithinATickAndStopsWhenEmpty)
{
    CTimeQueue queue; // its own stopwatch
    Recorder a;
    queue.Add(&a, 0, 5, 50);
    // Pumping for 350 ms gives the queue's real timer time to tick and deliver the request.
    platform::PumpWait(350);
    ASSERT_EQ(Ids(a), (std::vector<WPARAM>{5}));
    EXPECT_EQ(a.got[0].value, 50);
    EXPECT_FALSE(queue.IsTimerRunning());
}
