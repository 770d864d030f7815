#pragma once
// What a printout's header says of a spectrum (the page itself is drawn by
// ui/print/PrintPage.h, which knows no spectrum).
#include "core/PrintText.h"

#include <functional>
#include <string>

class CSpectrum;

// The file a printout's header names for s: its own file, but for the live
// spectrum only while that file holds the counts printed; else
// kUnsavedFileName.
std::string PrintedFileName(const CSpectrum& s);
inline constexpr const char* kUnsavedFileName = "(not saved)";

// The header of a printout of s, gathered when called: the page calls it
// once the print dialog has been answered, so that a cancelled printout
// asks the device nothing. Null s: a printout of no spectrum (empty).
std::function<CPrintHeader()> PrintHeaderFor(const CSpectrum* s);
