// Counts the device has and the program would lose without a word: a stop
// given while the device's replies are lost (it is told to stop all the
// same, and the operator is told when its final spectrum does not come),
// another unit answering at the address of the one acquiring before the
// program noticed the loss, and the same unit restarted with its counts at
// zero, also right after Delete Data. The data shown stay the lost ones
// until the operator decides, while the device is still asked (a lost unit
// back with its counts whole goes on); the program's own clears are never
// taken for a restart. The simulator runs in-process over loopback UDP or a
// pseudo-terminal; a unit that goes is stopped, and the one that answers in
// its place is started on its port.
#include "tests/device/SessionRig.h"

#include "sim/PacketCodec.h"
#include "tests/support/FakeUdpDevice.h"
#include "tests/support/ReplyRelay.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <string>
#include <vector>

using namespace sessiontest;

namespace {

class LostCounts : public SessionTest {
protected:
    // A unit serving loopback UDP on the port given (0: a free one), its
    // replies done the faults given.
    sim::Simulator& StartUnit(int model, std::uint32_t serial, int port = 0, const std::string& faults = "")
    {
        sim::SimOptions o = UdpUnit(model, serial, kDeviceTimeScale, port);
        o.fault = faults;
        return StartDevice(o);
    }
    // The unit on a pseudo-terminal of the test's own, connected.
    void ConnectSerialUnit()
    {
        sim::SimOptions o;
        o.serial = kSerial;
        o.serialGiven = true;
        o.timeScale = kDeviceTimeScale;
        o.pty = m_dir.File("ttyDPP");
        o.baud = kBaud;
        StartDevice(o);
        ASSERT_NO_FATAL_FAILURE(ConnectChosen(LINK_RS232));
    }
    std::vector<double> LiveCounts()
    {
        CSingleLock<CCriticalLock> lock(Live()->m_lock);
        return std::vector<double>(Live()->m_pData, Live()->m_pData + Live()->m_nChannels);
    }
    // Started by the operator; the live spectrum grows.
    void AcquireAndSeeItGrow()
    {
        Session().ToggleAcquisition();
        ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && LiveTotal() > 0; }, 15000))
            << "the device's spectrum comes in";
        const double first = LiveTotal();
        ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > first; }, 15000)) << "the live spectrum grows";
        // And counts on a while: a status right after a start may still
        // show the device's time set back by it.
        SeePolls(3);
    }
    // The TQ4 connected by the operator over UDP acquires.
    void AcquireOverUdp()
    {
        StartUnit(MODEL_TQ4, kSerial);
        ConnectUdp();
        ASSERT_NO_FATAL_FAILURE(CheckConnectionOnceAStatusCame());
        ASSERT_NO_FATAL_FAILURE(AcquireAndSeeItGrow());
    }
    // ...and is between two polls: no reply is on its way.
    void AcquireOverUdpUntilBetweenPolls()
    {
        ASSERT_NO_FATAL_FAILURE(AcquireOverUdp());
        Settle();
    }
    // The device has received `count` more polls.
    void SeePolls(int count)
    {
        const int polls = Requests("REQ_SPECTRUM_STATUS");
        ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= polls + count; }, 15000));
    }
    // The unit acquiring goes: nothing more comes from it once the reply on
    // its way, if any, is in (or its request has had its window).
    std::uint16_t StopTheUnit()
    {
        const std::uint16_t port = Device().Udp(0)->Port();
        m_device.reset();
        EXPECT_TRUE(PumpUntil([&] { return Settled(); }, 15000)) << "the unit's last reply was handled";
        return port;
    }
    // ...and goes; `port` is where it answered.
    void AcquireThenLoseTheUnit(std::uint16_t& port)
    {
        ASSERT_NO_FATAL_FAILURE(AcquireOverUdp());
        port = StopTheUnit();
    }
    // While the live data are held: the operator's start is refused with a
    // message that says why, and nothing is started on the device
    // answering now. A procedure's start is no start the operator asked
    // for: it starts nothing either, and asks the operator nothing.
    void ExpectAStartRefused(const std::string& why)
    {
        const std::size_t shown = Windows().announcements.size();
        const int enables = Requests("REQ_ENABLE_MCA");
        Session().ToggleAcquisition();
        Settle();
        EXPECT_EQ(Requests("REQ_ENABLE_MCA"), enables);
        EXPECT_EQ(Windows().announcements.size(), shown) << Windows().announcements.back().text;
        Session().OperatorStartStop();
        Settle();
        EXPECT_EQ(State(), ACQ_STOPPED);
        EXPECT_EQ(Requests("REQ_ENABLE_MCA"), enables);
        ASSERT_EQ(Windows().announcements.size(), shown + 1);
        const CAnnouncement& told = Windows().announcements.back();
        EXPECT_NE(told.text.find(why), std::string::npos) << told.text;
        // A warning above every window, as the box said by its icon.
        EXPECT_EQ(told.kind, AnnouncementKind::Warning);
        EXPECT_TRUE(told.topmost);
        EXPECT_EQ(told.caption, "");
        EXPECT_FALSE(Model().McaEnabled());
        EXPECT_FALSE(Session().IsPolling());
    }
    std::string Shown(std::size_t i) { return Windows().Announced(i); }

    testsupport::TempDir m_dir;
};

struct SilentStopCase {
    const char* name;
    int link;
    // The replies lost when the operator stops ("": none), and what the
    // operator is told then (nullptr: nothing, the stop is whole).
    const char* faultsAtTheStop;
    const char* told;
    const char* pane;
};

class StopWhileNotResponding : public LostCounts, public ::testing::WithParamInterface<SilentStopCase> {};

} // namespace

// The device's replies are lost until the program says that it does not
// respond; then the operator stops. The device is told to stop, and its
// final spectrum is read as after any stop: when it comes, the live spectrum
// is the device's own; when it does not, the operator is told.
TEST_P(StopWhileNotResponding, TheDeviceIsToldToStopAndTheFinalSpectrumIsReadOrMissed)
{
    const SilentStopCase& c = GetParam();
    if (c.link == LINK_RS232) {
        ASSERT_NO_FATAL_FAILURE(ConnectSerialUnit());
    } else {
        StartUnit(MODEL_TQ4, kSerial);
        ConnectUdp();
    }
    ASSERT_NO_FATAL_FAILURE(AcquireAndSeeItGrow());
    PutFaults("drop=100%");
    ASSERT_TRUE(PumpUntil([&] { return Session().DeviceNotResponding(); }, 15000));
    ASSERT_EQ(Requests("REQ_DISABLE_MCA"), 0);
    PutFaults(c.faultsAtTheStop);

    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }, 60000)) << "the stop ended";
    EXPECT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::NotResponding}) << "told once";
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_FALSE(Session().IsPolling());
    EXPECT_GE(Requests("REQ_DISABLE_MCA"), 1) << "the device was told to stop";
    EXPECT_TRUE(PumpUntil([&] { return !Model().McaEnabled(); }, 5000)) << "and it stopped";
    EXPECT_EQ(Windows().status, c.pane);
    if (!c.told) {
        EXPECT_TRUE(LiveEqualsDevice()) << "the live spectrum is the device's final one";
        EXPECT_TRUE(Windows().announcements.empty()) << Shown(0);
        return;
    }
    EXPECT_FALSE(LiveEqualsDevice());
    ASSERT_EQ(Windows().announcements.size(), 1u);
    EXPECT_NE(Shown(0).find(c.told), std::string::npos) << Shown(0);
    EXPECT_NE(Shown(0).find("not the device's final one"), std::string::npos) << Shown(0);
    EXPECT_LE(Requests("REQ_DISABLE_MCA"), 10) << "asked within the bound of any stop";
    // Once the device answers again, the message pane says what the stop
    // missed.
    PutFaults("");
    ASSERT_TRUE(PumpUntil([&] { return !Session().DeviceNotResponding(); }, 15000));
    EXPECT_EQ(Windows().status, "Acquisition stopped: the device's final spectrum did not come");
    Session().UpdateDataFromMca();
    Settle();
    EXPECT_TRUE(LiveEqualsDevice());
    EXPECT_EQ(Windows().status, "Acquisition stopped...");
}

INSTANTIATE_TEST_SUITE_P(
    RepliesLost, StopWhileNotResponding,
    ::testing::Values(SilentStopCase{"UdpRepliesBackAtTheStop", LINK_ETHERNET, "", nullptr, "Acquisition stopped..."},
                      SilentStopCase{"SerialLineRepliesBackAtTheStop", LINK_RS232, "", nullptr,
                                     "Acquisition stopped..."},
                      SilentStopCase{"UdpSpectraStillLost", LINK_ETHERNET, "drop@SPECTRUM_STATUS=100%",
                                     "did not come after the stop",
                                     "Acquisition stopped: the device's final spectrum did not come"},
                      SilentStopCase{"UdpEveryReplyStillLost", LINK_ETHERNET, "drop=100%", "does not respond",
                                     CAcqSession::kNotRespondingText}),
    [](const ::testing::TestParamInfo<SilentStopCase>& info) { return std::string(info.param.name); });

// The unit goes while it acquires, the operator stops, and it comes back
// at its port restarted while the stop reads its final spectrum. The
// restart is told, once; the stop does not advise reading the device again
// (F4 would read the restarted unit, not what the stopped acquisition
// counted), and the live spectrum keeps what the unit had counted.
TEST_F(LostCounts, ARestartFoundByTheStopIsToldWithoutAdviceToReadTheRestartedUnit)
{
    std::uint16_t port = 0;
    ASSERT_NO_FATAL_FAILURE(AcquireThenLoseTheUnit(port));
    const std::vector<double> lost = LiveCounts();
    Session().ToggleAcquisition();
    StartUnit(MODEL_TQ4, kSerial, port);
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && Settled(); }, 60000)) << "the stop ended";
    EXPECT_EQ(std::count(Windows().losses.begin(), Windows().losses.end(), DeviceLoss::Restarted), 1);
    std::vector<std::string> told;
    for (std::size_t i = 0; i < Windows().announcements.size(); ++i)
        told.push_back(Shown(i));
    EXPECT_EQ(std::count_if(told.begin(), told.end(),
                            [](const std::string& t) { return t.find("restarted") != std::string::npos; }),
              1)
        << ::testing::PrintToString(told);
    for (const std::string& t : told)
        EXPECT_EQ(t.find("(F4)"), std::string::npos) << t;
    EXPECT_EQ(Windows().status.find("final spectrum did not come"), std::string::npos) << Windows().status;
    EXPECT_EQ(LiveCounts(), lost);
}

namespace {

struct OtherUnitCase {
    const char* name;
    int model;
    std::uint32_t serial;
    const char* named;
};

class AnotherUnitBeforeTheLossIsNoticed : public LostCounts, public ::testing::WithParamInterface<OtherUnitCase> {};

} // namespace

// A TQ4 acquiring is stopped and another unit answers on its port 0.3 s
// later, long before the program would say that the device does not
// respond. The TQ4's data and name stay, nothing polls the other unit and
// a start waits, until the operator decides; Delete Data gives the place
// to the unit answering now.
TEST_P(AnotherUnitBeforeTheLossIsNoticed, LeavesTheLostUnitsDataAndNameUntilTheOperatorDecides)
{
    const OtherUnitCase& c = GetParam();
    std::uint16_t port = 0;
    ASSERT_NO_FATAL_FAILURE(AcquireThenLoseTheUnit(port));
    const std::vector<double> lost = LiveCounts();
    const double lostTime = rig->deviceData.dAccumulationTime;
    StartUnit(c.model, c.serial, port);

    ASSERT_TRUE(PumpUntil([&] { return !Windows().announcements.empty(); }, 15000)) << "the operator is told";
    EXPECT_FALSE(Session().DeviceNotResponding()) << "found before the loss was";
    EXPECT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::OtherUnit});
    EXPECT_NE(Shown(0).find(std::string(c.named) + " S/N " + std::to_string(c.serial) + " (it was TQ4 S/N 21001)"),
              std::string::npos)
        << Shown(0);
    Settle();
    EXPECT_FALSE(Session().IsPolling()) << "nothing polls the other unit";
    EXPECT_EQ(Windows().announcements.size(), 1u) << "told once";
    EXPECT_EQ(LiveCounts(), lost);
    EXPECT_EQ(rig->deviceData.nSerialNumber, 21001);
    EXPECT_EQ(rig->deviceData.dAccumulationTime, lostTime);
    EXPECT_EQ(Live()->m_nSerialNumber, 21001);
    EXPECT_EQ(rig->Profile().device_type, MODEL_TQ4);
    EXPECT_EQ(Windows().status, "Another device answers: the live spectrum keeps the data of S/N 21001");
    EXPECT_FALSE(Windows().startItemStops);
    ExpectAStartRefused("holds the data of S/N 21001");

    Session().Clear();
    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING; }, 15000));
    ASSERT_TRUE(PumpUntil([&] { return rig->deviceData.nSerialNumber == static_cast<int>(c.serial); }, 15000));
    ASSERT_TRUE(PumpUntil([&] { return Model().McaEnabled() && LiveTotal() > 0; }, 15000));
    EXPECT_EQ(rig->Profile().device_type, c.model);
    EXPECT_EQ(Windows().announcements.size(), 2u);
    EXPECT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::OtherUnit}) << "the unit taken up is no loss";
}

INSTANTIATE_TEST_SUITE_P(
    AtTheSameAddress, AnotherUnitBeforeTheLossIsNoticed,
    ::testing::Values(OtherUnitCase{"AnotherModel", MODEL_VN2, 62999, "VN2"},
                      OtherUnitCase{"TheSameModel", MODEL_TQ4, 21077, "TQ4"}),
    [](const ::testing::TestParamInfo<OtherUnitCase>& info) { return std::string(info.param.name); });

namespace {

struct RestartCase {
    const char* name;
    // The program has said that the device does not respond before the
    // restarted unit answers.
    bool noticed;
};

class TheSameUnitRestarted : public LostCounts, public ::testing::WithParamInterface<RestartCase> {};

} // namespace

// The unit acquiring goes and comes back at its port with its counts at zero
// (power-cycled) and the configuration it starts with. The counts it had
// stay shown, the operator is told, and a save keeps them; the panes show
// the restarted unit's configuration, read before it is shown, and Delete
// Data gives the place to the restarted unit.
TEST_P(TheSameUnitRestarted, KeepsTheCountsItHadAndTellsTheOperator)
{
    StartUnit(MODEL_TQ4, kSerial);
    ConnectUdp();
    ASSERT_NO_FATAL_FAILURE(CheckConnectionOnceAStatusCame());
    Configure("TPEA=2.4;");
    ASSERT_DOUBLE_EQ(rig->deviceData.dPeakingTime, 2.4);
    ASSERT_NO_FATAL_FAILURE(AcquireAndSeeItGrow());
    const std::uint16_t port = StopTheUnit();
    if (GetParam().noticed) {
        ASSERT_TRUE(PumpUntil([&] { return Session().DeviceNotResponding(); }, 15000));
    }
    const std::vector<double> lost = LiveCounts();
    const double lostTime = rig->deviceData.dAccumulationTime;
    ASSERT_GT(lostTime, 0);
    StartUnit(MODEL_TQ4, kSerial, port);

    ASSERT_TRUE(PumpUntil([&] { return !Windows().announcements.empty(); }, 15000)) << "the operator is told";
    EXPECT_NE(Shown(0).find("TQ4 S/N 21001 answers with its accumulation time gone back"), std::string::npos)
        << Shown(0);
    EXPECT_NE(Shown(0).find("restarted"), std::string::npos) << Shown(0);
    Settle();
    const std::vector<DeviceLoss> losses = GetParam().noticed
                                               ? std::vector<DeviceLoss>{DeviceLoss::NotResponding, DeviceLoss::Restarted}
                                               : std::vector<DeviceLoss>{DeviceLoss::Restarted};
    EXPECT_EQ(Windows().losses, losses);
    EXPECT_FALSE(Session().IsPolling()) << "nothing polls the restarted unit";
    EXPECT_EQ(Windows().announcements.size(), 1u) << "told once";
    EXPECT_EQ(LiveCounts(), lost);
    EXPECT_EQ(rig->deviceData.dAccumulationTime, lostTime);
    EXPECT_EQ(Windows().status, "The device restarted: the live spectrum keeps the data S/N 21001 counted before");
    ExpectAStartRefused("before it restarted");
    // Nothing polls it, but the device is still asked as before.
    const int statuses = Requests("REQ_STATUS");
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_STATUS") >= statuses + 2; }, 15000))
        << "the device is no longer asked";
    EXPECT_EQ(Windows().losses, losses) << "told once";

    // Saved: still held. The panes show what the restarted unit holds, not
    // the held data's configuration: that goes with the data into its file.
    Session().OnLiveSpectrumSaved();
    ExpectAStartRefused("before it restarted");
    EXPECT_DOUBLE_EQ(rig->deviceData.dPeakingTime, std::stod(Model().Config("TPEA")));

    // Deleted: the restarted unit's configuration, then its own data.
    const int readbacks = Requests("REQ_READBACK");
    Session().Clear();
    Settle();
    EXPECT_GT(Requests("REQ_READBACK"), readbacks) << "read before it is shown";
    EXPECT_DOUBLE_EQ(rig->deviceData.dPeakingTime, std::stod(Model().Config("TPEA")));
    EXPECT_NE(rig->deviceData.dPeakingTime, 2.4);
    EXPECT_TRUE(LiveEqualsDevice());
    EXPECT_NE(LiveCounts(), lost);
    EXPECT_EQ(Windows().status, "Acquisition stopped...");
    EXPECT_EQ(Windows().announcements.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    AtTheSameAddress, TheSameUnitRestarted,
    ::testing::Values(RestartCase{"AfterTheProgramSaidItDoesNotRespond", true},
                      RestartCase{"BeforeTheLossWasNoticed", false}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// The unit acquiring stops answering and another answers in its place: the
// data are held and nothing polls. The lost unit answers again at the
// address, its counts whole and acquiring on: the device is still asked, so
// the program sees it back, and its data go on, polled again.
TEST_F(LostCounts, TheLostUnitBackWhileItsDataAreHeldIsSeenAndItsDataGoOn)
{
    StartUnit(MODEL_TQ4, kSerial);
    sim::Simulator other(UdpUnit(MODEL_VN2, 62999, 1));
    std::string error;
    ASSERT_TRUE(other.Start(error)) << error;
    testsupport::ReplyRelay relay(Device().Udp(0)->Port());
    ASSERT_TRUE(relay.IsOpen());
    ConnectUdp(relay.Port());
    ASSERT_NO_FATAL_FAILURE(CheckConnectionOnceAStatusCame());
    ASSERT_NO_FATAL_FAILURE(AcquireAndSeeItGrow());
    relay.SetDevicePort(other.Udp(0)->Port());
    ASSERT_TRUE(PumpUntil([&] { return !Windows().losses.empty(); }, 15000)) << "the other unit was never seen";
    ASSERT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::OtherUnit});
    Settle();
    ASSERT_FALSE(Session().IsPolling());

    relay.SetDevicePort(Device().Udp(0)->Port());
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && Session().IsPolling(); }, 15000))
        << "the lost unit was never seen back";
    const double shown = LiveTotal();
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > shown; }, 15000)) << "its data go on";
    EXPECT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::OtherUnit});
    EXPECT_EQ(Windows().announcements.size(), 1u);
    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && Settled(); }, 15000));
    EXPECT_TRUE(LiveEqualsDevice());
}

// While the data of a restarted unit are held nothing polls it, but it is
// asked for its status as often as the data timer asked it, and no more
// often; so it stays once the connection has been checked again (as a USB
// device's return checks it).
TEST_F(LostCounts, AHeldUnitIsAskedItsStatusAtTheDataPeriodAlsoAfterAConnectionCheck)
{
    ASSERT_NO_FATAL_FAILURE(ConnectThroughRelay(UdpUnit(MODEL_TQ4, kSerial)));
    ASSERT_NO_FATAL_FAILURE(AcquireAndSeeItGrow());
    const std::uint16_t port = StopTheUnit();
    StartUnit(MODEL_TQ4, kSerial, port);
    ASSERT_TRUE(PumpUntil([&] { return !Windows().losses.empty(); }, 15000)) << "the restart was never seen";
    ASSERT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::Restarted});
    Settle();
    ASSERT_FALSE(Session().IsPolling());
    constexpr int kPeriodMs = 3000;
    rig->Profile().data_refresh = kPeriodMs;
    ASSERT_EQ(Session().CheckConnection(), 1);
    Settle();

    const std::size_t from = m_relay->Passages().size();
    std::vector<testsupport::ReplyRelay::Clock::time_point> asked;
    ASSERT_TRUE(PumpUntil(
        [&] {
            asked.clear();
            const std::vector<testsupport::ReplyRelay::Passage> passages = m_relay->Passages();
            for (std::size_t i = from; i < passages.size(); ++i)
                if (passages[i].request && passages[i].pid1 == PID_REQ_STATUS.pid1
                    && passages[i].pid2 == PID_REQ_STATUS.pid2)
                    asked.push_back(passages[i].at);
            return asked.size() >= 3;
        },
        30000))
        << "the held unit is no longer asked";
    for (std::size_t i = 1; i < asked.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(asked[i] - asked[i - 1]).count(),
                  kPeriodMs - 500)
            << "asked more often than the data timer asked it";
    EXPECT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::Restarted});
    EXPECT_FALSE(Session().IsPolling());
}

namespace {

struct RestartAfterClearCase {
    const char* name;
    // The faults done to the replies of the unit, before and after.
    const char* faults;
    // The unit is restarted this long after Delete Data is pressed.
    int restartAfterMs;
};

class TheSameUnitRestartedRightAfterDeleteData : public LostCounts,
                                                 public ::testing::WithParamInterface<RestartAfterClearCase> {};

} // namespace

// The operator presses Delete Data while the unit acquires, and the unit is
// restarted right after (power-cycled: its counts at zero, stopped). The
// counts it made since the clear are gone from it: the operator is told
// that it was restarted, not that its time went back from nothing to
// nothing, and the counts shown stay until the operator decides.
TEST_P(TheSameUnitRestartedRightAfterDeleteData, IsToldAsARestartAndTheCountsShownStay)
{
    const RestartAfterClearCase& c = GetParam();
    StartUnit(MODEL_TQ4, kSerial, 0, c.faults);
    ConnectUdp();
    ASSERT_NO_FATAL_FAILURE(CheckConnectionOnceAStatusCame());
    ASSERT_NO_FATAL_FAILURE(AcquireAndSeeItGrow());
    ASSERT_TRUE(PumpUntil([&] { return DeviceSeconds() >= 5; }, 15000));
    bool restarted = false;
    QTimer::singleShot(c.restartAfterMs, [&] {
        // Power-cycled: what it was still to send is lost with it.
        const std::uint16_t port = Device().Udp(0)->Port();
        m_device.reset();
        StartUnit(MODEL_TQ4, kSerial, port, c.faults);
        restarted = true;
    });
    Session().OperatorClear();

    ASSERT_TRUE(PumpUntil([&] { return restarted && !Windows().announcements.empty(); }, 30000))
        << "the operator is told";
    const std::vector<double> held = LiveCounts();
    EXPECT_EQ(Shown(0).rfind("TQ4 S/N 21001 answers with ", 0), 0u) << Shown(0);
    EXPECT_NE(Shown(0).find("the device was restarted"), std::string::npos) << Shown(0);
    EXPECT_EQ(Shown(0).find("gone back from 0.0 s to 0.0 s"), std::string::npos) << Shown(0);
    Settle();
    EXPECT_EQ(Windows().announcements.size(), 1u) << "told once";
    EXPECT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::Restarted});
    EXPECT_EQ(LiveCounts(), held) << "the counts shown stay";
    if (std::all_of(held.begin(), held.end(), [](double c) { return c == 0; })) {
        // The clear was carried out before the restart: nothing shown is
        // held, and the restarted unit starts as any other.
        EXPECT_EQ(Windows().status, "Acquisition stopped...");
        Session().OperatorStartStop();
        ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && Model().McaEnabled(); }, 15000));
        EXPECT_EQ(Windows().announcements.size(), 1u);
        return;
    }
    EXPECT_EQ(Windows().status, "The device restarted: the live spectrum keeps the data S/N 21001 counted before");
    ExpectAStartRefused("before it restarted");
}

INSTANTIATE_TEST_SUITE_P(
    WhileAcquiring, TheSameUnitRestartedRightAfterDeleteData,
    ::testing::Values(RestartAfterClearCase{"AtOnce", "", 30},
                      RestartAfterClearCase{"ATenthOfASecondAfter", "", 100},
                      RestartAfterClearCase{"HalfASecondAfter", "", 500},
                      RestartAfterClearCase{"RepliesLateATenthOfASecondAfter", "delay=600ms", 100},
                      RestartAfterClearCase{"RepliesLateHalfASecondAfter", "delay=600ms", 500}),
    [](const ::testing::TestParamInfo<RestartAfterClearCase>& info) { return std::string(info.param.name); });

namespace {

using Bytes = std::vector<std::uint8_t>;

// A TQ4 unit of the test's own, over loopback UDP: its accumulation time
// and whether it acquires are what the test sets them to (a restart is the
// test setting both back), and it starts when this program enables it.
struct SetUnit {
    AnsweringDevice device;
    // Its accumulation time in ms, and whether it acquires.
    std::uint32_t ms = 0;
    bool enabled = false;
    // The time a read-and-clear leaves it at, as the next read finds it.
    std::uint32_t msAfterClear = 0;

    SetUnit()
    {
        device.answer = [this](const Bytes& request) -> std::optional<Bytes> {
            if (AnsweringDevice::Is(request, PID_REQ_STATUS.pid1, PID_REQ_STATUS.pid2))
                return sim::PacketCodec::Encode(0x80, 0x01, Status());
            if (AnsweringDevice::Is(request, PID_REQ_ENABLE_MCA.pid1, PID_REQ_ENABLE_MCA.pid2))
                enabled = true;
            const bool clear =
                AnsweringDevice::Is(request, PID_REQ_SPECTRUM_STATUS_CLEAR.pid1, PID_REQ_SPECTRUM_STATUS_CLEAR.pid2);
            if (!clear && !AnsweringDevice::Is(request, PID_REQ_SPECTRUM_STATUS.pid1, PID_REQ_SPECTRUM_STATUS.pid2))
                return sim::PacketCodec::Encode(0xFF, DPP_ACK_OK, {});
            Bytes reply(256 * 3, 0);
            const Bytes s = Status();
            reply.insert(reply.end(), s.begin(), s.end());
            if (clear)
                ms = msAfterClear;
            return sim::PacketCodec::Encode(0x81, 2, reply);
        };
    }
    Bytes Status() const
    {
        Bytes s(DPP_STATUS_SIZE, 0);
        for (int i = 0; i < 4; ++i)
            s[DPP_STATUS_SERIAL + i] = static_cast<BYTE>(kSerial >> (8 * i));
        s[DPP_STATUS_ACC_MS] = static_cast<BYTE>(ms % 100);
        s[DPP_STATUS_ACC_100MS] = static_cast<BYTE>(ms / 100);
        s[DPP_STATUS_ACC_100MS + 1] = static_cast<BYTE>(ms / 100 >> 8);
        s[DPP_STATUS_FLAGS35] = enabled ? DPP_S35_MCA_ENABLED : 0;
        s[DPP_STATUS_DEVICE_TYPE] = DPP_TYPE_TQ4;
        return s;
    }
};

} // namespace

// The same restart, the unit's times set by a device of the test's own:
// the poll after the clear finds the unit 40 ms into its count, and the
// restarted unit answers with nothing counted. The operator is told the two
// times as the device sent them, in figures that differ.
TEST_F(LostCounts, ARestartMillisecondsAfterDeleteDataIsToldInFiguresThatDiffer)
{
    SetUnit unit;
    ASSERT_TRUE(unit.device.IsOpen());
    ConnectUdp(unit.device.Port());
    unit.device.ReplyTo(rig->socketLink.LocalAddress().port);
    rig->Profile().data_refresh = 20000; // the test asks for every status itself
    unit.ms = 5000;
    unit.enabled = true;
    unit.msAfterClear = 40;
    Session().SendRequest(REQ_STATUS);
    Settle();
    ASSERT_DOUBLE_EQ(rig->deviceData.dAccumulationTime, 5.0);
    Session().Clear();
    Settle();
    ASSERT_DOUBLE_EQ(rig->deviceData.dAccumulationTime, 0.04) << "the poll after the clear was taken";

    unit.ms = 0;
    unit.enabled = false;
    Session().SendRequest(REQ_STATUS);
    ASSERT_TRUE(PumpUntil([&] { return !Windows().announcements.empty(); }, 15000)) << "the operator is told";
    EXPECT_NE(Shown(0).find("TQ4 S/N 21001 answers with its accumulation time gone back from 0.04 s to 0.00 s since "
                            "this program cleared it: the device was restarted"),
              std::string::npos)
        << Shown(0);
    Settle();
    EXPECT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::Restarted});
    EXPECT_DOUBLE_EQ(rig->deviceData.dAccumulationTime, 0.04) << "the data shown stay";
}

namespace {

struct RestartAfterStartCase {
    const char* name;
    // This program cleared the unit before it started it.
    bool clearedFirst;
    // What the operator is told first.
    const char* told;
};

class TheSameUnitRestartedRightAfterItsStart : public LostCounts,
                                               public ::testing::WithParamInterface<RestartAfterStartCase> {};

} // namespace

// A unit restarted right after this program started it, before it had
// counted anything, answers stopped with nothing counted and no preset
// reached: a restart, told as one (whatever ran with the device ends on
// it). The program does not go on waiting for an acquisition that is not
// under way.
TEST_P(TheSameUnitRestartedRightAfterItsStart, IsToldAsRestartedThoughNothingWasCounted)
{
    const RestartAfterStartCase& c = GetParam();
    SetUnit unit;
    ASSERT_TRUE(unit.device.IsOpen());
    ConnectUdp(unit.device.Port());
    unit.device.ReplyTo(rig->socketLink.LocalAddress().port);
    rig->Profile().data_refresh = 20000; // the test asks for every status itself
    Session().SendRequest(REQ_STATUS);
    Settle();
    if (c.clearedFirst) {
        Session().Clear();
        Settle();
    }
    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return unit.enabled && Settled(); }, 15000)) << "the start was answered";
    ASSERT_EQ(State(), ACQ_ACQUIRING);

    // Restarted before it counted a millisecond: stopped, at zero.
    unit.enabled = false;
    Session().SendRequest(REQ_STATUS);
    ASSERT_TRUE(PumpUntil([&] { return !Windows().announcements.empty(); }, 15000)) << "the operator is told";
    EXPECT_EQ(Shown(0).rfind(c.told, 0), 0u) << Shown(0);
    Settle();
    EXPECT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::Restarted});
    EXPECT_EQ(State(), ACQ_STOPPED);

    // The live spectrum counts nothing: nothing is held, nor said to be
    // kept, and the operator's next start is carried out on the unit.
    ASSERT_EQ(LiveTotal(), 0);
    EXPECT_EQ(Shown(0).find("keeps the data"), std::string::npos) << Shown(0);
    EXPECT_EQ(Windows().announcements.size(), 1u);
    Session().OperatorStartStop();
    ASSERT_TRUE(PumpUntil([&] { return unit.enabled && Settled(); }, 15000)) << "the start was carried out";
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_EQ(Windows().announcements.size(), 1u) << "nothing refused: " << Windows().Announced().back();
}

INSTANTIATE_TEST_SUITE_P(
    WithNothingCounted, TheSameUnitRestartedRightAfterItsStart,
    ::testing::Values(RestartAfterStartCase{"ClearedFirst", true,
                                            "TQ4 S/N 21001 answers with nothing counted since this program cleared "
                                            "it: the device was restarted"},
                      RestartAfterStartCase{"NotCleared", false,
                                            "TQ4 S/N 21001 answers stopped with nothing counted since this program "
                                            "started it: the device was restarted"}),
    [](const ::testing::TestParamInfo<RestartAfterStartCase>& info) { return std::string(info.param.name); });

// The device's accumulation time goes back at every clear this program
// makes: Delete Data, DELTA mode's read-and-clear at each tick, a new
// channel count, and a stop, clear and start. None of them is a restart.
TEST_F(LostCounts, TheProgramsOwnClearsAreNotTakenForARestart)
{
    StartUnit(MODEL_TQ4, kSerial);
    ConnectUdp();
    ASSERT_NO_FATAL_FAILURE(AcquireAndSeeItGrow());
    const auto seeItGrowAgain = [&](const char* after) {
        // What was asked is carried out first: the polls counted are those
        // after it.
        Settle();
        const int polls = Requests("REQ_SPECTRUM_STATUS") + Requests("REQ_SPECTRUM_STATUS_CLEAR");
        ASSERT_TRUE(PumpUntil(
            [&] { return Requests("REQ_SPECTRUM_STATUS") + Requests("REQ_SPECTRUM_STATUS_CLEAR") >= polls + 3; },
            15000))
            << after;
        EXPECT_EQ(State(), ACQ_ACQUIRING) << after;
        EXPECT_TRUE(Session().IsPolling()) << after;
        EXPECT_EQ(Windows().status, "Acquisition started...") << after;
    };

    Session().Clear();
    seeItGrowAgain("Delete Data");

    Session().ToggleDeltaMode();
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS_CLEAR") >= 4; }, 15000));
    seeItGrowAgain("DELTA mode");
    Session().ToggleDeltaMode();
    seeItGrowAgain("DELTA mode off");

    Configure("MCAC=512;");
    seeItGrowAgain("a new channel count");
    ASSERT_TRUE(PumpUntil([&] { return Live()->m_nChannels == 512; }, 15000));

    Session().ToggleAcquisition();
    Session().Clear();
    Session().ToggleAcquisition();
    seeItGrowAgain("a stop, a clear and a start");
    EXPECT_GE(Requests("REQ_DISABLE_MCA"), 1);

    Session().ToggleAcquisition();
    Settle();
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_TRUE(Windows().announcements.empty()) << Shown(0);
    EXPECT_TRUE(Windows().losses.empty()) << "the device was never lost";
    EXPECT_TRUE(LiveEqualsDevice());
}

// Every reply comes twice and 600 ms late: the copies of the clear's own
// reply and of the polls' come right behind them. No clear of this program
// is taken for a restart: the acquisition goes on, polled, and its counts
// are the device's when it stops. (PIVLAR_CLEAR_ROUNDS sets how many
// clears, to measure how often one is mistaken.)
TEST_F(LostCounts, DeleteDataWithEveryReplyDoubledAndLateIsNeverTakenForARestart)
{
    StartUnit(MODEL_TQ4, kSerial);
    ConnectUdp();
    ASSERT_NO_FATAL_FAILURE(CheckConnectionOnceAStatusCame());
    ASSERT_NO_FATAL_FAILURE(AcquireAndSeeItGrow());
    PutFaults("duplicate=100%,delay=600ms");
    const char* variable = std::getenv("PIVLAR_CLEAR_ROUNDS");
    const int rounds = variable && std::atoi(variable) > 0 ? std::atoi(variable) : 6;
    int alarms = 0;
    for (int i = 0; i < rounds; ++i) {
        const std::size_t shown = Windows().announcements.size();
        const int clears = Requests("REQ_SPECTRUM_STATUS_CLEAR");
        Session().Clear();
        // The clear, and polls with their doubled replies after it.
        ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS_CLEAR") > clears; }, 15000));
        SeePolls(2);
        if (Windows().announcements.size() > shown) {
            ++alarms;
            ADD_FAILURE() << "clear " << i + 1 << ": " << Shown(shown);
        }
    }
    std::printf("false restart alarms: %d in %d clears\n", alarms, rounds);
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_TRUE(Session().IsPolling()) << "the device counts on, and is polled";
    EXPECT_EQ(Windows().status, "Acquisition started...");

    PutFaults("");
    Session().ToggleAcquisition();
    Settle();
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_TRUE(LiveEqualsDevice()) << "the live spectrum is the device's";
    EXPECT_TRUE(Windows().announcements.empty()) << Shown(0);
}

// The checks behind it, over UDP from a device of the test's own making,
// which answers each request as the test says: a status of the same unit
// out of its place between good ones is asked again and, contradicted,
// brings no alarm; one gone back that a fresh status confirms holds the
// data. Once the operator gave those up, another unit is caught by its
// identity though it has counted longer than the one it replaces.
TEST_F(LostCounts, AStatusOutOfItsPlaceIsAskedAgainAndOneConfirmedHoldsTheData)
{
    testsupport::FakeUdpDevice fake;
    ASSERT_TRUE(fake.IsOpen());
    ConnectUdp(fake.Port());
    rig->Profile().data_refresh = 20000; // the test answers every request itself
    const auto status = [](std::uint32_t serial, BYTE deviceType, BYTE tenths) {
        std::vector<std::uint8_t> s(DPP_STATUS_SIZE, 0);
        for (int i = 0; i < 4; ++i)
            s[DPP_STATUS_SERIAL + i] = static_cast<BYTE>(serial >> (8 * i));
        s[DPP_STATUS_ACC_100MS] = tenths;
        s[DPP_STATUS_FLAGS35] = DPP_S35_MCA_ENABLED;
        s[DPP_STATUS_DEVICE_TYPE] = deviceType;
        return s;
    };
    // The requests the device received: each status request is answered
    // with the next status given; others are left unanswered.
    std::vector<std::vector<std::uint8_t>> received;
    std::size_t handled = 0;
    const auto answerNext = [&](const std::vector<std::uint8_t>& s) {
        for (;;) {
            ASSERT_TRUE(PumpUntil(
                [&] {
                    for (auto& datagram : fake.Received())
                        received.push_back(std::move(datagram));
                    return received.size() > handled;
                },
                15000))
                << "a request came";
            const std::vector<std::uint8_t>& request = received[handled++];
            if (request.size() > 3 && request[2] == PID_REQ_STATUS.pid1 && request[3] == PID_REQ_STATUS.pid2)
                break;
        }
        fake.Send(sim::PacketCodec::Encode(0x80, 0x01, s), rig->socketLink.LocalAddress().port);
        // Taken, or asked again at once.
        ASSERT_TRUE(PumpUntil(
            [&] {
                for (auto& datagram : fake.Received())
                    received.push_back(std::move(datagram));
                return Settled() || received.size() > handled;
            },
            15000));
    };
    const auto ask = [&](const std::vector<std::uint8_t>& s) {
        // Requests asked before (the queue's own status, asked while a late
        // reply is waited out) are not this one.
        for (auto& datagram : fake.Received())
            received.push_back(std::move(datagram));
        handled = received.size();
        Session().SendRequest(REQ_STATUS);
        answerNext(s);
    };
    ask(status(kSerial, DPP_TYPE_TQ4, 50));
    ask(status(kSerial, DPP_TYPE_TQ4, 70));
    ask(status(kSerial, DPP_TYPE_TQ4, 60)); // overtaken on the way
    EXPECT_DOUBLE_EQ(rig->deviceData.dAccumulationTime, 7.0) << "nothing of it is taken";
    answerNext(status(kSerial, DPP_TYPE_TQ4, 80)); // asked again: it counts on
    EXPECT_TRUE(Windows().announcements.empty()) << Shown(0);
    EXPECT_DOUBLE_EQ(rig->deviceData.dAccumulationTime, 8.0);

    ask(status(kSerial, DPP_TYPE_TQ4, 10));
    EXPECT_TRUE(Windows().announcements.empty()) << "told only once confirmed: " << Shown(0);
    answerNext(status(kSerial, DPP_TYPE_TQ4, 11));
    ASSERT_EQ(Windows().announcements.size(), 1u);
    EXPECT_NE(Shown(0).find("answers with its accumulation time gone back from 8.0 s to 1.1 s"), std::string::npos)
        << Shown(0);
    EXPECT_DOUBLE_EQ(rig->deviceData.dAccumulationTime, 8.0) << "the data shown stay";

    // Given up: the unit answering now is followed from its next status on
    // (the requests of Delete Data go unanswered here).
    Session().Clear();
    Settle();
    ask(status(kSerial, DPP_TYPE_TQ4, 5));
    EXPECT_DOUBLE_EQ(rig->deviceData.dAccumulationTime, 0.5);
    ask(status(kSerial + 1, DPP_TYPE_TQ4, 200));
    EXPECT_EQ(Windows().announcements.size(), 1u) << "told only once confirmed: " << Shown(1);
    answerNext(status(kSerial + 1, DPP_TYPE_TQ4, 201));
    ASSERT_EQ(Windows().announcements.size(), 2u);
    EXPECT_NE(Shown(1).find("TQ4 S/N 21002 (it was TQ4 S/N 21001)"), std::string::npos) << Shown(1);
    EXPECT_DOUBLE_EQ(rig->deviceData.dAccumulationTime, 0.5) << "the data shown stay";
}

// Another program sets the device's channel count while this one acquires:
// the device clears its data. The data shown stay, and the operator is told
// what happened, not that the device restarted.
TEST_F(LostCounts, AChannelCountSetByAnotherProgramIsToldAsSuchAndTheDataKept)
{
    ASSERT_NO_FATAL_FAILURE(AcquireOverUdpUntilBetweenPolls());
    const std::vector<double> kept = LiveCounts();
    const std::string text = "MCAC=2048;";
    Model().Handle(sim::Packet{0x20, 0x02, std::vector<std::uint8_t>(text.begin(), text.end())});

    ASSERT_TRUE(PumpUntil([&] { return !Windows().announcements.empty(); }, 15000)) << "the operator is told";
    EXPECT_NE(Shown(0).find("TQ4 S/N 21001 answers with its data cleared and its channel count changed from 1024 "
                            "to 2048, though this program did not change them"),
              std::string::npos)
        << Shown(0);
    EXPECT_EQ(Shown(0).find("restarted"), std::string::npos) << Shown(0);
    EXPECT_EQ(LiveCounts(), kept);
    EXPECT_EQ(Live()->m_nChannels, 1024);
    EXPECT_EQ(Windows().status,
              "The device was cleared, not by this program: the live spectrum keeps the data S/N 21001 counted before");
    // The device counts on, and is shown so; F3 stops it, and a start is
    // then refused, saying why.
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_TRUE(Session().IsPolling());
    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && !Model().McaEnabled(); }, 5000))
        << "the device was told to stop";
    EXPECT_EQ(LiveCounts(), kept);
    ExpectAStartRefused("its channel count changed, not by this program");
}

// Another program sends Delete Data to the device while this one acquires:
// the device's counts are cleared and it acquires on. The counts this
// program had stay shown, the operator is told what happened (not a
// restart), and the device is still shown as it is: acquiring, polled, and
// stopped by F3.
TEST_F(LostCounts, AnotherProgramsClearIsToldAsSuchAndTheDeviceIsFollowedAcquiring)
{
    ASSERT_NO_FATAL_FAILURE(AcquireOverUdpUntilBetweenPolls());
    const std::vector<double> kept = LiveCounts();
    Model().Handle(sim::Packet{0x02, 0x04, {}});

    ASSERT_TRUE(PumpUntil([&] { return !Windows().announcements.empty(); }, 15000)) << "the operator is told";
    EXPECT_NE(Shown(0).find("its data were cleared, not by this program"), std::string::npos) << Shown(0);
    EXPECT_EQ(Shown(0).find("restarted"), std::string::npos) << Shown(0);
    EXPECT_EQ(LiveCounts(), kept);
    EXPECT_EQ(Windows().status,
              "The device was cleared, not by this program: the live spectrum keeps the data S/N 21001 counted before");
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_TRUE(Windows().startItemStops) << "F3 stops it";
    EXPECT_TRUE(rig->deviceData.StatMcaEnabled) << "the info pane shows it acquiring";
    const int polls = Requests("REQ_SPECTRUM_STATUS");
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= polls + 2; }, 15000)) << "still polled";
    EXPECT_EQ(LiveCounts(), kept) << "what it counts now does not take the kept counts' place";
    EXPECT_EQ(Windows().announcements.size(), 1u) << "told once";
    EXPECT_TRUE(Windows().losses.empty()) << "the device acquires on: it was not lost";

    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && !Model().McaEnabled(); }, 5000))
        << "the device was told to stop";
    ASSERT_TRUE(PumpUntil([&] { return Session().QueueIdle(); }, 15000));
    EXPECT_EQ(Windows().status, "Acquisition stopped...") << "the clear's text stays only while it is news";
    ExpectAStartRefused("before its data were cleared, not by this program");
}

// Another program clears the device while this one acquires, and before a
// reply shows it, the operator presses Delete Data and F3. The unit counts
// on: the clear, given for the counts that are gone, is not carried out
// (the operator is told so), but the stop is, and the device stops.
TEST_F(LostCounts, AStopGivenBeforeAnotherProgramsClearWasSeenIsCarriedOut)
{
    ASSERT_NO_FATAL_FAILURE(AcquireOverUdpUntilBetweenPolls());
    PutFaults("delay=800ms");
    Model().Handle(sim::Packet{0x02, 0x04, {}});
    const auto asked = [&] { return Requests("REQ_SPECTRUM_STATUS") + Requests("REQ_STATUS"); };
    const int before = asked();
    ASSERT_TRUE(PumpUntil([&] { return asked() > before; }, 15000)) << "a request after the clear is on its way";
    const int clears = Requests("REQ_SPECTRUM_STATUS_CLEAR");
    Session().OperatorClear();
    Session().OperatorStartStop();

    ASSERT_TRUE(PumpUntil([&] { return !Windows().announcements.empty() && Settled(); }, 30000))
        << "the operator is told";
    EXPECT_NE(Shown(0).find("its data were cleared, not by this program"), std::string::npos) << Shown(0);
    EXPECT_NE(Shown(0).find("This command was given for S/N 21001 and not carried out: Delete Data."),
              std::string::npos)
        << Shown(0);
    EXPECT_EQ(Requests("REQ_SPECTRUM_STATUS_CLEAR"), clears);
    EXPECT_FALSE(Model().McaEnabled()) << "the stop was carried out";
    EXPECT_EQ(State(), ACQ_STOPPED);
}

// The data of a unit that no longer answers are saved with that unit's
// own configuration, as last read from it, and its status, never with
// what the unit answering now reports; a save keeps them held.
TEST_F(LostCounts, HeldDataAreSavedWithTheirOwnUnitsConfigurationAndStayHeld)
{
    StartUnit(MODEL_TQ4, kSerial);
    ConnectUdp();
    ASSERT_NO_FATAL_FAILURE(CheckConnectionOnceAStatusCame());
    Configure("TPEA=2.4;");
    ASSERT_NO_FATAL_FAILURE(AcquireAndSeeItGrow());
    const std::uint16_t port = StopTheUnit();
    StartUnit(MODEL_VN2, 62999, port);
    ASSERT_TRUE(PumpUntil([&] { return !Windows().announcements.empty(); }, 15000));
    Configure("TPEA=6.4;MCAC=2048;");
    ASSERT_EQ(Model().Config("MCAC"), "2048");
    // The unit answering now is read back for the DPP Configuration box,
    // for a printout and for the configuration window: what it says is
    // shown there, but the record of the held data stays that unit's.
    const int readbacks = Requests("REQ_READBACK");
    Session().ShowConfigurationReadBack();
    ASSERT_TRUE(ReadForPrint());
    Session().ReadBackConfiguration();
    Settle();
    EXPECT_GE(Requests("REQ_READBACK"), readbacks + 3);
    EXPECT_EQ(rig->deviceData.nChannelCount, 1024);
    EXPECT_EQ(rig->deviceData.nSerialNumber, 21001);

    for (int save = 0; save < 2; ++save) {
        const std::optional<CDeviceFileBlock> read = ReadForFile();
        ASSERT_TRUE(read) << "save " << save + 1;
        const std::optional<std::string> block = read->text;
        EXPECT_EQ(read->serialNumber, 21001) << "the block names the unit that measured the data";
        EXPECT_EQ(read->channelCount, 1024) << "and its channel count";
        EXPECT_NE(block->find("TPEA=2.400"), std::string::npos) << *block;
        EXPECT_EQ(block->find("TPEA=6.400"), std::string::npos) << *block;
        EXPECT_NE(block->find("Device Type: TQ4\r\nSerial Number: 21001\r\n"), std::string::npos) << *block;
        Session().OnLiveSpectrumSaved();
        EXPECT_EQ(Windows().announcements.size(), 1u) << "nothing more to tell";
        EXPECT_EQ(Windows().status, "Another device answers: the live spectrum keeps the data of S/N 21001");
    }
    ExpectAStartRefused("holds the data of S/N 21001; S/N 62999 answers in its place");
}

// Over the serial line with the spectrum replies lost, the operator stops
// and presses F3 again while the stop still asks for the device's final
// spectrum. The start is not lost: the operator is told that it follows,
// and it is carried out once the stop has ended.
TEST_F(LostCounts, AStartPressedWhileTheStopWaitsForTheFinalSpectrumFollowsIt)
{
    ASSERT_NO_FATAL_FAILURE(ConnectSerialUnit());
    ASSERT_NO_FATAL_FAILURE(AcquireAndSeeItGrow());
    PutFaults("drop@SPECTRUM_STATUS=100%");

    const int disables = Requests("REQ_DISABLE_MCA");
    const int enables = Requests("REQ_ENABLE_MCA");
    Session().OperatorStartStop();
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_DISABLE_MCA") > disables; }, 15000)) << "the stop went";
    Session().OperatorStartStop();
    EXPECT_EQ(Windows().status, "Start/Stop Acquisition follows once the device has answered...");
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_ENABLE_MCA") > enables; }, 60000)) << "the start followed";
    // The stop ended whole before it: every read of the final spectrum it
    // makes went first.
    const std::vector<std::string> lines = RequestLines();
    std::vector<std::string> kinds;
    for (const std::string& line : lines)
        kinds.push_back(line.substr(0, line.find(' ')));
    const auto start = std::find(kinds.rbegin(), kinds.rend(), "REQ_ENABLE_MCA");
    EXPECT_EQ(std::count(kinds.rbegin(), start, "REQ_DISABLE_MCA"), 0) << "the stop went on after the start";
    EXPECT_LE(Requests("REQ_DISABLE_MCA"), disables + 10) << "asked within the bound of any stop";
    PutFaults("");
    // Once the device has answered the start, the pane says so.
    ASSERT_TRUE(PumpUntil(
        [&] { return State() == ACQ_ACQUIRING && Model().McaEnabled() && Windows().status == "Acquisition started..."; },
        15000))
        << "the start followed the stop; the pane says: " << Windows().status;
    EXPECT_EQ(Requests("REQ_ENABLE_MCA"), enables + 1);
    EXPECT_TRUE(Session().IsPolling());
}
