// What a status is, held against what this program did and the statuses
// before: the device's word, from before a clear, a surprise asked again,
// or (confirmed) a restart, another program's clear or another unit.
#include "device/UnitTracker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

// A status whose request went at `sent` and whose reply came at `came`.
CUnitTracker::Status Late(double sent, double came, double accumulation, bool enabled)
{
    CUnitTracker::Status s = At(sent, accumulation, enabled);
    s.arrivedMicros = static_cast<std::int64_t>(came * kSecond);
    return s;
}

// Found stopped at second 1, having counted `counted` seconds (none unless
// told), then started by this program at second 2; the device answered the
// start or not.
void StoppedThenStarted(CUnitTracker& tracker, bool answered, double counted = 0)
{
    tracker.Take(At(1, counted, false));
    tracker.Started(2 * kSecond);
    if (answered)
        tracker.StartAnswered(2 * kSecond + 2000);
}

// Acquired at one device second a second and stopped by this program by
// second 3; started again at second 4, the start not answered (yet), and
// cleared at 4.1, the clear answered.
void StartedUnansweredThenCleared(CUnitTracker& tracker)
{
    Acquire(tracker, 1, 3);
    tracker.Stopping(3.1 * kSecond);
    tracker.Take(At(3.2, 3.1, false));
    tracker.Started(4 * kSecond);
    tracker.Cleared(4.1 * kSecond);
    tracker.ClearAnswered(4.1 * kSecond + 2000);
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

// A unit found stopped with nothing counted, no preset reached, where the
// device itself had said that it acquires (it answered this program's start,
// or its statuses showed it acquiring through this program's clear): it
// started afresh. Where it never said so (the start, or its reply, lost on
// the way), or with counts, or where this program stopped it, it stopped.
TEST(UnitTracker, AUnitStoppedWithNothingCountedIsToldRestartedOnlyWhereItHadSaidItAcquires)
{
    struct Case {
        const char* what;
        // What happened before, in seconds; then the surprise and the fresh
        // status that confirms or contradicts it.
        std::function<void(CUnitTracker&)> before;
        CUnitTracker::Status surprise;
        CUnitTracker::Status fresh;
        Kind then;
    };
    const Case cases[] = {
        {"nothing counted, the start answered", [](CUnitTracker& t) { StoppedThenStarted(t, true); }, At(2.5, 0, false), At(2.6, 0, false),
         Kind::Tell},
        {"the start never answered", [](CUnitTracker& t) { StoppedThenStarted(t, false); }, At(2.5, 0, false), At(2.6, 0, false), Kind::Take},
        {"counted three seconds, then stopped elsewhere",
         [](CUnitTracker& t) { StoppedThenStarted(t, true, 3); }, At(2.5, 3, false),
         At(2.6, 3, false), Kind::Take},
        {"counted half a second, then stopped elsewhere", [](CUnitTracker& t) { StoppedThenStarted(t, true); }, At(2.5, 0.5, false),
         At(2.6, 0.5, false), Kind::Take},
        {"cleared while acquiring, then stopped elsewhere at once",
         [](CUnitTracker& t) {
             StoppedThenStarted(t, true);
             t.Take(At(2.2, 0.2));
             t.Cleared(2.3 * kSecond);
             t.ClearAnswered(2.3 * kSecond + 2000);
             t.Take(At(2.4, 0.04));
         },
         At(2.5, 0.05, false), At(2.6, 0.05, false), Kind::Take},
        {"both statuses asked before the start's slow reply came",
         [](CUnitTracker& t) {
             t.Take(At(1, 0, false));
             t.Started(2 * kSecond);
             t.StartAnswered(2.4 * kSecond);
         },
         Late(1.8, 2.5, 0, false), Late(1.9, 2.6, 0, false), Kind::Take},
        {"started again: the earlier start answered, this one not",
         [](CUnitTracker& t) {
             StoppedThenStarted(t, true);
             t.Take(At(2.5, 0.5));
             t.Take(At(3, 0.9, false));
             t.Cleared(3.5 * kSecond);
             t.ClearAnswered(3.5 * kSecond + 2000);
             t.Take(At(3.6, 0, false));
             t.Started(4 * kSecond);
         },
         At(4.5, 0, false), At(4.6, 0, false), Kind::Take},
        {"stopped by this program at once, a status from before the stop late",
         [](CUnitTracker& t) {
             StoppedThenStarted(t, true);
             t.Stopping(2.05 * kSecond);
             t.Take(Late(2.02, 2.1, 0.02, true));
         },
         At(2.2, 0.05, false), At(2.3, 0.05, false), Kind::Take},
        {"stopped by this program, a status from before the stop late, then Delete Data: nothing counted",
         [](CUnitTracker& t) {
             Acquire(t, 1, 3);
             t.Stopping(3.5 * kSecond);
             t.Take(Late(3.4, 3.6, 3.4, true));
             t.Cleared(4 * kSecond);
             t.ClearAnswered(4 * kSecond + 2000);
         },
         At(4.05, 0, false), At(4.1, 0, false), Kind::Take},
        {"the start never answered, Delete Data, then nothing counted", StartedUnansweredThenCleared,
         At(4.6, 0, false), At(4.7, 0, false), Kind::Take},
        {"the start answered, Delete Data, then nothing counted",
         [](CUnitTracker& t) {
             StoppedThenStarted(t, true);
             t.Cleared(2.5 * kSecond);
             t.ClearAnswered(2.5 * kSecond + 2000);
         },
         At(3, 0, false), At(3.1, 0, false), Kind::Tell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUnitTracker tracker;
        c.before(tracker);
        EXPECT_EQ(tracker.Judge(c.surprise).kind, Kind::AskAgain);
        const CUnitTracker::Verdict v = tracker.Judge(c.fresh);
        EXPECT_EQ(v.kind, c.then);
        if (v.kind == Kind::Tell) {
            EXPECT_EQ(v.told, Told::Restarted);
            tracker.Hold(v.told, c.fresh, 6);
            EXPECT_LT(tracker.HeldData().accumulationBefore, 0) << "its time never went back";
        }
    }
}

// This program's stop goes before the statuses after it: a surprise seen
// before it is not confirmed by a status after it.
TEST(UnitTracker, AStatusAfterThisProgramsStopConfirmsNoSurpriseSeenBeforeIt)
{
    CUnitTracker tracker;
    Acquire(tracker, 1, 3);
    tracker.Cleared(3.5 * kSecond);
    tracker.ClearAnswered(3.5 * kSecond + 2000);
    EXPECT_EQ(tracker.Judge(At(3.55, 0, false)).kind, Kind::AskAgain);
    tracker.Stopping(3.6 * kSecond);
    EXPECT_EQ(tracker.Judge(At(3.7, 0, false)).kind, Kind::Take);
}

// This program's stop, then its Delete Data with no status between: the
// device counted nothing since, and a status that shows it stopped with
// nothing counted is what the two left, no surprise, however long after.
TEST(UnitTracker, AStopThenAClearWithNoStatusBetweenLeaveNothingCountedWithoutASurprise)
{
    CUnitTracker tracker;
    Acquire(tracker, 1, 3);
    tracker.StartAnswered(2000);
    tracker.Stopping(3.5 * kSecond);
    tracker.Cleared(4 * kSecond);
    tracker.ClearAnswered(4 * kSecond + 2000);
    EXPECT_EQ(tracker.Judge(At(6, 0, false)).kind, Kind::Take);
}

// Until the device answers this program's start, it may never have had it:
// what it counted since this program's clear is bounded from above by the
// time since, not from below. Counts it made since the clear are taken (the
// start did reach it); more than it can have counted since are from before.
TEST(UnitTracker, AfterAStartNotAnsweredAClearBoundsTheCountsFromAboveOnly)
{
    CUnitTracker tracker;
    StartedUnansweredThenCleared(tracker);
    EXPECT_EQ(tracker.Judge(At(6, 1.9)).kind, Kind::Take);
    EXPECT_EQ(tracker.Judge(At(6, 3.1, false)).kind, Kind::FromBefore);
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
