#pragma once
// The device state of the data hub's session, for tests that set a scene up
// on the whole program (see SessionState.h).
#include "hub/GlobalData.h"
#include "tests/support/SessionState.h"

namespace testsupport {

inline CDeviceState& HubDevice()
{
    return DeviceState(g_Data.acqSession);
}

} // namespace testsupport
