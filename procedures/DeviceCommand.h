#pragma once
// One configuration command for the device, as the sample changer sends it:
// the pending configuration is emptied, the text trimmed and upper-cased and,
// unless empty, posted to the session to be sent as a whole configuration (a
// configuration is then loaded). The sender's next step is a pause of
// kCommandSettleMs in any case: the device settles.
#include "procedures/ProcedureHost.h"

#include <string>

constexpr int kCommandSettleMs = 500;

void SendDeviceCommandText(const CProcedureHost& host, const std::string& text);
