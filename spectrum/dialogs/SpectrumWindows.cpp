#include "spectrum/dialogs/SpectrumWindows.h"

#include "hub/GlobalData.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"
#include "spectrum/dialogs/CalibrateDlg.h"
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
    CSpectraList& list = g_Data.spectraList;
    const int row = SpectraListHighlight();
    if (row >= 0 && row < list.m_nCount)
        return list.m_apSpectra[row];
    return list.m_pActive;
}

// Print ROI / Copy ROI: the report made hidden over a copy of the spectrum.
std::string ReportCommand(bool print)
{
    CSpectrum* s = CGlobalData::Exists() ? ReportSpectrum() : nullptr;
    if (!s || s->m_roi.m_nCount == 0)
        return "No ROIs in spectrum.";
    const CPeakReportRequest request = CRoiDlgLogic::DetailsRequest(*s);
    CPeakReportDlg report(g_mainFrame);
    report.Logic().m_bInteractive = 0;
    report.Take(request);
    report.CreateModeless();
    const int done = print ? report.Print() : report.CopyToClipboard();
    report.DestroyWindow();
    if (print)
        return done ? "Printing of ROIs was successful." : "Printing of ROIs failed.";
    return done ? "Copying of ROIs to clipboard was successful." : "Copying of ROIs to clipboard failed.";
}

} // namespace

void Create(QWidget* mainFrame, CCmdTarget* commands)
{
    CGlobalData& hub = g_Data;
    g_mainFrame = mainFrame;
    if (!hub.calibrateDlg)
        g_windows[0] = (hub.calibrateDlg = Held(new CCalibrateDlg(mainFrame))).get();
    if (!hub.roiDlg)
        g_windows[1] = (hub.roiDlg = Held(new CRoiDlg(mainFrame))).get();
    if (!hub.spectraListWnd)
        g_windows[2] = (hub.spectraListWnd = Held(new CSpectraListDisplay(hub.spectraList))).get();
    hub.spectraListWnd->m_pCommandTarget = commands;
    SpectrumHooks().rebuildSpectraList = [] {
        if (CGlobalData::Exists() && g_Data.spectraListWnd && g_Data.spectraListWnd->IsCreated())
            g_Data.spectraListWnd->Rebuild();
    };
}

void Destroy()
{
    SpectrumHooks().rebuildSpectraList = nullptr;
    if (!CGlobalData::Exists())
        return;
    for (QPointer<QWidget>& window : g_windows)
        if (window)
            window->close();
    if (g_libraryWnd) {
        g_libraryWnd->close();
        delete g_libraryWnd.data();
    }
    CGlobalData& hub = g_Data;
    hub.calibrateDlg.reset();
    hub.roiDlg.reset();
    hub.spectraListWnd.reset();
}

void CursorChannel(int channel)
{
    if (!CGlobalData::Exists())
        return;
    if (g_Data.calibrateDlg && g_Data.calibrateDlg->IsUp())
        g_Data.calibrateDlg->SetChannel(channel);
    if (g_Data.roiDlg && g_Data.roiDlg->IsUp())
        g_Data.roiDlg->SetPositionFromPlot(channel);
    if (g_libraryWnd && g_libraryWnd->IsUp())
        g_libraryWnd->UpdateList();
}

int SpectraListHighlight()
{
    return CGlobalData::Exists() && g_Data.spectraListWnd ? g_Data.spectraListWnd->Logic().m_nHighlight : -1;
}

void ClearSpectraListHighlight()
{
    if (CGlobalData::Exists() && g_Data.spectraListWnd)
        g_Data.spectraListWnd->ClearHighlight();
}

bool ShowRoiDetails()
{
    CSpectrum* s = CGlobalData::Exists() ? g_Data.spectraList.m_pActive : nullptr;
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
    return CGlobalData::Exists() && g_Data.lib.m_nLines > 0;
}

void ShowLibrary()
{
    if (!CanShowLibrary())
        return;
    if (!g_libraryWnd)
        g_libraryWnd = new CLibListDlg(g_Data.lib, g_mainFrame);
    g_libraryWnd->CreateIfNeeded();
}

} // namespace spectrumwindows
