// What the main window shows of an acquisition: the acquisition buffer's
// notices arrive as the window's own messages, and F3 (and an outside
// program's start/stop) start and stop it with the message pane and the
// start/stop menu item saying so. What the session does on the wire and in
// the data is checked in tests/device against the session itself.
#include "tests/app/DeviceFixture.h"

using namespace apptest;

namespace {

constexpr int kDeviceTimeScale = 20;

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
