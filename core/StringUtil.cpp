#include "core/StringUtil.h"

#include <cstdint>

namespace {

// Blank, tab, LF, VT, FF and CR as bits of one word: every value read from a
// file is trimmed, and this costs two tests a character where testing each
// of the six costs six.
constexpr std::uint64_t kWhite = (1ull << ' ') | (1ull << '\t') | (1ull << '\n') | (1ull << '\v') | (1ull << '\f') |
                                 (1ull << '\r');

bool IsWhite(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && ((kWhite >> u) & 1u) != 0;
}

} // namespace

std::string TrimWhite(const std::string& text)
{
    return std::string(TrimWhiteView(text));
}

std::string_view TrimWhiteView(std::string_view text)
{
    // Through pointers: an index into the view would be checked against its
    // size on every step.
    const char* b = text.data();
    const char* e = b + text.size();
    while (b != e && IsWhite(*b))
        ++b;
    while (e != b && IsWhite(e[-1]))
        --e;
    return std::string_view(b, static_cast<std::size_t>(e - b));
}
