#pragma once
// Turning the parameter table into the command texts sent to the device:
// the table as one text, the commands the model lacks removed, and the text
// shortened and split at command boundaries into parts the device takes in
// one request (512 bytes each). The parts go to the main window's send queue
// (CConfigSendQueue) in order.
#include "dppconfig/CfgStrUtil.h"
#include "dppconfig/DppParamTable.h"
#include "dppconfig/ScaSettings.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <string>
#include <vector>

// One text for one configuration request: a whole configuration goes
// through the model filter of the request builder (full), a part of one is
// sent as it is (partial).
struct ConfigPart {
    std::string text;
    bool bFull = true;

    bool operator==(const ConfigPart&) const = default;
};

// What the sender knows of the device it sends to.
struct SendContext {
    int nModel = 0;                // the profile's device_type
    bool bBoard = false;           // the KB7 power-supply board
    bool bExtendedGainOption = false;
    BYTE byBoardConfig = 0;
    bool bScaEnabled = false;
};

namespace ConfigSend {

inline constexpr std::size_t kMaxPartLength = CCfgStrUtil::kMaxRequestText;

// Entries 0..59 composed for sending, as "KEY=value;" in index order; an
// entry whose value is empty or ";" contributes nothing.
std::string BuildConfigString(DppParamTable table);

// "US;" -> ";", "OFF;" -> "OF;", "RISING;" -> "RI;", "FALLING;" -> "FA;".
std::string ShortenConfigText(const std::string& text);

// The text in parts of at most 512 bytes, each ending at a command's ';'
// (a text that fits is one part, as it is). A command longer than that
// cannot be sent in any part: it is left out and listed in dropped.
std::vector<std::string> SplitConfigText(const std::string& text, std::vector<std::string>& dropped);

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

} // namespace ConfigSend
