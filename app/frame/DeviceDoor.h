#pragma once
// The acquisition session as the main window and the start-up reach it:
// through its interfaces, never as the session itself. The data hub holds
// the session; only the wiring (the main window's creation, which installs
// its listener, and these doors) names it. The panes and windows the main
// window makes are handed the narrow door of what they use there, and never
// call these.
#include "device/IDeviceSession.h"

// The device: its state, commands, requests and what the operator changes.
IDeviceSession& Device();
// Choosing a link and connecting.
IDeviceConnection& DeviceConnection();
