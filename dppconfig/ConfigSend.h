#pragma once
// Turning the parameter table into the command texts sent to the device:
// the table as one text, the commands the model lacks removed, and the text
// shortened and split at command boundaries into parts the device takes in
// one request (512 bytes each). The parts go to the device session, which
// sends them in order, each after the one before was answered.
#include "device/ConfigPart.h"
#include "dppconfig/DppParamTable.h"
#include "dppconfig/ScaSettings.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <string>
#include <vector>

// What the sender knows of the device it sends to.
struct SendContext {
    int nModel = 0;                // the profile's device_type
    bool bBoard = false;           // the KB7 power-supply board
    bool bExtendedGainOption = false;
    BYTE byBoardConfig = 0;
    bool bScaEnabled = false;
};

namespace ConfigSend {

using ConfigParts::kMaxPartLength;
using ConfigParts::SplitConfigText;

// Entries 0..59 composed for sending, as "KEY=value;" in index order; an
// entry whose value is empty or ";" contributes nothing.
std::string BuildConfigString(DppParamTable table);

// "US;" -> ";", "OFF;" -> "OF;", "RISING;" -> "RI;", "FALLING;" -> "FA;".
std::string ShortenConfigText(const std::string& text);

// The parts of a send from the configuration window: the table, filtered for
// the model (the TQ4 with the extended gain board keeps its pole-zero
// command), shortened when longer than one part and split as needed, all
// full; then, with SCAs in use, the SCA commands as a partial part.
std::vector<ConfigPart> PlanConfigurationSend(DppParamTable table, const CScaSettings& sca,
                                              const SendContext& context, std::vector<std::string>& dropped);

// The parts of a typed command text (already normalised), all full.
std::vector<ConfigPart> PlanTypedCommand(const std::string& text, std::vector<std::string>& dropped);

// The operator's message for commands that were too long to send; "" when
// none was.
std::string DroppedMessage(const std::vector<std::string>& dropped);

// The entries (their indexes) that hold a value while their list stands at
// the item for a number typed beside it and none is typed: sent so, they
// would be empty and left out, and the device would keep a setting the
// window no longer shows. Entries that hold no value (the device has none)
// are not among them.
std::vector<int> SettingsWithoutNumber(DppParamTable table);
// The operator's message for them: nothing was sent, and what to do; ""
// when there are none.
std::string WithoutNumberMessage(DppParamTable table, const std::vector<int>& entries);

} // namespace ConfigSend
