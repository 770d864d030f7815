#pragma once
// The data hub handed to the libraries below the program, which never see
// it: what the shared windows, the spectrum windows, the hardware-under-test
// wizard and the analysis-program interface read, each filled from the hub's
// members. A window may outlive the hub (closed after it at the end): each
// part that is asked later asks whether the hub still stands.
#include "external/AddNoteRun.h"
#include "external/FPCmdInterface.h"
#include "external/dialogs/AddNoteWizardRun.h"
#include "spectrum/dialogs/DialogSupport.h"
#include "ui/controls/SButton.h"
#include "ui/layout/UiParts.h"

class CGlobalData;

// The spectrum windows' parts: the hub's profile, active spectrum and line
// library, its record of the floating ROI table (which the main window's
// ROI print and copy commands reach) and of the windows it keeps for the
// whole run.
specdlg::CDialogParts SpectrumDialogPartsOf(CGlobalData& hub);
// The shared windows' parts: the hub's profile and dialog base units.
ui::CUiParts UiPartsOf(CGlobalData& hub);
// The wizard's parts: the hub's spectra, the readings below, and the
// device session for the device notes.
CAddNoteWizardRun::Parts AddNotePartsOf(CGlobalData& hub);
// The profile's and the connected device's part of the wizard's prefill.
void ReadDeviceForNotes(const CGlobalData& hub, CAddNoteRun::Inputs& in);
// The hub's stopwatch and time queue, for the repeating buttons.
CRepeatClock RepeatClockOf(CGlobalData& hub);
// The analysis-program interface's model (the hub's profile must exist).
CFpModel FpModelOf(CGlobalData& hub);

// Hands the parts above to their libraries (the main window, at its start),
// and takes them back.
void InstallHubSeams(CGlobalData& hub);
void UninstallHubSeams();
