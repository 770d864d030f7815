#pragma once
// What the shared windows read of the running program, handed over by its
// owner (the main window, at its start): the profile that printouts take
// their fonts and device configuration from, and the dialog base units
// measured at start-up. Each is asked for when it is used; a part not
// handed over reads as none.
//
// UI thread only.
#include <QSize>

#include <functional>

class CSProfile;

namespace ui {

struct CUiParts {
    std::function<const CSProfile*()> profile;
    // Zero while not measured.
    std::function<QSize()> dialogBaseUnits;
};

void InstallParts(CUiParts parts);
const CUiParts& Parts();

// The parts' answers; null and an empty size without them.
const CSProfile* Profile();
QSize MeasuredBaseUnits();

} // namespace ui
