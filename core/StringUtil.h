#pragma once
// Small text helpers shared by the services.
#include <cstdlib>
#include <string>
#include <string_view>

// The text without white space (blank, tab, CR, LF, VT, FF) at either end.
std::string TrimWhite(const std::string& text);
// The same as a part of text, nothing copied.
std::string_view TrimWhiteView(std::string_view text);

// The number a text begins with, read as strtod reads it (0 when there is none).
inline double LeadingValue(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// The text between double quotes, as the messages show a name or a key.
inline std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}
