#pragma once
// Small text helpers of the simulator's parsers (command texts, fault specs,
// options).
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace sim {

inline std::string Upper(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

inline std::string Trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// The whole text as one finite number (strtod's forms); false, out
// untouched, for anything else.
inline bool ParseDouble(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != 0 || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

} // namespace sim
