#pragma once
// A configuration text for one request to the device, and the split of a
// longer text into such parts. Command texts are "KEY=value;" items in a
// row; a request carries at most 512 bytes of them, so a longer text goes
// out in parts that each end at a command's ';'.
#include "device/DppConstants.h"

#include <cstddef>
#include <functional>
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

// How the device answered one part, told to whoever sent it: the device's
// refusal ("DPP error: Bad Parameter" and the like), or empty when it took
// the part. A part that was never answered (its time-out ran out, or the
// link went) is not told.
using ConfigPartAnswer = std::function<void(const std::string& refusal)>;

namespace ConfigParts {

inline constexpr std::size_t kMaxPartLength = DPP_MAX_REQUEST_DATA;

// Length of the longest leading part that ends with ';' and has at most 512
// characters; 0 when there is none.
std::size_t FindSplitPosition(const std::string& text);

// The text in parts of at most 512 bytes, each ending at a command's ';'
// (a text that fits is one part, as it is). A command longer than that
// cannot be sent in any part: it is left out and listed in dropped.
std::vector<std::string> SplitConfigText(const std::string& text, std::vector<std::string>& dropped);

} // namespace ConfigParts
