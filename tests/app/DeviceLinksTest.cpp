// DPP Setup from the main window keeps the oscilloscope's scope poll running
// while the configuration window is open. What the session does with the
// links, the notes, the read-backs and the scope poll is checked in
// tests/device against the session itself.
#include "tests/app/DeviceFixture.h"
#include "tests/support/HubDeviceState.h"

using namespace apptest;

namespace {

class Links : public DeviceFrame {};

} // namespace

TEST_F(Links, DppSetupKeepsTheScopePollRunningWhileItsWindowIsOpen)
{
    StartDevice({});
    ASSERT_TRUE(Start());
    ConnectUdp();
    RecordingWindow scope;
    testsupport::HubDevice().pScopeWnd = scope.GetSafeHwnd();
    testsupport::HubDevice().deviceData.bClock80MHz = 1;
    int polls = 0;
    Session().SetScopeNoiseRunStarted([&] {
        ++polls;
        return true;
    });
    bool armed = false;
    bool triggered = false;
    Frame().m_runDppConfigWindow = [&] {
        armed = testsupport::ScopePollArmed(Session());
        // The scope's trigger goes to the device while the window is open.
        if (armed)
            triggered = PumpUntil([&] { return polls >= 3 && Requests("REQ_AUX_SCOPE_TRIGGER") >= 3; }, 15000);
    };

    // The noise test is off: no timer.
    Frame().OnDppSetup();
    EXPECT_FALSE(armed);
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(testsupport::HubDevice().deviceData.bClock80MHzForSetup, 1);

    testsupport::HubDevice().bNoiseTestActive = 1;
    Frame().OnDppSetup();
    EXPECT_TRUE(armed);
    EXPECT_TRUE(triggered);
    EXPECT_FALSE(testsupport::ScopePollArmed(Session())) << "the poll ends with the window";
    testsupport::HubDevice().pScopeWnd = nullptr;
    testsupport::HubDevice().bNoiseTestActive = 0;
}
