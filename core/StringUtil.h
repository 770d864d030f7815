#pragma once
// Small text helpers shared by the services.
#include <string>
#include <string_view>

// The text without white space (blank, tab, CR, LF, VT, FF) at either end.
std::string TrimWhite(const std::string& text);
// The same as a part of text, nothing copied.
std::string_view TrimWhiteView(std::string_view text);
// Whether a and b are equal with ASCII letters compared without case, as
// INI key and section names compare.
bool EqualNoCaseAscii(std::string_view a, std::string_view b);
