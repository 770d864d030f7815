#pragma once
// Small text helpers shared by the services.
#include <string>
#include <string_view>

// The text without white space (blank, tab, CR, LF, VT, FF) at either end.
std::string TrimWhite(const std::string& text);
// The same as a part of text, nothing copied.
std::string_view TrimWhiteView(std::string_view text);
