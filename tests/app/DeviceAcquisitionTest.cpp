// What the main window shows of an acquisition: the acquisition buffer's
// notices arrive as the window's own messages, and F3 (and an outside
// program's start/stop) start and stop it with the message pane and the
// start/stop menu item saying so. What the session does on the wire and in
// the data is checked in tests/device against the session itself.
#include "tests/app/DeviceFixture.h"
#include "tests/support/SaveNow.h"

#include <functional>
#include <utility>

using namespace apptest;

namespace {

class Acquisition : public DeviceFrame {
protected:
    // A device on UDP, the window started and connected to it.
    void StartConnected(sim::SimOptions o)
    {
        if (o.timeScale == 1.0)
            o.timeScale = kDeviceTimeScale;
        StartDevice(o);
        ASSERT_TRUE(Start());
        ConnectUdp();
    }
    void ExpectAcquiringTexts()
    {
        EXPECT_EQ(State(), ACQ_ACQUIRING);
        EXPECT_EQ(Pane(0), "Acquisition started...");
        EXPECT_EQ(StartItemText(), "&Stop Acquisition\tF3");
    }
    void ExpectStoppedTexts()
    {
        EXPECT_EQ(State(), ACQ_STOPPED);
        EXPECT_EQ(Pane(0), "Acquisition stopped...");
        EXPECT_EQ(StartItemText(), "&Start Acquisition\tF3");
    }
};

} // namespace

TEST_F(Acquisition, TheAcquisitionBuffersNoticesReachTheWindowAsItsMessages)
{
    ASSERT_TRUE(Start());
    // What the start posted to the window has been handled.
    platform::PumpPending();
    const int paneRefreshes = CountLogged("OnSetStatusText 1 ");
    g_Data.acq.SetConnected(true);
    g_Data.acq.SetAcquiring(true);
    // Queued: they come once the window's messages are handled.
    ASSERT_TRUE(PumpUntil([&] { return Logged("OnSetButtonState 0 1"); }, 15000));
    EXPECT_TRUE(Logged("OnSetStatusText 0 MCA connected..."));
    EXPECT_TRUE(Logged("OnSetButtonState 1 1"));
    EXPECT_TRUE(Logged("OnSetStatusText 0 Acquisition started..."));
    EXPECT_EQ(CountLogged("OnSetStatusText 1 "), paneRefreshes + 2) << "the connection pane, after each";
    EXPECT_EQ(Pane(0), "Acquisition started...");
}

TEST_F(Acquisition, F3AndOutsideProgramsStartAndStopWithThePaneAndMenuSayingSo)
{
    StartConnected({});
    CommandDone(ID_MCA_START);
    ExpectAcquiringTexts();
    EXPECT_TRUE(Model().McaEnabled());
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= 2 && LiveTotal() > 0; }, 15000));
    ExpectAcquiringTexts();

    CommandDone(ID_MCA_START);
    ExpectStoppedTexts();
    EXPECT_FALSE(Model().McaEnabled());

    // Outside programs start it the same way.
    Frame().PostMessage(WM_EXT_START_STOP, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && Settled(); }, 15000));
    EXPECT_TRUE(Model().McaEnabled());
    ExpectAcquiringTexts();
}

// F3 (or an outside program's Start) on a device stopped at its preset
// starts nothing: the operator is told that the preset is reached and what
// to do, and the data keep their counts and start time, so the title still
// names the file that holds them. The device's own latest status decides,
// not the one shown: once the preset is raised, or with Delete Data given
// just before, F3 starts as ever.
TEST_F(Acquisition, F3OnADeviceStoppedAtItsPresetSaysSoAndLeavesTheTitle)
{
    StartConnected({});
    Configure("PRET=1;");
    CommandDone(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && Settled(); }, 15000));
    ASSERT_EQ(testsupport::HubDevice().deviceData.PresetRtDone, 1);
    const std::string file = HomeFile("measured.mca");
    ASSERT_TRUE(testsupport::SaveNow(*Live(), file));
    const auto title = [&] {
        Frame().UpdateTitle();
        return Frame().windowTitle().toStdString();
    };
    const std::string named = title();
    ASSERT_NE(named.find(file), std::string::npos) << named;
    const std::string started = Live()->m_szStartTime;
    const double counts = LiveTotal();

    const std::pair<const char*, std::function<void()>> starts[] = {
        {"F3", [&] { Command(ID_MCA_START); }},
        {"an outside program's Start", [&] { Frame().PostMessage(WM_EXT_START_STOP, 0, 0); }},
    };
    for (const auto& [what, start] : starts) {
        SCOPED_TRACE(what);
        m_prompter.shown.clear();
        const int enables = Requests("REQ_ENABLE_MCA");
        start();
        EXPECT_TRUE(PumpUntil([&] { return !m_prompter.shown.empty() && Settled(); }, 15000)) << "nothing was said";
        EXPECT_EQ(m_prompter.Texts().size(), 1u) << ::testing::PrintToString(m_prompter.Texts());
        const std::string told = m_prompter.Texts().empty() ? std::string() : m_prompter.Texts()[0];
        EXPECT_NE(told.find("preset is reached"), std::string::npos) << told;
        EXPECT_NE(told.find("(DPP/DPP Setup)"), std::string::npos) << "it names where the preset is raised: " << told;
        EXPECT_NE(told.find("(MCA/Delete Data and Reset Time)"), std::string::npos) << told;
        EXPECT_EQ(Requests("REQ_ENABLE_MCA"), enables);
        EXPECT_FALSE(Model().McaEnabled());
        EXPECT_EQ(State(), ACQ_STOPPED);
        EXPECT_EQ(title(), named);
        EXPECT_EQ(std::string(Live()->m_szStartTime), started);
        EXPECT_EQ(LiveTotal(), counts);
        EXPECT_EQ(StartItemText(), "&Start Acquisition\tF3");
    }

    // The preset raised: the status shown still has the old one reached.
    m_prompter.shown.clear();
    Configure("PRET=100000;");
    ASSERT_EQ(testsupport::HubDevice().deviceData.PresetRtDone, 1);
    CommandDone(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && Model().McaEnabled(); }, 15000));
    CommandDone(ID_MCA_START);
    ASSERT_EQ(State(), ACQ_STOPPED);

    // Reached again from a new start; then Delete Data and F3 at once.
    CommandDone(ID_MCA_DELETE_RESET);
    Configure("PRET=1;");
    CommandDone(ID_MCA_START);
    ASSERT_TRUE(PumpUntil(
        [&] { return State() == ACQ_STOPPED && testsupport::HubDevice().deviceData.PresetRtDone && Settled(); },
        15000));
    const int enables = Requests("REQ_ENABLE_MCA");
    Command(ID_MCA_DELETE_RESET);
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_ENABLE_MCA") > enables && Settled(); }, 15000));
    EXPECT_TRUE(m_prompter.Texts().empty()) << ::testing::PrintToString(m_prompter.Texts());
}
