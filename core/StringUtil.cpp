#include "core/StringUtil.h"

namespace {
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
} // namespace

std::string TrimWhite(const std::string& text)
{
    return std::string(TrimWhiteView(text));
}

std::string_view TrimWhiteView(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && IsWhite(text[b]))
        ++b;
    while (e > b && IsWhite(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}
