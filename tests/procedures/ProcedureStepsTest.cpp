// The procedures' step runner and the registry of the procedure under way,
// against the fake clock and device: steps in order, each moved on by its
// pause, the device's carrying out or a read-back's answer; steps a step
// adds run next; an end leaves nothing to run later.
#include "ProcedureFakes.h"

#include "procedures/ProcedureRule.h"
#include "procedures/ProcedureSteps.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

using namespace proctest;

namespace {

struct Steps : ::testing::Test {
    Steps() : steps(bench.clock, bench.device) {}
    // A step that notes its name with the time it ran.
    CProcedureSteps::Action Note(const std::string& name)
    {
        return [this, name] { ran.push_back(name + "@" + std::to_string(bench.clock.NowMs())); };
    }
    Bench bench;
    CProcedureSteps steps;
    std::vector<std::string> ran;
};

} // namespace

TEST_F(Steps, EachStepWaitsForWhatItNames)
{
    bench.device.readbackDelayMs = 30;
    bench.device.standardReadback = "SCOT=50;";
    std::string answer;
    steps.Do(Note("first")).Pause(100).Do(Note("after the pause"));
    steps.Do([this] { bench.device.PostConfiguration("THSL=1.00;", true); }).AfterDevice().Do(Note("carried out"));
    steps.AskReadback(REQ_READBACK_STANDARD, false, [&](const CReadbackAnswer& outcome) {
        answer = outcome.Answered() ? outcome.raw : "(none)";
        ran.push_back("answered@" + std::to_string(bench.clock.NowMs()));
    });
    steps.Do(Note("last"));
    bool finished = false;
    steps.Run([&] { finished = true; });
    EXPECT_EQ(ran, std::vector<std::string>{"first@0"}) << "the first step runs at once, the pause returns";
    EXPECT_TRUE(steps.Running());
    bench.clock.RunFor(1000);
    EXPECT_EQ(ran, (std::vector<std::string>{"first@0", "after the pause@100", "carried out@101", "answered@131",
                                             "last@131"}));
    EXPECT_EQ(answer, "SCOT=50;");
    EXPECT_TRUE(finished);
    EXPECT_FALSE(steps.Running());
    EXPECT_EQ(steps.Done(), 8);
    EXPECT_EQ(bench.device.Logged("CONFIG "), std::vector<std::string>{"CONFIG THSL=1.00;"});
}

TEST_F(Steps, StepsAStepAddsRunNextAndAPauseOfNothingIsNone)
{
    steps.Do([this] {
        ran.push_back("a");
        steps.Pause(0).Do([this] { ran.push_back("a1"); }).Pause(10);
        steps.Do([this] {
            ran.push_back("a2");
            steps.Do([this] { ran.push_back("a2x"); });
        });
    });
    steps.Do([this] { ran.push_back("b"); });
    steps.Run();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "a1"}));
    bench.clock.RunFor(10);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "a1", "a2", "a2x", "b"}));
}

TEST_F(Steps, AnEndLeavesNothingToRunLater)
{
    struct Case {
        const char* what;
        std::function<void(CProcedureSteps&)> waitingStep;
    };
    bench.device.sweepReadback = "TPEA=1.000;";
    bench.device.readbackDelayMs = 50;
    const Case cases[] = {
        {"in a pause", [](CProcedureSteps& s) { s.Pause(500); }},
        {"waiting for the device", [this](CProcedureSteps& s) {
             bench.device.PostConfiguration("THSL=2.00;", true);
             s.AfterDevice();
         }},
        {"waiting for an answer", [](CProcedureSteps& s) { s.AskReadbackOf("TPEA=?;", false, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ran.clear();
        bool finished = false;
        c.waitingStep(steps);
        steps.Do(Note("later"));
        steps.Run([&] { finished = true; });
        ASSERT_TRUE(steps.Running());
        steps.End();
        EXPECT_FALSE(steps.Running());
        bench.clock.RunFor(10000);
        EXPECT_TRUE(ran.empty()) << ran.front();
        EXPECT_FALSE(finished) << "an end is no finish";

        // Run again, the same steps go from the start.
        steps.Do(Note("again"));
        steps.Run();
        EXPECT_EQ(ran, std::vector<std::string>{"again@" + std::to_string(bench.clock.NowMs())});

        // Ended while it waits, then run again with a wait of its own: what
        // ended the old wait (its pause, the device's carrying out, the
        // answer, all within this one) moves nothing of the new run on.
        ran.clear();
        c.waitingStep(steps);
        steps.Run();
        steps.End();
        const std::int64_t rerun = bench.clock.NowMs();
        steps.Pause(1000).Do(Note("after the new pause"));
        steps.Run();
        bench.clock.RunFor(10000);
        EXPECT_EQ(ran, std::vector<std::string>{"after the new pause@" + std::to_string(rerun + 1000)});
    }
}

// A read-back lost on the way, or answered by the device's word that it
// came damaged, is asked again within the asks given; one the device
// refused is not: asking again would bring the same. Whoever waits hears
// the last outcome and the device's word.
TEST_F(Steps, AReadbackIsAskedAgainWhenLostOrDamagedNeverWhenRefused)
{
    const CReadbackAnswer damaged = CReadbackAnswer::NoneCame("DPP error: Checksum Error");
    const CReadbackAnswer refused = CReadbackAnswer::RefusedWith("DPP error: Unrecognized Command");
    struct Case {
        const char* what;
        std::vector<CReadbackAnswer> faults;
        int asks;
        int requests;
        CReadbackAnswer::Outcome heard;
        const char* why; // ReadbackFailureText of what was heard; "" when answered
    };
    const Case cases[] = {
        {"answered", {}, 2, 1, CReadbackAnswer::Outcome::Answered, ""},
        {"damaged once, then answered", {damaged}, 2, 2, CReadbackAnswer::Outcome::Answered, ""},
        {"damaged every time", {damaged, damaged, damaged}, 2, 2, CReadbackAnswer::Outcome::Lost,
         "it reached the device damaged (DPP error: Checksum Error)"},
        {"damaged, asked once", {damaged}, 1, 1, CReadbackAnswer::Outcome::Lost,
         "it reached the device damaged (DPP error: Checksum Error)"},
        {"refused", {refused, refused}, 3, 1, CReadbackAnswer::Outcome::Refused,
         "the device refused it (DPP error: Unrecognized Command)"},
        {"lost, then refused", {CReadbackAnswer::NoneCame(), refused}, 3, 2, CReadbackAnswer::Outcome::Refused,
         "the device refused it (DPP error: Unrecognized Command)"},
        {"never answered", {CReadbackAnswer::NoneCame(), CReadbackAnswer::NoneCame()}, 2, 2,
         CReadbackAnswer::Outcome::Lost, "the device did not answer it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        CProcedureSteps s(b.clock, b.device);
        b.device.readbackFaults = c.faults;
        std::vector<CReadbackAnswer> heard;
        s.AskReadbackOf("PURE=?;", false, [&](const CReadbackAnswer& a) { heard.push_back(a); }, c.asks);
        s.Do([&] { ran.push_back(c.what); });
        s.Run();
        b.clock.RunFor(60000);
        EXPECT_EQ(b.device.Logged("REQ " + std::to_string(REQ_READBACK_PENDING)).size(),
                  static_cast<std::size_t>(c.requests));
        ASSERT_EQ(heard.size(), 1u) << "heard once, the last outcome";
        EXPECT_EQ(heard[0].outcome, c.heard);
        if (heard[0].Answered()) {
            EXPECT_EQ(heard[0].raw, "PURE=ON;");
        } else {
            EXPECT_EQ(ReadbackFailureText(heard[0]), c.why);
        }
        EXPECT_FALSE(s.Running()) << "the next step followed";
        EXPECT_EQ(ran.back(), c.what);
    }
}

TEST_F(Steps, DroppingTheRestKeepsWhatTheStepAddsAfterwards)
{
    steps.Do([this] {
        steps.Do(Note("added before"));
        steps.DropRest();
        steps.Do(Note("added after"));
    });
    steps.Do(Note("queued"));
    steps.Run();
    EXPECT_EQ(ran, std::vector<std::string>{"added after@0"});
}

TEST_F(Steps, GoneStepsHearNothingOfALateAnswer)
{
    bench.device.sweepReadback = "TPEA=1.000;";
    bench.device.readbackDelayMs = 50;
    bool heard = false;
    {
        CProcedureSteps gone(bench.clock, bench.device);
        gone.AskReadbackOf("TPEA=?;", false, [&](const CReadbackAnswer&) { heard = true; });
        gone.Pause(10);
        gone.Run();
    }
    bench.clock.RunFor(1000);
    EXPECT_FALSE(heard);
}

namespace {

class FakeProcedure : public IRunningProcedure {
public:
    FakeProcedure(CRunningProcedures& registry, std::string name) : m_registry(registry), m_name(std::move(name)) {}
    std::string ProcedureName() const override { return m_name; }
    bool LetsDeviceCommandsThrough() const override { return letsDeviceCommandsThrough; }
    void EndByOperator() override
    {
        ended.push_back("operator");
        m_registry.Finished(*this);
    }
    void EndQuietly() override
    {
        ended.push_back("quietly");
        m_registry.Finished(*this);
    }
    void EndForLostDevice(DeviceLoss loss) override
    {
        ended.push_back(DeviceLossText(loss));
        m_registry.Finished(*this);
    }
    void EndForChangedSettings(const std::string& why) override
    {
        ended.push_back(why);
        m_registry.Finished(*this);
    }
    std::vector<std::string> ended;
    bool letsDeviceCommandsThrough = false;

private:
    CRunningProcedures& m_registry;
    std::string m_name;
};

} // namespace

TEST(RunningProcedure, OneRunsAtATimeWithWhatItDrivesInsideIt)
{
    CRunningProcedures registry;
    FakeProcedure changer(registry, "the sample-changer run"), run(registry, "the repeat run");
    int noneRuns = 0;
    registry.WhenNoneRuns([&] { ++noneRuns; });
    EXPECT_EQ(noneRuns, 1) << "none runs now";
    EXPECT_EQ(registry.Running(), nullptr);

    registry.Begin(changer);
    registry.Begin(run);
    registry.Begin(run);
    EXPECT_EQ(registry.Running(), &changer) << "the outer one";
    registry.WhenNoneRuns([&] { ++noneRuns; });
    registry.EndInside(changer);
    EXPECT_EQ(run.ended, std::vector<std::string>{"quietly"});
    EXPECT_TRUE(changer.ended.empty());
    EXPECT_EQ(noneRuns, 1) << "the changer's run still runs";
    registry.Finished(changer);
    EXPECT_EQ(noneRuns, 2);
    EXPECT_EQ(registry.Running(), nullptr);
}

TEST(RunningProcedure, ARefusalNamesTheProcedureAndHowToEndIt)
{
    testsupport::ScriptedPrompter prompter;
    CRunningProcedures registry;
    EXPECT_FALSE(RefusedWhileAProcedureRuns(registry, "Delete Data and Reset Time", ERuledCommand::Device));
    EXPECT_TRUE(prompter.shown.empty());
    FakeProcedure tuning(registry, "the threshold tuning");
    registry.Begin(tuning);
    EXPECT_TRUE(RefusedWhileAProcedureRuns(registry, "Delete Data and Reset Time", ERuledCommand::Device));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text,
              "Delete Data and Reset Time was not carried out: the threshold tuning is running.\nEnd it first with F3.");
}

TEST(RunningProcedure, OneThatLetsDeviceCommandsThroughStillRefusesAnotherProcedure)
{
    testsupport::ScriptedPrompter prompter;
    CRunningProcedures registry;
    FakeProcedure noise(registry, "the noise test");
    noise.letsDeviceCommandsThrough = true;
    registry.Begin(noise);
    EXPECT_FALSE(RefusedWhileAProcedureRuns(registry, "DPP Setup", ERuledCommand::Device));
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_TRUE(RefusedWhileAProcedureRuns(registry, "Tune Slow/Fast Thresholds", ERuledCommand::Procedure));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text.rfind("Tune Slow/Fast Thresholds was not carried out: the noise test is running.", 0),
              0u);
}

namespace {

// A procedure's end against the fake device: registered with the owner, its
// door the device's, ended by `cause` and then by `during` as its steps go
// (a stop, the settings it changed set back, then `later` before it closes).
struct EndRig {
    EndRig() : door(bench.device), steps(bench.clock, door), end(steps, door), procedure(bench.procedures, "the run")
    {
        bench.device.acqState = ACQ_ACQUIRING;
        end.Opened();
        bench.procedures.Begin(procedure, &door);
    }
    std::string EndWith(const CEndCause& cause, const std::function<void()>& later = {})
    {
        EXPECT_TRUE(end.Begin(cause));
        end.StopUnlessLost();
        end.PutBack("The settings", "it", [] { return std::string("THSL=1.00;"); },
                    [this](const std::string& c) { door.PostConfiguration(c, true); });
        if (later)
            steps.Do(later);
        steps.AfterDevice();
        std::string told;
        end.Close(procedure, bench.procedures, [&told](const CEndOutcome& done) {
            told = done.Told("Ended");
            return told;
        });
        steps.Run();
        bench.clock.RunFor(60000);
        return told;
    }
    testsupport::ScriptedPrompter prompter;
    Bench bench;
    CProcedureDoor door;
    CProcedureSteps steps;
    CProcedureEnd end;
    FakeProcedure procedure;
};

} // namespace

// What an end says is what it did: settings set back, or not and why; sent
// back and then the device lost, the first reason the device was lost,
// whatever comes later; and for a unit that holds settings of its own, what
// of the procedure's may be on it. It is said once the procedure is no
// longer under way.
TEST(ProcedureEnd, SaysWhatItSentToWhichUnit)
{
    const std::string back = "\nThe settings were set back to what they were before it: THSL=1.00;";
    const std::string notBack = "\nThe settings were not set back to what they were before it (THSL=1.00;): ";
    struct Case {
        const char* what;
        CEndCause cause;
        std::function<void(EndRig&)> later;
        std::string told;
        // The settings went back to the device.
        bool sentBack;
    };
    const auto lose = [](DeviceLoss loss) { return [loss](EndRig& r) { r.end.Begin(CEndCause::Lost(loss)); }; };
    const Case cases[] = {
        {"by the operator", CEndCause::Operator(), {}, "Ended." + back, true},
        {"restarted", CEndCause::Lost(DeviceLoss::Restarted), {},
         "Ended: the device restarted." + notBack +
             "the device holds its own settings again, and nothing was sent to it once the restart was found.",
         false},
        {"found holding other settings", CEndCause::Changed("its settings changed"), {},
         "Ended: its settings changed." + notBack +
             "nothing was sent to the device once its settings were found changed.",
         false},
        {"silent once the settings went back", CEndCause::Operator(), lose(DeviceLoss::NotResponding),
         "Ended.\nThe settings were sent back to what they were before it (THSL=1.00;), but then the device stopped "
         "answering: whether it took them is not known.",
         true},
        {"restarted once the settings went back", CEndCause::Operator(), lose(DeviceLoss::Restarted),
         "Ended.\nThe settings were sent back to what they were before it (THSL=1.00;), but then the device "
         "restarted, so it holds its own settings again.",
         true},
        {"silent, then restarted while it ends", CEndCause::Lost(DeviceLoss::NotResponding),
         lose(DeviceLoss::Restarted), "Ended: the device stopped answering." + notBack + "nothing more was sent to the device.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndRig r;
        const std::function<void()> later = c.later ? std::function<void()>([&r, &c] { c.later(r); }) : nullptr;
        const std::string told = r.EndWith(c.cause, later);
        EXPECT_EQ(told, c.told);
        ASSERT_EQ(r.prompter.Texts(), std::vector<std::string>{c.told});
        EXPECT_EQ(r.bench.procedures.Running(), nullptr);
        EXPECT_EQ(r.bench.device.Logged("CONFIG ").size(), c.sentBack ? 1u : 0u)
            << "nothing goes to a device lost before the settings";
    }
}

// What went to the device since it was last found as the procedure left it
// is said of a unit that holds settings of its own (restarted, found with
// other settings, or another unit in its place): it may be on it. Found as
// left since, none of it is; of a silent device, nothing is said.
TEST(ProcedureEnd, SaysWhatMayBeOnARestartedUnit)
{
    const std::string sent = "MCAS=FAST;, the tuning of its fast threshold.";
    const std::string head = "\nSent since the device was last found as the procedure left it, and so perhaps ";
    struct Case {
        const char* what;
        CEndCause cause;
        std::string line; // "": none
    };
    const Case cases[] = {
        {"restarted", CEndCause::Lost(DeviceLoss::Restarted), head + "after it restarted: " + sent},
        {"another unit", CEndCause::Lost(DeviceLoss::OtherUnit), head + "to the unit that answers in its place: " + sent},
        {"found changed", CEndCause::Changed("its settings changed"), head + "after its settings changed: " + sent},
        {"silent", CEndCause::Lost(DeviceLoss::NotResponding), ""},
    };
    for (const Case& c : cases) {
        for (const bool foundSince : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (foundSince ? ", found as left since" : ", not found since"));
            EndRig r;
            r.door.PostConfiguration("MCAS=FAST;", true);
            r.door.Clear();
            r.door.SendRequest(REQ_TUNE_FAST_THRESHOLD);
            if (foundSince)
                r.bench.procedures.DeviceFoundAsLeft();
            const std::string told = r.EndWith(c.cause);
            const bool said = told.find("\nSent since") != std::string::npos;
            EXPECT_EQ(said, !foundSince && !c.line.empty()) << told;
            if (said) {
                EXPECT_EQ(told.substr(told.find("\nSent since")), c.line);
            }
        }
    }
}

// A procedure's own door: once shut (its device lost), nothing that
// changes the device goes through it (starts, stops, clears, settings,
// the fast threshold's tuning, the next sample), while questions still do;
// what went while it was open is kept, as the doors of the procedures it
// runs inside keep it too, in the order they began; opened anew, it keeps
// nothing.
TEST(ProcedureDoor, AShutDoorLetsQuestionsThroughAndNoChange)
{
    Bench bench;
    FakeProcedure outer(bench.procedures, "the outer one");
    FakeProcedure inner(bench.procedures, "the inner one");
    CProcedureDoor outerDoor(bench.device);
    CProcedureDoor door(bench.device);
    bench.procedures.Begin(outer, &outerDoor);
    bench.procedures.Begin(inner, &door);
    const std::vector<std::function<void()>> changes = {
        [&] { door.StartStopAcquisition(false); },
        [&] { door.StartStopAcquisition(true); },
        [&] { door.ToggleAcquisition(); },
        [&] { door.Clear(); },
        [&] { door.ClearRunningAcquisition(); },
        [&] { door.PostConfiguration("THSL=1.00;", true); },
        [&] { door.SendTextRequest(REQ_CONFIG_TEXT, "TPEA=3.2;"); },
        [&] { door.SendRequest(REQ_TUNE_FAST_THRESHOLD); },
        [&] { door.SendRequest(REQ_AUX_NEXT_SAMPLE); },
        [&] { door.SendRequest(REQ_ENABLE_MCA); },
    };
    for (const auto& change : changes)
        change();
    bench.clock.RunFor(100);
    const std::size_t open = bench.device.log.size();
    ASSERT_GE(open, changes.size()) << "an open door lets each through";
    const std::vector<std::string> kept = {"THSL=1.00;", "TPEA=3.2;", "the tuning of its fast threshold",
                                           "the request for the next sample"};
    EXPECT_EQ(door.SentSinceConfirmed(), kept);
    EXPECT_EQ(outerDoor.SentSinceConfirmed(), kept) << "the outer procedure's door keeps it too";

    door.Shut();
    for (const auto& change : changes)
        change();
    bench.clock.RunFor(100);
    EXPECT_EQ(bench.device.log.size(), open) << "a shut door let through: " << bench.device.log.back();
    EXPECT_EQ(door.SentSinceConfirmed(), kept);
    door.SendRequest(REQ_STATUS);
    door.AskReadback(REQ_READBACK_STANDARD, true, [](const CReadbackAnswer&) {});
    EXPECT_EQ(bench.device.Logged("REQ " + std::to_string(REQ_STATUS)).size(), 1u) << "a question still goes";
    EXPECT_EQ(bench.device.Logged("REQ " + std::to_string(REQ_READBACK_STANDARD)).size(), 1u);

    door.Open();
    EXPECT_TRUE(door.SentSinceConfirmed().empty());
    bench.procedures.Finished(inner);
    bench.procedures.Finished(outer);
}

// The outer procedure unregistered before the one that runs inside it (its
// door gone with it): what goes through the inner door later is kept by it
// alone, and a plain run afterwards keeps only its own.
TEST(ProcedureDoor, AnOuterDoorGoneFirstIsNotWrittenTo)
{
    Bench bench;
    FakeProcedure outer(bench.procedures, "the outer one");
    FakeProcedure inner(bench.procedures, "the inner one");
    auto outerDoor = std::make_unique<CProcedureDoor>(bench.device);
    CProcedureDoor door(bench.device);
    bench.procedures.Begin(outer, outerDoor.get());
    bench.procedures.Begin(inner, &door);
    bench.procedures.Finished(outer);
    outerDoor.reset();
    door.PostConfiguration("THSL=1.00;", true);
    EXPECT_EQ(door.SentSinceConfirmed(), std::vector<std::string>{"THSL=1.00;"});
    bench.procedures.Finished(inner);

    FakeProcedure plain(bench.procedures, "a plain run");
    CProcedureDoor plainDoor(bench.device);
    bench.procedures.Begin(plain, &plainDoor);
    plainDoor.PostConfiguration("THSL=2.00;", true);
    EXPECT_EQ(plainDoor.SentSinceConfirmed(), std::vector<std::string>{"THSL=2.00;"});
    EXPECT_EQ(door.SentSinceConfirmed(), std::vector<std::string>{"THSL=1.00;"}) << "not under way: keeps nothing more";
    bench.procedures.Finished(plain);
}

// The end's steps after its stop wait until the device has carried the
// stop out: what is set back goes to a stopped device.
TEST(ProcedureEnd, SetsBackOnlyOnceTheStopIsCarriedOut)
{
    EndRig r;
    r.bench.device.stopMs = 400;
    r.EndWith(CEndCause::Operator());
    ASSERT_GE(r.bench.device.TimeOf("STOP"), 0);
    ASSERT_GE(r.bench.device.TimeOf("CONFIG "), 0);
    EXPECT_GE(r.bench.device.TimeOf("CONFIG ") - r.bench.device.TimeOf("STOP"), 400);
}

// A command while the ending's message is up finds no procedure under way,
// and what waited for none to run follows the message.
TEST(ProcedureEnd, IsOverBeforeItsMessage)
{
    EndRig r;
    std::vector<std::string> order;
    r.bench.procedures.WhenNoneRuns([&] { order.push_back("none runs"); });
    r.prompter.whileShown = [&](const std::string&) {
        order.push_back(r.bench.procedures.Running() ? "told while under way" : "told");
    };
    r.EndWith(CEndCause::Operator());
    EXPECT_EQ(order, (std::vector<std::string>{"told", "none runs"}));
}

// An ending says only what differs from what the device holds: a device
// that answers with settings of its own is asked what it holds before the
// message is made, and settings it holds as they were before the procedure
// (alike as texts or as numbers) are not said to be not set back. Without
// an answer, all of them are.
TEST(ProcedureEnd, NamesOnlyTheSettingsTheDeviceHoldsOtherwise)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> holds;
        bool answers;
        std::string told;
    };
    const std::string head = "Ended: the device restarted.";
    const std::string notBack = "\nThe settings were not set back to what they were before it (";
    const std::string why = "): the device holds its own settings again, and nothing was sent to it once the "
                            "restart was found.";
    const Case cases[] = {
        {"as before", {{"THSL", "1.000"}, {"THFA", "12.00"}}, true, head},
        {"one of them otherwise", {{"THSL", "1.953"}, {"THFA", "12.0"}}, true, head + notBack + "THSL=1.00;" + why},
        {"both otherwise", {{"THSL", "1.953"}, {"THFA", "9.00"}}, true, head + notBack + "THSL=1.00;THFA=12.00;" + why},
        {"no answer", {{"THSL", "1.000"}, {"THFA", "12.00"}}, false, head + notBack + "THSL=1.00;THFA=12.00;" + why},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndRig r;
        FakeDevice& device = r.bench.device;
        device.standardReadback = "THSL=0;THFA=0;MCAC=1024;";
        device.standardFollows = true;
        for (const auto& [key, value] : c.holds)
            device.settings[key] = value;
        if (!c.answers)
            device.readbackFaults = {CReadbackAnswer::NoneCame()};
        ASSERT_TRUE(r.end.Begin(CEndCause::Lost(DeviceLoss::Restarted)));
        r.end.PutBack("The settings", "it", [] { return std::string("THSL=1.00;THFA=12.00;"); },
                      [&r](const std::string& commands) { r.door.PostConfiguration(commands, true); });
        std::string told;
        r.end.Close(r.procedure, r.bench.procedures, [&told](const CEndOutcome& done) {
            told = done.Told("Ended");
            return told;
        });
        r.steps.Run();
        r.bench.clock.RunFor(60000);
        EXPECT_EQ(told, c.told);
        EXPECT_TRUE(device.Logged("CONFIG ").empty()) << "nothing goes to the restarted device";
        // Its status and what it holds were asked, and nothing else.
        EXPECT_EQ(device.DoneSince(0), "asked what it holds");
    }
}

// A loss the session tells of while a procedure runs (a restart) is told
// in one message with that procedure's end: what happened, how it ended,
// and what the operator can do; the session adds no box of its own. With
// no procedure under way the session tells it itself; a procedure that
// ends telling nothing still has the loss told.
TEST(RunningProcedure, ALossDuringAProcedureIsToldInOneMessageWithItsEnd)
{
    testsupport::ScriptedPrompter prompter;
    FakeClock clock;
    CRunningProcedures registry;
    CDeviceNews restart;
    restart.kind = CDeviceNews::Kind::Restarted;
    restart.text = "TQ4 S/N 7 answers with nothing counted: the device was restarted.";
    restart.advice = "The live spectrum keeps the data of S/N 7 until you delete them.";

    EXPECT_FALSE(registry.Hear(restart)) << "no procedure under way: the session tells it";

    struct Ending : IRunningProcedure {
        Ending(CRunningProcedures& r, FakeClock& c, bool tells) : registry(r), clock(c), tells(tells) {}
        std::string ProcedureName() const override { return "the run"; }
        void EndByOperator() override {}
        void EndForLostDevice(DeviceLoss loss) override
        {
            if (tells)
                registry.Finished(*this, "The run was ended: " + std::string(DeviceLossText(loss)) + ".", clock);
            else
                registry.Finished(*this);
        }
        void EndForChangedSettings(const std::string&) override {}
        CRunningProcedures& registry;
        FakeClock& clock;
        bool tells;
    };
    for (const bool tells : {true, false}) {
        SCOPED_TRACE(tells ? "its end tells" : "its end tells nothing");
        prompter.shown.clear();
        Ending run(registry, clock, tells);
        registry.Begin(run);
        EXPECT_TRUE(registry.Hear(restart)) << "the procedure's end tells it";
        clock.RunFor(10);
        QCoreApplication::processEvents();
        ASSERT_EQ(prompter.Texts().size(), 1u);
        EXPECT_EQ(prompter.Texts()[0], restart.text +
                                           (tells ? "\n\nThe run was ended: the device restarted." : std::string()) +
                                           "\n\n" + restart.advice);
        EXPECT_TRUE(prompter.shown[0].style & MB_ICONEXCLAMATION);
    }
}
