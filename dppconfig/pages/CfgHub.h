#pragma once
// The configuration window's view of what it works on: the parameter table,
// what the window knows of the device (the model
// chosen in the profile and the flags of the last decoded status), and what
// the sender needs. The pages read these at the moment they use them, never
// a copy kept from earlier. Whoever owns them installs them once (the main
// window, or a test) before a page or a gain step asks.
#include "dppconfig/ConfigSend.h"
#include "dppconfig/ConfigWindowParts.h"
#include "dppconfig/DeviceFacts.h"
#include "dppconfig/DppParamTable.h"

#include <string>

namespace cfghub {

void Install(const CConfigWindowParts& parts);
// What was installed (stops the program when nothing was).
const CConfigWindowParts& Parts();

DppParamTable Table();
CDppParamInfo& Entry(const std::string& key);

// The profile's device_type; 0 without a profile.
int DeviceType();
bool Connected();

// The facts of now: profile, status, connection, the clock of the
// configuration edited and the two polarities.
CDeviceFacts Facts();
// Keeps what loading a page may change of the facts: the clock of the
// configuration edited and the high voltage's polarity.
void KeepFacts(const CDeviceFacts& facts);

SendContext SendContextNow();

// The help file's page of a context, when the help file is there.
void OpenHelp(unsigned contextId);

} // namespace cfghub
