// What a status is, held against what this program did and the statuses
// before: the device's word, from before a clear, a surprise asked again,
// or (confirmed) a restart, another program's clear or another unit.
#include "device/UnitTracker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Kind = CUnitTracker::Verdict::Kind;
using Told = CUnitTracker::Told;

constexpr std::int64_t kSecond = 1000000;

// A status of unit 21001 as a device answers it `trip` after its request.
CUnitTracker::Status At(double seconds, double accumulation, bool enabled = true, std::uint32_t serial = 21001,
                        std::int64_t trip = 2000)
{
    CUnitTracker::Status s;
    s.serial = serial;
    s.type = 0;
    s.accumulation = accumulation;
    s.enabled = enabled;
    s.sentMicros = static_cast<std::int64_t>(seconds * kSecond);
    s.arrivedMicros = s.sentMicros + trip;
    return s;
}

// A device acquiring at `rate` device seconds a second since second 0,
// polled every second up to `until`; each status taken.
void Acquire(CUnitTracker& tracker, double rate, int until)
{
    tracker.Started(1);
    for (int t = 1; t <= until; ++t) {
        const CUnitTracker::Status s = At(t, rate * t);
        ASSERT_EQ(tracker.Judge(s).kind, Kind::Take) << "second " << t;
        tracker.Take(s);
    }
}

} // namespace

TEST(UnitTracker, LearnsHowFastTheDeviceCounts)
{
    for (const double rate : {1.0, 20.0}) {
        CUnitTracker tracker;
        Acquire(tracker, rate, 3);
        EXPECT_NEAR(tracker.Rate(), rate, rate * 0.01);
        EXPECT_TRUE(tracker.Acquiring());
    }
}

// After this program's clear a status can count no more than the device
// can have counted since the clear went: more is from before the clear.
TEST(UnitTracker, AStatusThatCountedMoreThanTheTimeSinceTheClearIsFromBeforeIt)
{
    struct Case {
        const char* what;
        double rate;
        // Seconds after the clear went, and its accumulation time.
        double after;
        double accumulation;
        Kind expected;
    };
    const Case cases[] = {
        {"the clear's late reply, 1.5 s after it", 1, 1.5, 3.1, Kind::FromBefore},
        {"a status after the clear", 1, 1.5, 1.2, Kind::Take},
        {"the same at twenty times real time", 20, 1.5, 62, Kind::FromBefore},
        {"a status after the clear at twenty times", 20, 1.5, 25, Kind::Take},
        {"right after the clear, nothing counted yet", 1, 0.05, 0, Kind::Take},
    };
    for (const Case& c : cases) {
        CUnitTracker tracker;
        Acquire(tracker, c.rate, 3);
        tracker.Cleared(3 * kSecond + 500000);
        const CUnitTracker::Status s = At(3.5 + c.after, c.accumulation);
        EXPECT_EQ(tracker.Judge(s).kind, c.expected) << c.what;
    }
}

// The rate is learned from when the requests went, not from when the device
// read its clock: requests that take varying times to reach the device make
// it a few percent off. A status after the clear that the device counted a
// little faster than learned is still no status from before the clear.
TEST(UnitTracker, AStatusAfterTheClearCountedSlightlyFasterThanLearnedIsTaken)
{
    CUnitTracker tracker;
    tracker.Started(1);
    for (int t = 1; t <= 8; ++t) {
        const CUnitTracker::Status s = At(t, 0.95 * t);
        ASSERT_EQ(tracker.Judge(s).kind, Kind::Take);
        tracker.Take(s);
    }
    tracker.Cleared(8 * kSecond + 500000);
    // Ten seconds on, counted at the device's true rate since the clear.
    EXPECT_EQ(tracker.Judge(At(18.5, 10.0)).kind, Kind::Take);
    // What it cannot have counted since is from before.
    EXPECT_EQ(tracker.Judge(At(18.5, 12.0)).kind, Kind::FromBefore);
}

TEST(UnitTracker, AClearWhileStoppedLeavesNothingToCount)
{
    for (const bool answered : {false, true}) {
        CUnitTracker tracker;
        Acquire(tracker, 1, 3);
        tracker.Stopping(3 * kSecond + 100000);
        CUnitTracker::Status stopped = At(3.2, 3.1, false);
        tracker.Take(stopped);
        tracker.Cleared(4 * kSecond);
        if (answered)
            tracker.ClearAnswered(4 * kSecond + 2000);
        EXPECT_EQ(tracker.Judge(At(5, 3.1, false)).kind, Kind::FromBefore) << "the counts before the clear";
        EXPECT_EQ(tracker.Judge(At(5, 0, false)).kind, Kind::Take);
        // A device that answered the clear has cleared.
        EXPECT_EQ(tracker.ClearUnconfirmed(), !answered);
        tracker.Take(At(5, 0, false));
        EXPECT_FALSE(tracker.ClearUnconfirmed()) << "a status after the clear showed it";
    }
}

// A device at its preset stays enabled but counts no more: the statuses on
// either side of the preset teach nothing of how fast it counts. The next
// acquisition, cleared and started afresh, is judged by the rate it counts
// at, and its statuses are not from before the clear.
TEST(UnitTracker, StatusesAcrossThePresetTeachNoRate)
{
    CUnitTracker tracker;
    tracker.Started(1);
    tracker.Take(At(1, 4));
    // The preset of 6 s was reached half a second after that.
    CUnitTracker::Status end = At(4, 6);
    end.finished = true;
    tracker.Take(end);
    tracker.Stopping(4 * kSecond + 100000);
    tracker.Take(At(4.2, 6, false));
    tracker.Cleared(5 * kSecond);
    tracker.Started(5 * kSecond + 100000);
    EXPECT_EQ(tracker.Judge(At(6, 3.6)).kind, Kind::Take) << "learned " << tracker.Rate() << " s a second";
}

// Nothing is told of one status: the device is asked again, and only a
// fresh status that confirms the surprise is told. One that contradicts it
// is taken as usual: the surprise was a reply out of its place.
TEST(UnitTracker, ASurpriseIsToldOnlyOnceAFreshStatusConfirmsIt)
{
    struct Case {
        const char* what;
        CUnitTracker::Status surprise;
        CUnitTracker::Status fresh;
        Kind then;
        Told told;
    };
    const Case cases[] = {
        {"gone back and stopped: restarted", At(4, 0.5, false), At(4.2, 0.7, false), Kind::Tell, Told::Restarted},
        {"gone back acquiring on: cleared by another program", At(4, 0.5), At(4.2, 0.7), Kind::Tell,
         Told::ClearedElsewhere},
        {"gone back once, then on as before: an overtaken reply", At(4, 2.5), At(4.2, 4.2), Kind::Take, Told::None},
        {"another unit, twice", At(4, 9, true, 62999), At(4.2, 9.2, true, 62999), Kind::Tell, Told::OtherUnit},
        {"another unit once, then the unit again", At(4, 9, true, 62999), At(4.2, 4.2), Kind::Take, Told::None},
        {"stopped by itself, and still stopped: taken", At(4, 4, false), At(4.2, 4, false), Kind::Take, Told::None},
        {"stopped once, then acquiring on", At(4, 4, false), At(4.2, 4.2), Kind::Take, Told::None},
    };
    for (const Case& c : cases) {
        CUnitTracker tracker;
        Acquire(tracker, 1, 3);
        EXPECT_EQ(tracker.Judge(c.surprise).kind, Kind::AskAgain) << c.what;
        const CUnitTracker::Verdict v = tracker.Judge(c.fresh);
        EXPECT_EQ(v.kind, c.then) << c.what;
        EXPECT_EQ(v.told, c.told) << c.what;
    }
}

TEST(UnitTracker, APresetReachedIsNoSurprise)
{
    CUnitTracker tracker;
    Acquire(tracker, 1, 3);
    CUnitTracker::Status end = At(4, 4, false);
    end.finished = true;
    EXPECT_EQ(tracker.Judge(end).kind, Kind::Take);
    tracker.Take(end);
    EXPECT_FALSE(tracker.Acquiring());
}

// A unit restarted right after this program's clear shows nothing counted
// and stopped: told as a restart, not taken for a stop.
TEST(UnitTracker, ARestartRightAfterAClearIsTold)
{
    for (const bool clearAnswered : {true, false}) {
        CUnitTracker tracker;
        Acquire(tracker, 1, 5);
        tracker.Cleared(5 * kSecond + 100000);
        if (clearAnswered)
            tracker.ClearAnswered(5 * kSecond + 110000);
        EXPECT_EQ(tracker.Judge(At(6.5, 0, false)).kind, Kind::AskAgain);
        const CUnitTracker::Verdict v = tracker.Judge(At(6.6, 0, false));
        EXPECT_EQ(v.kind, Kind::Tell) << "clear answered: " << clearAnswered;
        EXPECT_EQ(v.told, Told::Restarted);
        tracker.Hold(v.told, At(6.6, 0, false), 6);
        EXPECT_LT(tracker.HeldData().accumulationBefore, 0) << "what it counted since the clear is not known";
    }
}

// A unit found stopped with nothing counted, no preset reached, after this
// program's start was answered: it started afresh. Before the start's reply
// came (a start the device may never have had), or with counts, it stopped.
TEST(UnitTracker, AUnitStoppedWithNothingCountedAfterItsStartWasAnsweredRestarted)
{
    struct Case {
        const char* what;
        bool startAnswered;
        double accumulation;
        Kind then;
        // Delete Data while it acquired, a status taken after it.
        bool clearedAfterTheStart = false;
    };
    const Case cases[] = {
        {"nothing counted, the start answered", true, 0, Kind::Tell},
        {"the start never answered", false, 0, Kind::Take},
        {"counted a while, then stopped elsewhere", true, 3, Kind::Take},
        {"cleared while acquiring, then stopped elsewhere at once", true, 0.05, Kind::Take, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUnitTracker tracker;
        tracker.Take(At(1, c.accumulation, false));
        tracker.Started(2 * kSecond);
        if (c.startAnswered)
            tracker.StartAnswered(2 * kSecond + 2000);
        if (c.clearedAfterTheStart) {
            tracker.Take(At(2.2, 0.2));
            tracker.Cleared(2.3 * kSecond);
            tracker.ClearAnswered(2.3 * kSecond + 2000);
            tracker.Take(At(2.4, 0.04));
        }
        EXPECT_EQ(tracker.Judge(At(2.5, c.accumulation, false)).kind, Kind::AskAgain);
        const CUnitTracker::Verdict v = tracker.Judge(At(2.6, c.accumulation, false));
        EXPECT_EQ(v.kind, c.then);
        if (v.kind == Kind::Tell) {
            EXPECT_EQ(v.told, Told::Restarted);
            tracker.Hold(v.told, At(2.6, 0, false), 6);
            EXPECT_LT(tracker.HeldData().accumulationBefore, 0) << "its time never went back";
        }
    }
}

// In DELTA mode every read clears the device: each reply is judged from the
// one before, and counts since it.
TEST(UnitTracker, DeltaReadsAreNoSurprises)
{
    CUnitTracker tracker;
    Acquire(tracker, 1, 3);
    for (int t = 4; t <= 8; ++t) {
        const CUnitTracker::Status s = At(t, t == 4 ? 4 : 1.0);
        ASSERT_EQ(tracker.Judge(s).kind, Kind::Take) << "second " << t;
        tracker.Take(s);
        tracker.Cleared(s.sentMicros);
        tracker.ClearAnswered(s.arrivedMicros);
    }
}

TEST(UnitTracker, DataHeldForAnotherUnitGoOnWhenTheUnitIsBackWithItsCountsWhole)
{
    CUnitTracker tracker;
    Acquire(tracker, 1, 3);
    const CUnitTracker::Status other = At(4, 9, true, 62999);
    tracker.Hold(Told::OtherUnit, other, 6);
    EXPECT_EQ(tracker.HeldDataText(), "The live spectrum holds the data of S/N 21001; S/N 62999 answers in its place.");
    EXPECT_EQ(tracker.JudgeWhileHeld(At(4.5, 9.5, true, 62999)), CUnitTracker::WhileHeld::LeftAside);
    EXPECT_EQ(tracker.JudgeWhileHeld(At(5, 2)), CUnitTracker::WhileHeld::LostCountsToo);
    EXPECT_EQ(tracker.JudgeWhileHeld(At(5, 5)), CUnitTracker::WhileHeld::Back);
}
