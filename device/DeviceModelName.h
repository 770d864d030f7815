#pragma once
// The display name of a device model code (the profile's device_type): the
// older models below 5, the pulse-processor family 5..10, "TQ4" for any
// other code (a negative code, compared unsigned, included).
#include <string>

std::string DeviceModelName(unsigned int code);
