#pragma once
// The spectrum windows' parts taken from the data hub: its profile, active
// spectrum and line library, its record of the floating ROI table (which
// the main window's ROI print and copy commands reach) and of the windows
// it keeps for the whole run.
#include "spectrum/dialogs/DialogSupport.h"

class CGlobalData;

namespace specdlg {

CDialogParts PartsOf(CGlobalData& hub);

} // namespace specdlg
