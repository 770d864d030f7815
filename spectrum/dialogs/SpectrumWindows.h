#pragma once
// The spectrum windows that the data hub keeps for the whole run (the
// calibrate dialog, the ROI dialog, the spectra list window), and what the
// main window and the plot ask of them: the main window creates them once
// its window exists and lets them go before the hub goes; the plot hands
// them the channel under its cursor after every cursor move; the spectra
// list window's row commands read its highlighted row.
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
// dialog shows it and the ROI dialog fills its armed edit, while they are
// up.
void CursorChannel(int channel);

// The row of the spectra list window's menu (-1 none), and its end.
int SpectraListHighlight();
void ClearSpectraListHighlight();

} // namespace spectrumwindows
