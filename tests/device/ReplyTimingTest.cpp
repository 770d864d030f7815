// How long this link's replies are expected to take, and how long a late one
// is owed before its request is lost, learned from the link's own replies.
#include "device/ReplyTiming.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::int64_t kMs = 1000;
constexpr unsigned kStatusKind = 1;
constexpr unsigned kSpectrumKind = 2;

} // namespace

// A fast link expects its replies soon; one that turned slow teaches its
// kind how long to expect, twice over and more; a kind not seen yet is
// expected as long as the slowest reply of any kind.
TEST(ReplyTiming, TheWindowFollowsTheSlowestRecentReplyOfItsKind)
{
    CReplyTiming timing;
    for (int i = 0; i < 5; ++i)
        timing.Answered(2 * kMs, 0, kStatusKind);
    const std::int64_t fast = timing.WindowMicros(0, kStatusKind);
    EXPECT_LT(fast, 1000 * kMs);
    timing.Answered(1500 * kMs, 0, kSpectrumKind);
    EXPECT_GE(timing.WindowMicros(0, kSpectrumKind), 2 * 1500 * kMs);
    EXPECT_EQ(timing.WindowMicros(0, kStatusKind), fast) << "another kind's slow reply says nothing of this one";
    EXPECT_GE(timing.WindowMicros(0, 4), 2 * 1500 * kMs) << "a kind not seen yet";
}

// A reply is owed long at first, as a device that turns slow all at once
// answers seconds late; each one that never came halves that, down to twice
// the window, and a new link starts afresh.
TEST(ReplyTiming, AReplyIsOwedLessEachTimeOneNeverCame)
{
    CReplyTiming timing;
    timing.Answered(2 * kMs, 0, kStatusKind);
    const std::int64_t window = timing.WindowMicros(0, kStatusKind);
    const std::int64_t first = timing.OwedMicros(window);
    EXPECT_GE(first, 5000 * kMs) << "long enough for replies five seconds late";
    timing.Lost();
    EXPECT_EQ(timing.OwedMicros(window), first / 2);
    for (int i = 0; i < 20; ++i)
        timing.Lost();
    EXPECT_EQ(timing.OwedMicros(window), 2 * window);
    timing.Forget();
    EXPECT_EQ(timing.OwedMicros(window), first);
}

// On a serial line a reply's bytes take their time on top of the device's.
TEST(ReplyTiming, ALongReplyOnASlowLineIsExpectedAsLongAsItsBytesTake)
{
    CReplyTiming timing;
    timing.SetMicrosPerByte(10.0e6 / 9600);
    timing.Answered(2 * kMs + timing.TransferMicros(72), 72, kStatusKind);
    const std::size_t spectrum = 8192 * 3 + 72;
    EXPECT_GE(timing.WindowMicros(spectrum, kStatusKind), timing.TransferMicros(spectrum));
    EXPECT_GE(timing.OwedMicros(timing.WindowMicros(spectrum, kStatusKind)), 2 * timing.TransferMicros(spectrum));
}
