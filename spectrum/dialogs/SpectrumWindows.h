#pragma once
// The spectrum windows that the data hub keeps for the whole run (the
// calibrate dialog, the ROI dialog, the spectra list window, the library
// window), and what the main window and the plot ask of them: the main
// window creates them once its window exists and lets them go before the
// hub goes; the plot hands them the channel under its cursor after every
// cursor move; the spectra list window's row commands read its highlighted
// row; the main window's ROI report commands and Show Library run here.
#include <string>

class CCmdTarget;
class QWidget;

namespace spectrumwindows {

// Creates the three windows once: the two dialogs as tool windows of
// mainFrame, the spectra list window without a parent, enabling its row
// menu's commands through commands (the main window). The spectra list
// rebuilds its window when spectra come and go.
void Create(QWidget* mainFrame, CCmdTarget* commands);
// Puts the windows away (their places are stored) and lets them go; the
// main window calls it while it is being destroyed.
void Destroy();

// The plot's cursor is on channel of the active spectrum: the calibrate
// dialog shows it, the ROI dialog fills its armed edit and the library
// window lists the lines near the cursor's energy, while they are up.
void CursorChannel(int channel);

// The row of the spectra list window's menu (-1 none), and its end.
int SpectraListHighlight();
void ClearSpectraListHighlight();

// ROI Details: the active spectrum's regions, recalculated, in the ROI
// report "Regions of Interest Details" over the main window until it is
// closed. False (nothing shown) when the spectrum has no regions.
bool ShowRoiDetails();
// Print ROI and Copy ROI: the regions of the spectrum in the spectra list
// window's highlighted row, or of the active spectrum, recalculated and
// printed or copied as the ROI report's table. The text for the status
// pane ("No ROIs in spectrum." when there are none; empty when the operator
// cancelled the print dialog: there is nothing to say).
std::string PrintRoi();
std::string CopyRoi();

// Show Library: the library window, created when it is not up. Offered only
// while a library is loaded.
bool CanShowLibrary();
void ShowLibrary();

} // namespace spectrumwindows
