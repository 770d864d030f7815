/*
 * Tests CWaitTimer's wrap-safe millisecond arithmetic and its Wait, which handles messages while
 * it waits, and CHiResTimer's microsecond stopwatch, BusyWait and Stop from another thread.
 */
#include "core/HiResTimer.h"
#include "core/WaitTimer.h"
#include "platform/Clock.h"
#include "platform/MsgTarget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(WaitTimer, ElapsedIsTheUnsignedDifferenceAcrossTheWrap)
{
    // Elapsed is now minus start in unsigned 32-bit arithmetic: 0x100 - 0xFFFFFF00 wraps to 0x200,
    // and 0 to 0xFFFFFFFF gives the full range.
    const struct {
        DWORD start, now, elapsed;
    } rows[] = {{0xFFFFFF00u, 0x100u, 0x200u}, {5, 5, 0}, {0, 0xFFFFFFFFu, 0xFFFFFFFFu}, {1000, 1500, 500}};
    for (const auto& r : rows)
        EXPECT_EQ(CWaitTimer::Elapsed(r.start, r.now), r.elapsed);
    // A span of 0 has always passed, 100000 ms has not passed yet, and a start 50 ms back has
    // passed 50 ms.
    EXPECT_TRUE(CWaitTimer::IsElapsed(platform::TickCountMs(), 0));
    EXPECT_FALSE(CWaitTimer::IsElapsed(platform::TickCountMs(), 100000));
    EXPECT_TRUE(CWaitTimer::IsElapsed(platform::TickCountMs() - 50, 50));
}

namespace {
// Records that the WM_USER + 9 message was handled.
class Marker : public platform::MsgTarget {
public:
    LRESULT WindowProc(UINT msg, WPARAM, LPARAM) override
    {
        if (msg == WM_USER + 9)
            seen = true;
        return 0;
    }
    bool seen = false;
};
} // namespace

TEST(WaitTimer, WaitLastsItsTimeAndHandlesMessagesMeanwhile)
{
    Marker m;
    // The message is posted before the wait starts, so it is seen only if Wait handles messages.
    m.PostMessage(WM_USER + 9);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(CWaitTimer().Wait(40));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 40);
    EXPECT_TRUE(m.seen) << "a message posted before the wait is handled during it";
}

TEST(HiResTimer, ElapsedTimeBusyWaitAndStop)
{
    CHiResTimer first;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    CHiResTimer second;
    // first started at least 2 ms before second, so it reports more time.
    const double a = first.ElapsedMicroseconds();
    const double b = second.ElapsedMicroseconds();
    EXPECT_GT(a, b) << "two stopwatches started apart";
    EXPECT_GE(a, 2000.0);

    // BusyWait returns the microseconds it spent; times of zero or less return almost at once.
    EXPECT_LT(first.BusyWait(-5), 1000.0) << "a negative time returns at once";
    EXPECT_LT(first.BusyWait(0), 1000.0);
    EXPECT_GE(first.BusyWait(1500), 1500.0);

    // A stop from another thread ends a long wait early. The wait arms its
    // flag when it starts, so the other thread keeps stopping until it ends.
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        while (!done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            first.Stop();
        }
    });
    // 20e6 microseconds is 20 s; the repeated Stop should end the wait well under 5 s.
    const double spent = first.BusyWait(20e6);
    done = true;
    stopper.join();
    EXPECT_LT(spent, 5e6);
}
