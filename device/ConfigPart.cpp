/*
 * Splits a configuration text into parts of at most kMaxPartLength bytes, each ending at a ';'.
 * FindSplitPosition finds the longest such leading part, and SplitConfigText cuts parts off the
 * front until the rest fits, setting aside any single command too long for a part.
 */
#include "device/ConfigPart.h"

namespace ConfigParts {

std::size_t FindSplitPosition(const std::string& text)
{
    std::size_t result = 0;
    for (;;) {
        const std::size_t semi = text.find(';', result);
        // Each ';' is tried in turn, keeping the end of the last one whose part still fits: items
        // ending at offsets 300 and 520 give 300.
        if (semi == std::string::npos || semi + 1 > kMaxPartLength)
            break;
        result = semi + 1;
    }
    return result;
}

std::vector<std::string> SplitConfigText(const std::string& text, std::vector<std::string>& dropped)
{
    std::vector<std::string> parts;
    std::string rest = text;
    while (rest.size() > kMaxPartLength) {
        const std::size_t cut = FindSplitPosition(rest);
        // No ';' falls within the limit, so the first command is longer than a part. It is dropped
        // whole, or to the text's end if it has no ';', and the loop goes on.
        if (cut == 0) {
            const std::size_t semi = rest.find(';');
            const std::size_t end = semi == std::string::npos ? rest.size() : semi + 1;
            dropped.push_back(rest.substr(0, end));
            rest.erase(0, end);
            continue;
        }
        parts.push_back(rest.substr(0, cut));
        rest.erase(0, cut);
    }
    if (!rest.empty())
        parts.push_back(rest);
    return parts;
}

} // namespace ConfigParts
