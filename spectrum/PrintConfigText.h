#pragma once
// The configuration block printed under the active spectrum, handed to
// take: its stored configuration for a file read with device sections; for
// the live spectrum of a current processor (device type 5..10) the
// configuration read back for this printout (SpectrumHooks'
// readDeviceConfigurationForPrint), from the program's message loop once it
// came; else empty. What needs no device is handed on before this returns.
#include <functional>
#include <string>

void GetPrintConfigText(std::function<void(const std::string& text)> take);
