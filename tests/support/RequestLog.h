#pragma once
// The requests a simulated device logged, read back from its log file.
#include "tests/support/TempDir.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The request a line of the simulator's log names, with its data
// ("REQ_CONFIG_TEXT \"MCAC=512;\""), or empty for a line of another kind.
inline std::string LoggedRequest(const std::string& line)
{
    const std::size_t at = line.find(" REQ_");
    return at == std::string::npos ? std::string() : line.substr(at + 1);
}

// The request kinds in a log file of the simulator, in order.
inline std::vector<std::string> LoggedKinds(const std::string& path)
{
    std::vector<std::string> kinds;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        const std::string request = LoggedRequest(line);
        if (!request.empty())
            kinds.push_back(request.substr(0, request.find(' ')));
    }
    return kinds;
}

inline int Count(const std::vector<std::string>& kinds, const std::string& kind)
{
    return static_cast<int>(std::count(kinds.begin(), kinds.end(), kind));
}

} // namespace testsupport
