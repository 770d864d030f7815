#pragma once
// The requests a simulated device logged, read back from its log file.
#include "tests/support/TempDir.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The request kinds in a log file of the simulator, in order.
inline std::vector<std::string> LoggedKinds(const std::string& path)
{
    std::vector<std::string> kinds;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find(" REQ_");
        if (at == std::string::npos)
            continue;
        const std::size_t end = line.find(' ', at + 1);
        kinds.push_back(line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
    }
    return kinds;
}

inline int Count(const std::vector<std::string>& kinds, const std::string& kind)
{
    return static_cast<int>(std::count(kinds.begin(), kinds.end(), kind));
}

} // namespace testsupport
