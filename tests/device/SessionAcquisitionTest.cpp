// Acquisitions run by the session against simulated devices: started,
// polled by the data timer, stopped by the operator and by each preset, in
// normal, multichannel-scaling and delta modes, with what the session says
// of each state; Delete Data and Reset Time; replies lost or damaged on the
// way. Each command is carried out as the device queue's turn comes: the
// tests wait for its effect.
#include "tests/device/SessionRig.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/RequestLog.h"

#include <algorithm>
#include <sstream>

using namespace sessiontest;
using testsupport::Count;
using testsupport::LoggedKinds;

namespace {

class Acquisition : public SessionTest {
protected:
    // A device on UDP, the session connected to it.
    void StartConnected(sim::SimOptions o)
    {
        if (o.timeScale == 1.0)
            o.timeScale = kDeviceTimeScale;
        StartDevice(o);
        ConnectUdp();
    }
    void ExpectAcquiringTexts()
    {
        EXPECT_EQ(State(), ACQ_ACQUIRING);
        EXPECT_EQ(Windows().status, "Acquisition started...");
        EXPECT_TRUE(Windows().startItemStops);
    }
    // The start is carried out once the device took it: the panes said so
    // (the acquisition may have ended since, at a short preset).
    void ExpectStartTold()
    {
        ASSERT_TRUE(PumpUntil([&] { return Said("Acquisition started..."); }, 15000))
            << ::testing::PrintToString(Windows().said);
    }
    bool Said(const std::string& text) const
    {
        const std::vector<std::string>& said = rig->windows.said;
        return std::find(said.begin(), said.end(), text) != said.end();
    }
    void ExpectStoppedTexts()
    {
        EXPECT_EQ(State(), ACQ_STOPPED);
        EXPECT_EQ(Windows().status, "Acquisition stopped...");
        EXPECT_FALSE(Windows().startItemStops);
    }
    // The request kinds received from the first one of `kind` on.
    std::vector<std::string> KindsFrom(const std::string& kind)
    {
        std::vector<std::string> kinds;
        bool seen = false;
        for (const std::string& line : RequestLines()) {
            const std::string k = line.substr(0, line.find(' '));
            seen = seen || k == kind;
            if (seen)
                kinds.push_back(k);
        }
        return kinds;
    }
};

} // namespace

TEST_F(Acquisition, StartWithoutADeviceSendsNothingAndStaysOnStart)
{
    StartDevice({});
    Session().ToggleAcquisition();
    EXPECT_TRUE(Session().QueueIdle()) << "carried out at once: nothing to wait for";
    EXPECT_EQ(State(), ACQ_DISCONNECTED);
    EXPECT_EQ(Windows().status, "Dpp device disconnected...");
    EXPECT_FALSE(Windows().startItemStops);
    EXPECT_FALSE(Windows().acquireButton);
    EXPECT_TRUE(RequestLines().empty());
    EXPECT_FALSE(Session().IsPolling());
}

TEST_F(Acquisition, TheDataPeriodStaysWithinItsLimits)
{
    const struct {
        int stored;
        UINT period;
    } cases[] = {{499, 1000}, {500, 500}, {20000, 20000}, {20001, 1000}, {-1, 1000}, {1500, 1500}};
    for (const auto& c : cases) {
        rig->Profile().data_refresh = c.stored;
        EXPECT_EQ(Session().DataPeriod(), c.period) << c.stored;
        EXPECT_EQ(rig->Profile().data_refresh, static_cast<int>(c.period)) << c.stored;
    }
}

TEST_F(Acquisition, TheOperatorStartsAndStopsAndTheTimerPolls)
{
    StartConnected({});
    Session().ToggleAcquisition();
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_TRUE(Session().IsPolling());
    EXPECT_EQ(rig->deviceData.bStartTimePending, 1) << "until the first spectrum after the start";
    ExpectStartTold();
    EXPECT_TRUE(PumpUntil([&] { return Model().McaEnabled(); }, 15000));
    // Each tick reads the spectrum with its status.
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= 2 && LiveTotal() > 0; }, 15000));
    ExpectAcquiringTexts();
    EXPECT_EQ(rig->deviceData.bStartTimePending, 0);
    EXPECT_STREQ(Live()->m_szStartTime, rig->deviceData.strStartTime.c_str());
    EXPECT_EQ(Live()->m_nChannels, 1024);

    Session().ToggleAcquisition();
    Settle();
    ExpectStoppedTexts();
    EXPECT_FALSE(Session().IsPolling()) << "no polling after a stop";
    EXPECT_FALSE(Model().McaEnabled());
    // The spectrum after the stop was read: the device's final one.
    EXPECT_TRUE(LiveEqualsDevice());
}

TEST_F(Acquisition, StopTellsTheDeviceEvenWhenThisProgramNeverPolledIt)
{
    StartConnected({});
    // The device was started by someone else; this program has no timer.
    Model().Handle(sim::Packet{0xF0, 0x02, {}});
    ASSERT_TRUE(Model().McaEnabled());
    Session().StartStopAcquisition(true);
    Settle();
    EXPECT_GE(Requests("REQ_DISABLE_MCA"), 1);
    EXPECT_FALSE(Model().McaEnabled());
    EXPECT_EQ(State(), ACQ_STOPPED);
}

TEST_F(Acquisition, AnAcquisitionEndsOnceThoughLaterStatusesStillShowItsPresetReached)
{
    // The device stays enabled at its preset until told to stop.
    StartConnected({});
    Configure("PRET=1;");
    rig->Profile().data_refresh = 20000; // the test asks for the statuses itself
    Session().StartStopAcquisition(false);
    ASSERT_TRUE(PumpUntil([&] { return Model().McaEnabled(); }, 15000));
    const double started = Model().Now();
    ASSERT_TRUE(PumpUntil([&] { return Model().Now() - started > 2.0; }, 15000)) << "the preset is 1 s";

    // Two spectra asked for one after the other: the first shows the preset
    // reached, and the stop and the end it brings go before the second,
    // which shows the device stopped. (A later status that still
    // shows the preset reached is Replies.ALaterReplyStillShowingThePreset
    // ReachedEndsNoSecondStep.)
    const int readbacks = Requests("REQ_READBACK");
    Session().UpdateDataFromMca();
    Session().UpdateDataFromMca();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return Requests("REQ_DISABLE_MCA") >= 1 && Requests("REQ_READBACK") >= readbacks + 1 && Settled();
        },
        15000))
        << ::testing::PrintToString(RequestLines());
    EXPECT_EQ(Windows().acquisitionEnds, 1) << "one acquisition, one end";
    EXPECT_FALSE(Model().McaEnabled());
    EXPECT_EQ(State(), ACQ_STOPPED);

    // The next start is told with a number of its own, and its end names
    // it: a procedure tells its step's end from an earlier one.
    const int starts = Windows().starts;
    Session().StartStopAcquisition(false);
    Settle();
    ASSERT_EQ(Windows().starts, starts + 1);
    const CDeviceNews taken = Windows().news.back();
    EXPECT_EQ(taken.kind, CDeviceNews::Kind::Started);
    const double restarted = Model().Now();
    ASSERT_TRUE(PumpUntil([&] { return Model().Now() - restarted > 2.0; }, 15000));
    Session().UpdateDataFromMca();
    ASSERT_TRUE(PumpUntil([&] { return Windows().acquisitionEnds == 2; }, 15000));
    const CDeviceNews ended = Windows().news.back();
    EXPECT_EQ(ended.kind, CDeviceNews::Kind::PresetReached);
    EXPECT_EQ(ended.acquisition, taken.acquisition);
    EXPECT_EQ(ended.serial, taken.serial);
    EXPECT_NE(ended.serial, 0) << "the news names the unit";
}

namespace {

struct PresetCase {
    const char* name;
    int model;
    bool presetClearsEnable;
    const char* config;
    // The program tells the device to stop (and reads its settings back).
    bool finishes;
};

class Presets : public Acquisition, public ::testing::WithParamInterface<PresetCase> {};

} // namespace

TEST_P(Presets, EndTheAcquisitionAndTheLastSpectrumIsTheDevicesOwn)
{
    const PresetCase& c = GetParam();
    sim::SimOptions o;
    o.model = c.model;
    o.presetClearsEnable = c.presetClearsEnable;
    StartConnected(o);
    Configure(c.config);
    Session().ToggleAcquisition();
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    ExpectStartTold();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED; }, 15000)) << "state " << State();
    ExpectStoppedTexts();
    // A single acquisition keeps the timer: it reads the finished spectrum.
    EXPECT_TRUE(Session().IsPolling());
    ASSERT_TRUE(PumpUntil([&] { return LiveEqualsDevice(); }, 15000));
    // The device hears of the stop (the log is written as requests come
    // in, a moment after they are sent).
    const auto readbackAfterDisable = [&] {
        const std::vector<std::string> kinds = KindsFrom("REQ_ENABLE_MCA");
        const auto disable = std::find(kinds.begin(), kinds.end(), "REQ_DISABLE_MCA");
        return disable != kinds.end() && std::find(disable, kinds.end(), "REQ_READBACK") != kinds.end();
    };
    if (c.finishes) {
        EXPECT_TRUE(PumpUntil(readbackAfterDisable, 15000)) << ::testing::PrintToString(RequestLines());
        EXPECT_FALSE(Model().McaEnabled());
    } else {
        // What the stop asked of the device was queued as it was seen.
        Settle();
        EXPECT_EQ(Requests("REQ_DISABLE_MCA"), 0) << "this stop is the device's own";
    }
    EXPECT_GT(LiveTotal(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, Presets,
    ::testing::Values(PresetCase{"AccumulationTime", MODEL_TQ4, false, "PRET=2;", true},
                      PresetCase{"RealTime", MODEL_TQ4, false, "PRER=2;", true},
                      PresetCase{"Counts", MODEL_TQ4, false, "PREC=3000;", true},
                      PresetCase{"LiveTime", MODEL_ORVELD, false, "PREL=1;", true},
                      PresetCase{"AccumulationTimeDeviceClearsEnable", MODEL_TQ4, true, "PRET=2;", true},
                      PresetCase{"RealTimeDeviceClearsEnable", MODEL_TQ4, true, "PRER=2;", false},
                      PresetCase{"MultichannelScaling", MODEL_TQ4, false, "MCAS=MCS;MCAC=256;MCST=0.01;", true}),
    [](const ::testing::TestParamInfo<PresetCase>& info) { return std::string(info.param.name); });

TEST_F(Acquisition, DeltaModeReadsAndClearsTheDeviceSpectrumEachTick)
{
    StartConnected({});
    Session().ToggleDeltaMode();
    EXPECT_EQ(rig->deviceData.bDeltaMode, 1);
    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS_CLEAR") >= 3; }, 15000));
    EXPECT_EQ(Requests("REQ_SPECTRUM_STATUS"), 0);
    EXPECT_GT(LiveTotal(), 0);
    // Each stored spectrum holds what came since the tick before: far less
    // than the device counted since the start.
    const double sinceStart = rig->deviceData.dSlowCount;
    EXPECT_LT(LiveTotal(), sinceStart * 3 + 1);

    Session().ToggleDeltaMode();
    EXPECT_EQ(rig->deviceData.bDeltaMode, 0);
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= 1; }, 15000));
}

TEST_F(Acquisition, DeleteDataAndResetTimeClearsAFinishedAcquisition)
{
    sim::SimOptions o;
    o.presetClearsEnable = true;
    StartConnected(o);
    Configure("PRER=1;");
    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && rig->deviceData.PresetRtDone; }, 15000));
    ASSERT_TRUE(PumpUntil([&] { return LiveEqualsDevice() && LiveTotal() > 0; }, 15000));

    const int clears = Requests("REQ_SPECTRUM_STATUS_CLEAR");
    const int readbacks = Requests("REQ_READBACK");
    Session().Clear();
    Settle();
    // Read and clear, read again; for the finished acquisition a second
    // clear takes its preset flags, then its settings are read back.
    EXPECT_EQ(Requests("REQ_SPECTRUM_STATUS_CLEAR"), clears + 2);
    EXPECT_EQ(Requests("REQ_READBACK"), readbacks + 1);
    ExpectStoppedTexts();
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() == 0 && !rig->deviceData.PresetRtDone; }, 15000));
    const std::vector<std::uint32_t> device = Model().Spectrum();
    EXPECT_EQ(std::count(device.begin(), device.end(), 0u), static_cast<long>(device.size()));
    EXPECT_EQ(rig->deviceData.bStartTimePending, 0);
    EXPECT_STREQ(Live()->m_szStartTime, rig->deviceData.strStartTime.c_str());
    EXPECT_EQ(rig->deviceData.dAccumulationTime, 0.0);
}

TEST_F(Acquisition, WithRepliesLostOrDamagedTheLiveSpectrumStillEndsAsTheDevicesOwn)
{
    sim::SimOptions o;
    o.fault = "drop=0.1,corrupt=0.1";
    o.seed = 7;
    o.timeScale = 10;
    StartConnected(o);
    Configure("PRET=3;");
    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED; }, 15000)) << "state " << State();
    ASSERT_TRUE(PumpUntil([&] { return !Model().McaEnabled(); }, 15000));
    ASSERT_TRUE(PumpUntil([&] { return LiveEqualsDevice(); }, 15000));
    EXPECT_GT(LiveTotal(), 0);
    // Faults were really injected on the way.
    int drops = 0, corruptions = 0;
    for (const std::string& line : Device().Log().Lines()) {
        drops += line.find("fault drop") != std::string::npos;
        corruptions += line.find("fault corrupt") != std::string::npos;
    }
    EXPECT_GT(drops + corruptions, 0);
}

TEST_F(Acquisition, OverTheSerialLinkLargeSpectraArriveAlthoughTheyOutlastTheDataPeriod)
{
    // 4,096 channels are 12,360 bytes: over a second at 115,200 baud, twice
    // the data period.
    testsupport::TempDir dir;
    const std::string pty = dir.File("ttyDPP");
    const std::string log = dir.File("devsim.log");
    testsupport::DevsimProcess devsim(QStringLiteral(PIVLAR_DEVSIM_PATH), {"--pty", QString::fromStdString(pty), "--baud", "115200", "--channels", "4096",
                          "--time-scale", "20", "--log", QString::fromStdString(log)});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
    ConnectSerial(pty, 115200);
    Session().ToggleAcquisition();
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    ExpectStartTold();
    ASSERT_TRUE(PumpUntil([&] { return Live()->m_nChannels == 4096 && LiveTotal() > 0; }, 15000));
    const double first = LiveTotal();
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > first; }, 15000)) << "a second spectrum";
    ExpectAcquiringTexts();

    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }, 30000));
    ExpectStoppedTexts();
    EXPECT_TRUE(Windows().announcements.empty()) << Windows().Announced(0);
    // Ticks that fell while a spectrum came in asked for nothing: the two
    // spectra waited for, one on its way at the stop, and the final one.
    const std::vector<std::string> kinds = LoggedKinds(log);
    EXPECT_EQ(Count(kinds, "REQ_DISABLE_MCA"), 1);
    EXPECT_LE(Count(kinds, "REQ_SPECTRUM_STATUS"), 4) << "at most one request per reply";
}

namespace {

// Whoever runs a repeat run: at the end of each step (its preset reached)
// it reads the final spectrum and saves the live spectrum, as the repeat
// run does, through the save that reads the device's configuration for the
// file.
class SavingRun : public IDeviceNewsHearer {
public:
    SavingRun(CAcqSession& session, CSpectrum& live, std::string path)
        : m_session(session), m_live(live), m_path(std::move(path))
    {
    }
    bool Hear(const CDeviceNews& news) override
    {
        // One step: a later end (the next start's) saves nothing more.
        if (news.kind != CDeviceNews::Kind::PresetReached || ends > 0)
            return false;
        m_session.ReadFinalSpectrum();
        m_live.m_header.m_strPath = m_path;
        ++ends;
        m_live.SaveAs(FALSE, [this](bool written) {
            saved = written;
            ++saves;
        });
        return false;
    }
    bool saved = false;
    int ends = 0;
    int saves = 0;

private:
    CAcqSession& m_session;
    CSpectrum& m_live;
    std::string m_path;
};

} // namespace

// A step's end is told once the device queue's step that saw it has
// returned: the step's save reads the device's configuration in its own
// turn, and the device is asked on afterwards.
TEST_F(Acquisition, ARepeatStepsSaveReadsTheDeviceAndTheRunGoesOn)
{
    StartConnected({});
    Configure("PRET=1;");
    SpectrumHooks().readDeviceConfigurationForFile = [this](CDeviceFileWrite write) {
        Session().ReadConfigurationForFile(std::move(write));
    };
    testsupport::TempDir files;
    const std::string path = files.File("step1.mca");
    SavingRun run(Session(), *Live(), path);
    Session().SetNewsHearer(&run);
    Session().StartStopAcquisition(false);
    ASSERT_TRUE(PumpUntil([&] { return run.saves == 1; }, 15000)) << ::testing::PrintToString(RequestLines());
    EXPECT_EQ(run.ends, 1);
    EXPECT_TRUE(run.saved);
    const std::string file = testsupport::ReadFile(path);
    EXPECT_NE(file.find("<<DPP STATUS>>"), std::string::npos) << "the file holds the device's status";
    // The device is asked on: the next step starts and is polled.
    const int polls = Requests("REQ_SPECTRUM_STATUS");
    Session().StartStopAcquisition(false);
    EXPECT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") > polls; }, 15000));
    Session().SetNewsHearer(&Windows());
    SpectrumHooks() = CSpectrumHooks{};
}
