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
// answers seconds late; once one never came, the link loses replies rather
// than delays them, and a reply is owed twice its window from then on, not
// the seconds a loss-free link waits; a new link starts afresh.
TEST(ReplyTiming, AReplyIsOwedLongUntilTheLinkHasLostOne)
{
    CReplyTiming timing;
    timing.Answered(2 * kMs, 0, kStatusKind);
    const std::int64_t window = timing.WindowMicros(0, kStatusKind);
    const std::int64_t first = timing.OwedMicros(window);
    EXPECT_GE(first, 5000 * kMs) << "long enough for replies five seconds late";
    timing.Lost();
    EXPECT_EQ(timing.OwedMicros(window), 2 * window);
    EXPECT_LT(timing.OwedMicros(window), 1000 * kMs) << "a lost reply costs less than a second on a fast link";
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
