// The main window's commands whose work belongs to other parts of the
// program: files, library and spectra; view, ROIs, panes, capture and help.
//
// Not built yet: each handler is routed by the switchboard and does nothing,
// and its command is shown disabled until it is built (the switchboard's
// command table). Handlers called directly at start-up note themselves in
// the trace.
#include "app/MainFrame.h"

// Files, library and spectra: the ones that need a window of their own
// (the spectrum properties dialog, the spectra-list window, the calibration
// and peak-search dialogs, the library window). The others are in
// MainFrameFiles.cpp.
void CMainFrame::OnFileModify() {}
void CMainFrame::OnViewSpectraList() {}
void CMainFrame::OnAnalyzeCalibrate() {}
void CMainFrame::OnPeakSearch() {}
void CMainFrame::OnExpression() {}
void CMainFrame::OnShowLibrary() {}
void CMainFrame::OnSlistModify() {}

// View, ROIs, panes, capture and help.
void CMainFrame::OnDefineRoi() {}
void CMainFrame::OnRoiDetails() {}
void CMainFrame::OnRoiPrint() {}
void CMainFrame::OnRoiCopy() {}
void CMainFrame::OnPrintRoi() {}
void CMainFrame::OnCopyRoi() {}
void CMainFrame::OnPlotPane() {}
void CMainFrame::OnAllPanes() {}
void CMainFrame::OnAllWindows() {}
void CMainFrame::OnPreferences() {}
void CMainFrame::OnCapture() {}
void CMainFrame::OnCapturePreview() {}
void CMainFrame::OnContextHelp() {}
// The About box.
void CMainFrame::OnAppAbout() {}
