// The main window's commands whose work belongs to other parts of the
// program: the DPP menu.
//
// Not built yet: each handler is routed by the switchboard and does nothing,
// and its command is shown disabled until it is built (the switchboard's
// command table). Handlers called directly at start-up note themselves in
// the trace.
#include "app/MainFrame.h"

// The DPP configuration window's MCA entry.
void CMainFrame::OnAcquisitionSetup() {}

// The DPP menu.
void CMainFrame::OnDisplaySettings() {}
void CMainFrame::OnMultiplyDelta() {}
void CMainFrame::OnDivideDelta() {}
void CMainFrame::OnIncrementGain() {}
void CMainFrame::OnDecrementGain() {}
