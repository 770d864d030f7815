// The oscilloscope taking traces with Auto ReArm from the simulated device
// over UDP, no procedure under way, when that device restarts at its
// address (stopped and started again, as kill -9 and a new start leave it:
// its own settings, its trigger not armed), stops answering for a while,
// or loses the window's send of its settings. Within seconds of the
// device's return the window asks it for traces again, sends its settings
// only when the device holds others (or was told restarted) and says so only
// once the device reads them back; while the device does not answer the
// status line says so, never that it waits for a pulse.
#include "tests/app/ProceduresFixture.h"

#include "procedures/dialogs/OscilloscopeDlg.h"
#include "res/resource.h"
#include "tests/support/GrabWindow.h"

#include <QAbstractButton>
#include <QLabel>

using namespace apptest;

namespace {

const char* const kArmed = "Trigger armed: waiting for a pulse to trigger the trace";
const char* const kFoundSentAgain = "The device held other settings: the settings shown were sent to it again.";
const char* const kRestartSentAgain = "The device restarted: the settings shown were sent to it again.";
const char* const kNotAnswering = "The device does not answer: the trigger is armed again when it does.";

// Each way the device goes and comes back.
enum class Way { Restart, RestartCounting, Silent, StoppedThenRestarted };
struct BackCase {
    const char* name;
    // The settings the window shows, set on the device first ("": the
    // device's own).
    const char* settings;
    Way way;
    // The faults of the device once back.
    const char* faults;
    // Sends of settings the device gets once back (at least).
    int sends;
    const char* said;

    // Named by its name in test output.
    friend void PrintTo(const BackCase& c, std::ostream* os) { *os << c.name; }
};

class ScopeTakingTracesFrame : public RestartedDevice {
protected:
    // A device whose scope gives a pulse when armed, connected.
    void StartConnectedWithPulses()
    {
        sim::SimOptions o;
        std::string error;
        ASSERT_TRUE(o.behaviour.ParseTrace("pulse", error)) << error;
        StartConnected(o);
    }
    std::string Status() { return Scope().StatusText(); }
    // DPP > Digital Oscilloscope, Auto ReArm, Arm Trigger: until the
    // device has given traces asked by the window's own status requests.
    void TakeTraces()
    {
        g_Data.pProfile->ScopeAutoReArm = 1;
        Command(ID_DPP_OSCILLOSCOPE);
        ASSERT_TRUE(g_Data.scopeDlg && Scope().IsWindowOpen());
        Scope().Controls().Get<QAbstractButton>(IDC_SCOPE_ARM)->click();
        ASSERT_TRUE(WaitWatching([&] { return Requests("REQ_SCOPE_DATA_REARM") >= 3; }, 15000))
            << "no trace taken before the restart";
    }
    // Pumps until done holds, watching the window meanwhile: while the
    // device does not answer, its status line must say so; a send of the
    // settings shown must be said only while the device holds them.
    bool WaitWatching(const std::function<bool()>& done, int ms)
    {
        return PumpUntil(
            [&] {
                Watch();
                return done();
            },
            ms);
    }
    void Watch()
    {
        if (!g_Data.scopeDlg)
            return;
        const std::string said = Status();
        const bool silent = !Session().IsConnected() || Session().DeviceNotResponding();
        if (silent) {
            if (said == kArmed)
                ++m_waitingWhileSilent;
            if (!m_grabSilent.empty()) {
                testsupport::GrabWindow(Scope(), m_grabSilent.c_str());
                ExpectStatusWhole();
                m_grabSilent.clear();
            }
        }
        if ((said == kFoundSentAgain || said == kRestartSentAgain) &&
            (Model().Config("SCOT") != m_shownScot || Model().Config("SCOG") != m_shownScog))
            ++m_saidWhileOther;
    }
    void ExpectStatusWhole()
    {
        const auto* line = Scope().Controls().Get<QLabel>(IDC_SCOPE_STATUS);
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width())
            << "the status line shows it whole: " << line->text().toStdString();
    }
    // The configurations the device (the restarted one: its log is its
    // own) received, lost on the way in or not.
    std::vector<std::string> Sent() const { return Configs(Conversation()); }

    std::string m_shownScot;
    std::string m_shownScog;
    int m_waitingWhileSilent = 0;
    int m_saidWhileOther = 0;
    // The grab to keep once the device is seen silent ("": none, or kept).
    std::string m_grabSilent;
};

class ScopeRestart : public ScopeTakingTracesFrame, public ::testing::WithParamInterface<BackCase> {};

using ScopeSendsLost = ScopeTakingTracesFrame;

} // namespace

// Each way the device goes and comes back: restarted with the settings the
// window shows or with others, restarted while it had counted (the program
// holds its counts for the operator), restarted losing the window's first
// send, stopped answering a while (its requests lost) and answering again,
// and stopped a while then started again at its address.
TEST_P(ScopeRestart, TracesAreAskedAgainOnceTheDeviceIsBack)
{
    const BackCase& c = GetParam();
    StartConnectedWithPulses();
    if (*c.settings)
        Configure(c.settings);
    m_shownScot = Model().Config("SCOT");
    m_shownScog = Model().Config("SCOG");
    TakeTraces();
    if (HasFatalFailure())
        return;
    const std::string grab = std::string("scope-") + c.name;
    int tracesBefore = 0;
    switch (c.way) {
    case Way::Restart: RestartDevice(c.faults); break;
    case Way::RestartCounting:
        Command(ID_MCA_START);
        ASSERT_TRUE(WaitWatching([&] { return LiveTotal() > 0; }, 15000)) << "nothing counted";
        RestartDevice(c.faults);
        break;
    case Way::Silent:
    case Way::StoppedThenRestarted: {
        if (c.way == Way::Silent)
            PutFaults("lose=100%");
        else
            StopDevice();
        m_grabSilent = grab + "-silent";
        // Said once a reply is overdue, long before the link gives the
        // device up (the first reply a link loses is owed for seconds).
        ASSERT_TRUE(WaitWatching([&] { return Status() == kNotAnswering; }, 30000))
            << "the window never said the device does not answer: " << Status();
        EXPECT_FALSE(Session().DeviceNotResponding()) << "said only once the link gave the device up";
        ASSERT_TRUE(WaitWatching([&] { return Session().DeviceNotResponding(); }, 30000))
            << "the program never found the device silent";
        // And said on (the window has said nothing else meanwhile: Watch).
        EXPECT_EQ(Status(), kNotAnswering);
        EXPECT_EQ(m_grabSilent, "") << "not seen silent";
        m_grabSilent.clear();
        tracesBefore = Requests("REQ_SCOPE_DATA_REARM");
        if (c.way == Way::Silent)
            PutFaults("");
        else
            RestartDevice(c.faults);
        break;
    }
    }
    ASSERT_TRUE(WaitWatching([&] { return Requests("REQ_SCOPE_DATA_REARM") >= tracesBefore + 5; }, 15000))
        << "fewer than 5 traces asked within 15 s of the device's return: "
        << Requests("REQ_SCOPE_DATA_REARM") - tracesBefore << "; sent " << ::testing::PrintToString(Sent())
        << "; the window says: " << Status();
    ASSERT_TRUE(WaitWatching([&] { return Status() == c.said; }, 5000)) << Status();
    testsupport::GrabWindow(Scope(), grab.c_str());
    ExpectStatusWhole();
    EXPECT_EQ(m_waitingWhileSilent, 0) << "the window read \"" << kArmed << "\" while the device did not answer";
    EXPECT_EQ(m_saidWhileOther, 0) << "said sent again while the device held other settings";
    EXPECT_EQ(Model().Config("SCOT"), m_shownScot);
    EXPECT_EQ(Model().Config("SCOG"), m_shownScog);
    if (c.sends == 0) {
        EXPECT_TRUE(Sent().empty()) << ::testing::PrintToString(Sent());
    } else {
        EXPECT_GE(static_cast<int>(Sent().size()), c.sends) << ::testing::PrintToString(Sent());
    }
    EXPECT_FALSE(Frame().RunningProcedure());
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayBack, ScopeRestart,
    ::testing::Values(
        BackCase{"RestartedWithTheSameSettings", "", Way::Restart, "", 0, kArmed},
        BackCase{"RestartedWithOtherSettings", "SCOT=-25;SCOG=16;", Way::Restart, "", 1, kFoundSentAgain},
        BackCase{"RestartedWithCountsHeld", "", Way::RestartCounting, "", 1, kRestartSentAgain},
        BackCase{"RestartedLosingTheFirstSend", "SCOT=-25;SCOG=16;", Way::Restart, "lose@CONFIG_TEXT=1", 2,
                 kFoundSentAgain},
        BackCase{"SilentAWhileThenAnsweringAgain", "", Way::Silent, "", 0, kArmed},
        BackCase{"StoppedAWhileThenStartedAgainAtItsAddress", "SCOT=-25;SCOG=16;", Way::StoppedThenRestarted, "",
                 1, kFoundSentAgain}),
    [](const ::testing::TestParamInfo<BackCase>& info) { return std::string(info.param.name); });

// The restarted device loses every send of the window's settings, three
// times: the window says the device holds other settings and asks no trace
// of them, until Arm Trigger sends them once more (the device takes that
// one) and traces are asked again.
TEST_F(ScopeSendsLost, ThreeLostTheWindowSaysTheDeviceHoldsOthersUntilArmTriggerSendsThemAgain)
{
    StartConnectedWithPulses();
    Configure("SCOT=-25;SCOG=16;");
    m_shownScot = Model().Config("SCOT");
    m_shownScog = Model().Config("SCOG");
    TakeTraces();
    if (HasFatalFailure())
        return;
    RestartDevice("lose@CONFIG_TEXT=3");
    const char* const holdsOthers = "The device holds other settings than those shown: no trace is drawn.";
    ASSERT_TRUE(WaitWatching([&] { return Status() == holdsOthers; }, 30000))
        << Status() << "; sent " << ::testing::PrintToString(Sent());
    testsupport::GrabWindow(Scope(), "scope-holds-other-settings");
    ExpectStatusWhole();
    EXPECT_EQ(Sent().size(), 3u) << ::testing::PrintToString(Sent());
    EXPECT_EQ(Model().Config("SCOG"), "1") << "its own";
    // It is asked now and then whether it holds them, and no trace is
    // asked of it meanwhile.
    const int traces = Requests("REQ_SCOPE_DATA_REARM");
    const int asked = Requests("REQ_READBACK");
    ASSERT_TRUE(WaitWatching([&] { return Requests("REQ_READBACK") >= asked + 2; }, 15000));
    EXPECT_EQ(Requests("REQ_SCOPE_DATA_REARM"), traces);
    EXPECT_EQ(Status(), holdsOthers);

    Scope().Controls().Get<QAbstractButton>(IDC_SCOPE_ARM)->click();
    ASSERT_TRUE(WaitWatching([&] { return Requests("REQ_SCOPE_DATA_REARM") >= traces + 5; }, 15000))
        << Status() << "; sent " << ::testing::PrintToString(Sent());
    EXPECT_EQ(Sent().size(), 4u) << ::testing::PrintToString(Sent());
    EXPECT_EQ(Model().Config("SCOT"), m_shownScot);
    EXPECT_EQ(Model().Config("SCOG"), m_shownScog);
    EXPECT_EQ(Status(), kFoundSentAgain);
    EXPECT_EQ(m_saidWhileOther, 0) << "said sent again while the device held other settings";
}

// Another unit answers at the device's address: the program holds the
// device's data for the operator and follows it no further. The window
// asks the other unit for no trace, sends it no settings and says why.
TEST_F(ScopeSendsLost, AnotherUnitInTheDevicesPlaceIsAskedNoTraceAndSentNothing)
{
    StartConnectedWithPulses();
    Configure("SCOT=-25;SCOG=16;");
    TakeTraces();
    if (HasFatalFailure())
        return;
    sim::SimOptions o = AtItsAddress();
    o.serial = Session().DeviceData().nSerialNumber + 1;
    o.serialGiven = true;
    StartDevice(o);
    ASSERT_TRUE(WaitWatching(
        [&] {
            for (const std::string& text : m_prompter.Texts())
                if (text.rfind("Another device answers in place of the one whose data are shown", 0) == 0)
                    return true;
            return false;
        },
        15000))
        << ::testing::PrintToString(m_prompter.Texts());
    EXPECT_EQ(Status(), "Another unit answers in the device's place: no trace is taken of it.");
    ExpectStatusWhole();
    EXPECT_FALSE(Scope().AwaitingTrace());
    Settle();
    EXPECT_EQ(Requests("REQ_ARM_SCOPE_TRIGGER"), 0) << "the window armed the other unit's trigger";
    // Its trigger armed by a client of its own, the other unit has a trace
    // ready: a status the program asks of it (as Update Data From MCA does)
    // asks no trace of it either.
    ASSERT_FALSE(RequestOverUdp(m_port, RequestPacket(REQ_ARM_SCOPE_TRIGGER)).empty());
    ASSERT_TRUE(PumpUntil([&] { return (Model().Status()[DPP_STATUS_FLAGS35] & DPP_S35_SCOPE_READY) != 0; }, 5000));
    Session().SendRequest(REQ_STATUS);
    Settle();
    EXPECT_EQ(Requests("REQ_SCOPE_DATA_REARM") + Requests("REQ_SCOPE_DATA"), 0);
    EXPECT_TRUE(Sent().empty()) << ::testing::PrintToString(Sent());
}

// The device restarted while it counted: the program holds its counts for
// the operator, and follows the restarted unit itself, whose traces go on
// being shown. Another unit of the same model then answers in its place,
// its trigger armed and a trace ready: the program asks it for no trace.
TEST_F(ScopeSendsLost, AnotherUnitOfTheSameModelInTheRestartedOnesPlaceIsAskedNoTrace)
{
    StartConnectedWithPulses();
    Configure("SCOT=-25;SCOG=16;");
    TakeTraces();
    if (HasFatalFailure())
        return;
    Command(ID_MCA_START);
    ASSERT_TRUE(WaitWatching([&] { return LiveTotal() > 0; }, 15000)) << "nothing counted";
    RestartDevice();
    ASSERT_TRUE(WaitWatching([&] { return Status() == kRestartSentAgain; }, 30000)) << Status();
    const int traces = Requests("REQ_SCOPE_DATA_REARM");
    ASSERT_TRUE(WaitWatching([&] { return Requests("REQ_SCOPE_DATA_REARM") >= traces + 3; }, 15000))
        << "the restarted unit's traces are not asked";

    sim::SimOptions o = AtItsAddress();
    o.serial = Session().DeviceData().nSerialNumber + 1;
    o.serialGiven = true;
    StartDevice(o);
    ASSERT_EQ(Model().Config("SCOG"), "1") << "the other unit holds its own settings";
    // Armed by a client of its own, it has a trace ready; the program asks
    // its status (the window's own requests do while a trace is awaited).
    ASSERT_FALSE(RequestOverUdp(m_port, RequestPacket(REQ_ARM_SCOPE_TRIGGER)).empty());
    ASSERT_TRUE(PumpUntil([&] { return (Model().Status()[DPP_STATUS_FLAGS35] & DPP_S35_SCOPE_READY) != 0; }, 5000));
    for (int i = 0; i < 3; ++i) {
        Session().SendRequest(REQ_STATUS);
        Settle();
    }
    EXPECT_EQ(Requests("REQ_SCOPE_DATA_REARM") + Requests("REQ_SCOPE_DATA"), 0) << "the other unit's trace was asked";
    testsupport::GrabWindow(Scope(), "scope-other-unit-while-held");
    ExpectStatusWhole();
}
