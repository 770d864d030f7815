// While the session asks the device for nothing but oscilloscope traces (the
// noise test's collection, the oscilloscope's own poll), a unit restarted at
// its address is still told as restarted to whoever works with the device,
// as it is while the acquisition is polled; a healthy collection is told
// nothing and keeps asking for traces, begins with a trace however long the
// device was asked nothing before, and asks no status of its own while the
// acquisition's polls bring them. The simulator runs in-process over
// loopback UDP; a restart stops it and starts a unit of the same serial
// number on its port.
#include "tests/device/SessionRig.h"

#include "platform/Clock.h"

#include <string>
#include <vector>

using namespace sessiontest;

namespace {

constexpr double kScopeTimeScale = 20;
constexpr std::uint32_t kScopeSerial = 21003;

class ScopePoll : public SessionTest {
protected:
    sim::Simulator& StartUnit(int port = 0)
    {
        return StartDevice(UdpUnit(MODEL_TQ4, kScopeSerial, kScopeTimeScale, port));
    }
    // Connected; the unit acquired a while and was stopped: its status
    // shows the time it counted.
    void ConnectAndAcquireAWhile()
    {
        StartUnit();
        ConnectUdp();
        ASSERT_NO_FATAL_FAILURE(CheckConnectionOnceAStatusCame());
        Session().ToggleAcquisition();
        ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && DeviceSeconds() >= 2; }, 15000));
        Session().ToggleAcquisition();
        ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && Settled(); }, 15000));
        ASSERT_GT(rig->deviceData.dAccumulationTime, 0);
        ASSERT_FALSE(Session().IsPolling());
    }
    // The noise test collects: its window open, the session's scope poll
    // armed, its run started.
    void CollectTraces()
    {
        rig->scopeWnd = m_scope.GetSafeHwnd();
        rig->noiseTestActive = 1;
        Session().SetScopeNoiseRunStarted([] { return true; });
        Session().ArmScopePoll();
    }
    void EndCollecting()
    {
        Session().DisarmScopePoll();
        rig->noiseTestActive = 0;
        rig->scopeWnd = nullptr;
    }
    void TearDown() override
    {
        EndCollecting();
        SessionTest::TearDown();
    }
    ScopeWindow m_scope;
};

} // namespace

// The unit is power-cycled while the noise test collects traces: back at
// its port with its counts and times at zero and settings of its own. The
// session learns it from a status asked between the traces, as it would
// from an acquisition's poll, and tells its listeners the device restarted.
TEST_F(ScopePoll, AUnitRestartedWhileOnlyTracesAreAskedIsToldAsRestarted)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndAcquireAWhile());
    CollectTraces();
    const int traces = Requests("REQ_SCOPE_DATA_REARM");
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SCOPE_DATA_REARM") >= traces + 20; }, 15000))
        << "the traces are asked for";
    ASSERT_TRUE(Windows().losses.empty());

    const std::uint16_t port = Device().Udp(0)->Port();
    m_device.reset();
    StartUnit(port);
    // Traces are asked of the restarted unit: the collection goes on until
    // someone hears of the restart.
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SCOPE_DATA_REARM") > 0; }, 15000));

    ASSERT_TRUE(PumpUntil([&] { return !Windows().losses.empty(); }, 15000))
        << "the restart was never told; the restarted unit received " << Requests("REQ_STATUS") << " status requests";
    EXPECT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::Restarted});
    EXPECT_NE(Windows().Announced(0).find("restarted"), std::string::npos) << Windows().Announced(0);
    EXPECT_EQ(Requests("REQ_SPECTRUM_STATUS"), 0) << "no acquisition poll asked the restarted unit anything";
}

// A healthy collection: statuses go between the traces now and then, never
// in place of them, and nobody hears of a loss or a restart.
TEST_F(ScopePoll, AHealthyCollectionIsToldNothingAndGoesOnAskingForTraces)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndAcquireAWhile());
    const std::size_t from = RequestLines().size();
    const int statuses = Requests("REQ_STATUS");
    CollectTraces();
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_STATUS") >= statuses + 3; }, 30000))
        << "no status is asked between the traces";
    EndCollecting();
    Settle();

    EXPECT_TRUE(Windows().losses.empty());
    EXPECT_TRUE(Windows().announcements.empty()) << Windows().Announced(0);
    EXPECT_FALSE(Session().DeviceNotResponding());
    const std::vector<std::string> kinds = RequestKindsFrom(from);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), "REQ_AUX_SCOPE_TRIGGER") << "the collection begins with a trace, not a status";
    // Each status is followed by a trigger and its trace: the collection
    // goes on after it.
    for (std::size_t i = 0; i + 2 < kinds.size(); ++i) {
        if (kinds[i] != "REQ_STATUS")
            continue;
        EXPECT_EQ(kinds[i + 1], "REQ_AUX_SCOPE_TRIGGER") << "request " << i;
        EXPECT_EQ(kinds[i + 2], "REQ_SCOPE_DATA_REARM") << "request " << i;
    }
    // Nothing but the collection's requests and its statuses.
    for (const std::string& kind : kinds)
        EXPECT_TRUE(kind == "REQ_STATUS" || kind == "REQ_AUX_SCOPE_TRIGGER" || kind == "REQ_SCOPE_DATA_REARM") << kind;
    EXPECT_GT(Windows().scopeTraces.size(), 0u);
}

// A collection begun after the device was asked nothing for longer than the
// two seconds a status goes between traces, the first after the connect or
// one after another: each begins with a trace all the same, and its first
// status goes two seconds into it.
TEST_F(ScopePoll, ACollectionBegunAfterAQuietSpellBeginsWithATrace)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndAcquireAWhile());
    for (int collection = 1; collection <= 2; ++collection) {
        SCOPED_TRACE("collection " + std::to_string(collection));
        const std::size_t from = RequestLines().size();
        const std::int64_t quietFrom = platform::MonotonicMicros();
        ASSERT_TRUE(PumpUntil([&] { return platform::MonotonicMicros() - quietFrom > 2500000; }, 10000));
        ASSERT_TRUE(Settled());
        ASSERT_EQ(RequestLines().size(), from) << "the device was asked something meanwhile";
        const int statuses = Requests("REQ_STATUS");
        CollectTraces();
        ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_STATUS") > statuses; }, 15000))
            << "no status is asked between the traces";
        EndCollecting();
        Settle();
        const std::vector<std::string> kinds = RequestKindsFrom(from);
        ASSERT_FALSE(kinds.empty());
        EXPECT_EQ(kinds.front(), "REQ_AUX_SCOPE_TRIGGER") << "the collection begins with a trace, not a status";
    }
}

// While the acquisition's polls bring the device's statuses, they show a
// restart as well as any status would: the collection asks none of its own
// between its traces.
TEST_F(ScopePoll, WhileTheAcquisitionIsPolledACollectionAsksNoStatusOfItsOwn)
{
    StartUnit();
    ConnectUdp();
    ASSERT_NO_FATAL_FAILURE(CheckConnectionOnceAStatusCame());
    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && Settled(); }, 15000));
    const int statuses = Requests("REQ_STATUS");
    const int traces = Requests("REQ_SCOPE_DATA_REARM");
    const int polls = Requests("REQ_SPECTRUM_STATUS");
    CollectTraces();
    // Half a second a poll: more than three seconds of traces.
    ASSERT_TRUE(PumpUntil(
        [&] { return Requests("REQ_SPECTRUM_STATUS") >= polls + 7 && Requests("REQ_SCOPE_DATA_REARM") >= traces + 20; },
        30000))
        << "the acquisition's polls and the traces go on beside each other";
    EndCollecting();
    Settle();
    EXPECT_EQ(Requests("REQ_STATUS"), statuses);
    EXPECT_TRUE(Windows().losses.empty());
}
