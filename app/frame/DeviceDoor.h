#pragma once
// The acquisition session as the program's windows reach it: through its
// interfaces, never as the session itself. The data hub holds the session;
// only the wiring (the main window's creation, which installs its listener,
// and these doors) names it.
#include "device/IDeviceSession.h"

// The device: its state, commands, requests and what the operator changes.
IDeviceSession& Device();
// Choosing a link and connecting.
IDeviceConnection& DeviceConnection();
