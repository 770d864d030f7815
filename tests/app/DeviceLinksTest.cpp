// DPP Setup from the main window leaves the oscilloscope's scope to the
// noise test while the configuration window is open. What the session does
// with the links, the notes, the read-backs and the scope poll is checked
// in tests/device against the session itself.
#include "tests/app/DeviceFixture.h"
#include "tests/support/HubDeviceState.h"

using namespace apptest;

namespace {

class Links : public DeviceFrame {};

} // namespace

TEST_F(Links, DppSetupRunsNoScopePollOfItsOwnWhileItsWindowIsOpen)
{
    StartDevice({});
    ASSERT_TRUE(Start());
    ConnectUdp();
    RecordingWindow scope;
    testsupport::HubDevice().pScopeWnd = scope.GetSafeHwnd();
    testsupport::HubDevice().deviceData.bClock80MHz = 1;
    int opened = 0;
    bool armed = false;
    Frame().m_runDppConfigWindow = [&] {
        ++opened;
        armed = armed || testsupport::ScopePollArmed(Session());
    };

    // With the noise test off and on: a noise collection asks its own
    // traces, one at a time, while the window is open.
    Frame().OnDppSetup();
    EXPECT_EQ(testsupport::HubDevice().deviceData.bClock80MHzForSetup, 1);
    testsupport::HubDevice().bNoiseTestActive = 1;
    Frame().OnDppSetup();
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(armed);
    testsupport::HubDevice().pScopeWnd = nullptr;
    testsupport::HubDevice().bNoiseTestActive = 0;
}
