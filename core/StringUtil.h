#pragma once
// Small text helpers shared by the services.
#include <string>

// The text without white space (blank, tab, CR, LF, VT, FF) at either end.
std::string TrimWhite(const std::string& text);
