#pragma once
// The configuration block printed under the active spectrum: its stored
// configuration for a file read with device sections; for the live spectrum
// of a current processor (device type 5..10) the configuration read back for
// this printout (SpectrumHooks' readDeviceConfigurationForPrint, which waits
// while pumping messages); else empty.
#include <string>

std::string GetPrintConfigText();
