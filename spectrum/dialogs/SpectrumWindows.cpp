/*
 * Keeps the hub's long-lived spectrum windows and passes the main window's and the plot's requests
 * on to them. The windows live in shared_ptr slots returned by specdlg::KeptWindows, wrapped by
 * Held so that whichever of the slot or the Qt parent deletes first does it. g_windows and
 * g_libraryWnd are QPointers, which read null once their window is gone. Destroy clears the
 * rebuild hook that Create installs before it releases the windows. The ROI report commands build
 * a hidden report over the chosen spectrum.
 */
#include "spectrum/dialogs/SpectrumWindows.h"

#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"
#include "spectrum/Lib.h"
#include "spectrum/SpectraList.h"
#include "spectrum/dialogs/CalibrateDlg.h"
#include "spectrum/dialogs/DialogSupport.h"
#include "spectrum/dialogs/LibListDlg.h"
#include "spectrum/dialogs/PeakReportDlg.h"
#include "spectrum/dialogs/RoiDlg.h"
#include "spectrum/dialogs/RoiDlgLogic.h"
#include "spectrum/dialogs/SpectraListDisplay.h"

#include <QPointer>

namespace spectrumwindows {

namespace {

// The hub's hold on a window that its parent may delete first: the window
// goes with whichever lets go of it first, once.
template <typename T>
std::shared_ptr<T> Held(T* window)
{
    // The deleter ignores the raw pointer and deletes through the QPointer, which is null if the
    // parent already deleted the window, so the window is not deleted twice.
    return std::shared_ptr<T>(window, [alive = QPointer<T>(window)](T*) { delete alive.data(); });
}

// The windows made here that still exist.
QPointer<QWidget> g_windows[3];
// The main window, and the library window (made on its first showing).
QPointer<QWidget> g_mainFrame;
QPointer<CLibListDlg> g_libraryWnd;

// The spectrum the ROI report commands act on: the spectra list window's
// highlighted row, else the active spectrum.
CSpectrum* ReportSpectrum()
{
    CSpectraList& list = specdlg::SpectraList();
    const int row = SpectraListHighlight();
    // A highlight outside the current list falls back to the active spectrum.
    if (row >= 0 && row < list.m_nCount)
        return list.m_apSpectra[row];
    return list.m_pActive;
}

// Print ROI / Copy ROI: the report made hidden over a copy of the spectrum.
std::string ReportCommand(bool print)
{
    CSpectrum* s = ReportSpectrum();
    if (!s || s->m_roi.m_nCount == 0)
        return "No ROIs in spectrum.";
    const CPeakReportRequest request = CRoiDlgLogic::DetailsRequest(*s);
    CPeakReportDlg report(g_mainFrame);
    report.Logic().m_bInteractive = 0;
    report.Take(request);
    // The report is created modeless so there is a window to print or copy from; it is destroyed
    // right after.
    report.CreateModeless();
    const int done = print ? report.Print() : report.CopyToClipboard();
    report.DestroyWindow();
    if (print) {
        // The operator changed their mind: nothing failed, nothing to say.
        if (done == reportlist::kPrintCancelled)
            return std::string();
        return done > 0 ? "Printing of ROIs was successful." : "Printing of ROIs failed.";
    }
    return done > 0 ? "Copying of ROIs to clipboard was successful." : "Copying of ROIs to clipboard failed.";
}

} // namespace

void Create(QWidget* mainFrame, CCmdTarget* commands)
{
    const specdlg::CKeptWindows kept = specdlg::KeptWindows();
    g_mainFrame = mainFrame;
    // Without a calibrate slot nothing is created. Whenever that slot exists, the roi and
    // spectraList slots are dereferenced without a check.
    if (!kept.calibrate)
        return;
    // Windows that already exist are kept, so a second Create only updates the main frame and the
    // command target.
    if (!*kept.calibrate)
        g_windows[0] = (*kept.calibrate = Held(new CCalibrateDlg(mainFrame))).get();
    if (!*kept.roi)
        g_windows[1] = (*kept.roi = Held(new CRoiDlg(mainFrame))).get();
    if (!*kept.spectraList)
        g_windows[2] = (*kept.spectraList = Held(new CSpectraListDisplay(specdlg::SpectraList()))).get();
    (*kept.spectraList)->m_pCommandTarget = commands;
    // The hook reads the slots again on each call, so it does nothing while the slot is empty or
    // the window is not yet created.
    SpectrumHooks().rebuildSpectraList = [] {
        const specdlg::CKeptWindows now = specdlg::KeptWindows();
        if (now.spectraList && *now.spectraList && (*now.spectraList)->IsCreated())
            (*now.spectraList)->Rebuild();
    };
}

void Destroy()
{
    // The hook is cleared first so no rebuild reaches a window that is being released.
    SpectrumHooks().rebuildSpectraList = nullptr;
    const specdlg::CKeptWindows kept = specdlg::KeptWindows();
    if (!kept.calibrate)
        return;
    // Closing the windows first lets them store their places; the resets below then drop the hub's
    // hold on them.
    for (QPointer<QWidget>& window : g_windows)
        if (window)
            window->close();
    if (g_libraryWnd) {
        g_libraryWnd->close();
        // The library window is not held in a slot, so it is deleted here directly.
        delete g_libraryWnd.data();
    }
    kept.calibrate->reset();
    kept.roi->reset();
    kept.spectraList->reset();
}

void CursorChannel(int channel)
{
    const specdlg::CKeptWindows kept = specdlg::KeptWindows();
    if (!kept.calibrate)
        return;
    if (*kept.calibrate && (*kept.calibrate)->IsUp())
        (*kept.calibrate)->SetChannel(channel);
    if (*kept.roi && (*kept.roi)->IsUp())
        (*kept.roi)->SetPositionFromPlot(channel);
    if (g_libraryWnd && g_libraryWnd->IsUp())
        g_libraryWnd->UpdateList();
}

int SpectraListHighlight()
{
    const specdlg::CKeptWindows kept = specdlg::KeptWindows();
    return kept.spectraList && *kept.spectraList ? (*kept.spectraList)->Logic().m_nHighlight : -1;
}

void ClearSpectraListHighlight()
{
    const specdlg::CKeptWindows kept = specdlg::KeptWindows();
    if (kept.spectraList && *kept.spectraList)
        (*kept.spectraList)->ClearHighlight();
}

bool ShowRoiDetails()
{
    CSpectrum* s = specdlg::ActiveSpectrum();
    if (!s || s->m_roi.m_nCount == 0)
        return false;
    RunPeakReport(CRoiDlgLogic::DetailsRequest(*s), g_mainFrame);
    return true;
}

std::string PrintRoi()
{
    return ReportCommand(true);
}

std::string CopyRoi()
{
    return ReportCommand(false);
}

bool CanShowLibrary()
{
    return specdlg::Library().m_nLines > 0;
}

void ShowLibrary()
{
    if (!CanShowLibrary())
        return;
    // The library window is made on the first request and reused while it exists.
    if (!g_libraryWnd)
        g_libraryWnd = new CLibListDlg(*specdlg::Parts().lib(), g_mainFrame);
    g_libraryWnd->CreateIfNeeded();
}

} // namespace spectrumwindows
