// The main window's commands that open windows of their own: the spectrum
// tool windows (spectra list, calibrate, ROI, peak search, spectrum
// properties, library, ROI reports), the preferences sheet and the about
// box; and the pane, capture and help commands that need the frame itself
// (All Panes, All Windows, Capture Plot, Capture Preview, Context Help).
#include "app/frame/MainFrame.h"
#include "app/frame/DeviceDoor.h"

#include "app/about/AboutInfo.h"
#include "app/frame/ContextHelp.h"
#include "app/info/Info.h"
#include "app/nav/NavWin.h"
#include "app/plot/Plot.h"
#include "app/prefs/PrefsCommands.h"
#include "app/frame/FrameApp.h"
#include "app/frame/WindowCommands.h"
#include "ui/help/HelpTopic.h"
#include "core/SProfile.h"
#include "hub/GlobalData.h"
#include "platform/Prompter.h"
#include "spectrum/AutoCalibration.h"
#include "spectrum/Spectrum.h"
#include "spectrum/dialogs/CalibrateDlg.h"
#include "spectrum/dialogs/PeakDlg.h"
#include "spectrum/dialogs/RoiDlg.h"
#include "spectrum/dialogs/RoiListDisplay.h"
#include "spectrum/dialogs/SpectraListDisplay.h"
#include "spectrum/dialogs/SpectrumDlg.h"
#include "spectrum/dialogs/SpectrumWindows.h"
#include "ui/print/ScreenCaptureDlg.h"
#include "ui/print/WindowCapture.h"

#include <QFileInfo>
#include <QSplitter>

namespace {

bool HasRois(const CSpectrum* s)
{
    if (!s)
        return false;
    CSingleLock<CCriticalLock> lock(s->m_lock);
    return s->m_roi.m_nCount > 0;
}

// Whether a pane contains a point of the screen.
bool Contains(const QWidget* pane, const QPoint& screen)
{
    return pane && pane->isVisible() && QRect(pane->mapToGlobal(QPoint(0, 0)), pane->size()).contains(screen);
}

} // namespace

// ---------------------------------------------------------------------------
// The spectrum tool windows

void CMainFrame::CreateToolWindows()
{
    spectrumwindows::Create(this, this);
    // The spectra list is made without an owner; owned by the main window
    // it stays above it as the other tool windows do, rather than falling
    // behind it whenever the plot is clicked.
    if (CSpectraListDisplay* list = g_Data.spectraListWnd.get(); list && list->parentWidget() != this)
        list->setParent(this, list->windowFlags());
    m_spectraListHighlight = spectrumwindows::SpectraListHighlight;
    m_clearSpectraListHighlight = spectrumwindows::ClearSpectraListHighlight;
}

void CMainFrame::DestroyToolWindows()
{
    if (m_pContextHelp)
        m_pContextHelp->End();
    m_spectraListHighlight = nullptr;
    m_clearSpectraListHighlight = nullptr;
    spectrumwindows::Destroy();
}

void CMainFrame::ShowSpectraList()
{
    if (g_Data.spectraListWnd)
        g_Data.spectraListWnd->CreateIfNeeded();
}

void CMainFrame::OnViewSpectraList()
{
    if (g_Data.spectraListWnd)
        g_Data.spectraListWnd->Open();
}

void CMainFrame::OnAnalyzeCalibrate()
{
    if (g_Data.calibrateDlg)
        g_Data.calibrateDlg->ShowModeless();
}

void CMainFrame::OnAutoCalibrate()
{
    CSpectrum* s = g_Data.ActiveSpectrum();
    if (!s || !CAutoCalibration::AutoCalibrate(*s))
        return;
    s->RefreshViews();
    if (g_Data.pInfoPane)
        g_Data.pInfoPane->RefreshInfo();
    if (g_Data.pNavWin)
        g_Data.pNavWin->UpdateAll();
}

void CMainFrame::OnPeakSearch()
{
    CPeakDlg(this).Run(1);
}

void CMainFrame::OnExpression()
{
    CSpectrumDlg(this).Edit(nullptr);
}

namespace {

// The info pane shows the active spectrum's tag: after an edit it shows
// the new one, not only once the spectrum is selected again.
void EditProperties(CMainFrame* frame, CSpectrum* s)
{
    if (s && CSpectrumDlg(frame).Edit(s) && s->IsActive() && g_Data.pInfoPane)
        g_Data.pInfoPane->RefreshInfo();
}

} // namespace

void CMainFrame::OnFileModify()
{
    EditProperties(this, g_Data.ActiveSpectrum());
}

void CMainFrame::OnSlistModify()
{
    EditProperties(this, SelectedSpectrum());
}

void CMainFrame::OnShowLibrary()
{
    spectrumwindows::ShowLibrary();
}

void CMainFrame::OnUpdateShowLibrary(CCmdUI& cmdUI)
{
    cmdUI.Enable(spectrumwindows::CanShowLibrary());
}

// ---------------------------------------------------------------------------
// ROI windows and reports

void CMainFrame::OnDefineRoi()
{
    if (g_Data.roiDlg)
        g_Data.roiDlg->ShowModeless();
}

void CMainFrame::OnRoiDetails()
{
    spectrumwindows::ShowRoiDetails();
}

void CMainFrame::OnUpdateRoiDetails(CCmdUI& cmdUI)
{
    cmdUI.Enable(HasRois(g_Data.ActiveSpectrum()));
}

void CMainFrame::OnPrintRoi()
{
    const std::string said = spectrumwindows::PrintRoi();
    if (!said.empty())
        SetStatusText(0, said);
}

void CMainFrame::OnCopyRoi()
{
    SetStatusText(0, spectrumwindows::CopyRoi());
}

void CMainFrame::OnRoiPrint()
{
    if (g_Data.pRoiListWnd)
        g_Data.pRoiListWnd->Print();
}

void CMainFrame::OnRoiCopy()
{
    if (g_Data.pRoiListWnd)
        g_Data.pRoiListWnd->CopyToClipboard();
}

void CMainFrame::OnUpdateRoiListCommand(CCmdUI& cmdUI)
{
    cmdUI.Enable(g_Data.pRoiListWnd && g_Data.pRoiListWnd->IsBound());
}

// ---------------------------------------------------------------------------
// Preferences and the about box

void CMainFrame::OpenPreferences(int firstPage)
{
    CPrefsWindow window;
    window.parent = this;
    window.loadLibrary = [this] { return LoadLibraryFromProfile() != FALSE; };
    window.loadTemplate = [this] { return LoadSpectrumTemplate() != FALSE; };
    window.setStatusText = [this](const std::string& text) { SetStatusText(0, text); };
    const HWND hwnd = GetSafeHwnd();
    window.postStatusText = [hwnd](const std::string& text) {
        ::PostMessageText(hwnd, WM_SET_STATUS_TEXT, 0, 0, text);
    };
    RunPreferencesCommand(window, Device(), firstPage);
}

void CMainFrame::OnPreferences()
{
    OpenPreferences(0);
}

void CMainFrame::OnPlotPane()
{
    OpenPreferences(2);
}

void CMainFrame::OnAppAbout()
{
    RunAboutCommand(this, Device(), [this](CAboutSnapshot& s) {
        if (!m_pApp)
            return;
        const CFrameOutsidePrograms found = m_pApp->OutsidePrograms();
        s.analysisProgramPresent = found.analysisProgram;
        s.fpDllVersion = found.fpDllVersion;
        s.analysisProgramVersion = found.analysisProgramVersion;
        s.tubeCtrlPresent = found.tubeCtrl;
        s.tubeCtrlVersion = found.tubeCtrlVersion;
        s.gammaWPresent = found.gammaW;
    });
}

// ---------------------------------------------------------------------------
// Panes and tool windows

void CMainFrame::OnAllPanes()
{
    // The client is the room the panes share, below the bars.
    const QWidget* client = m_wndSplitter ? static_cast<const QWidget*>(m_wndSplitter) : this;
    const framecmd::PaneSizes s =
        framecmd::AllPanesSizes(client->width(), client->height(), g_Data.nDlgBaseUnitX, g_Data.nDlgBaseUnitY);
    SetPaneSizes(s.leftWidth, s.plotHeight);
}

void CMainFrame::OnAllWindows()
{
    if (CSProfile* p = g_Data.pProfile)
        framecmd::CascadeToolWindows(*p);
}

// ---------------------------------------------------------------------------
// Capture

void CMainFrame::OnCapture()
{
    const std::string path = framecmd::CaptureFilePath(g_Data.pProfile);
    // What the window shows now, not what it showed before the command.
    repaint();
    CWindowCapture capture;
    const int result = capture.CaptureWindowToFile(this, path, TRUE);
    SetStatusText(0, result < 0 ? "Window capture failed... could not write " + path
                                : "Window capture successful... saved as " + path);
}

void CMainFrame::OnCapturePreview()
{
    const std::string path = framecmd::CaptureFilePath(g_Data.pProfile);
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        if (AfxMessageBox("No previous screen capture exists.  Capture window now?", MB_YESNO | MB_TOPMOST) != IDYES)
            return;
        OnCapture();
    }
    CScreenCaptureDlg dlg(this);
    dlg.m_strFileName = path;
    if (g_Data.pProfile)
        dlg.m_strSpectraFolder = g_Data.pProfile->spectra_directory;
    dlg.m_pOwner = this;
    dlg.DoModal();
}

// ---------------------------------------------------------------------------
// Context help

void CMainFrame::OnContextHelp()
{
    if (!m_pContextHelp) {
        m_pContextHelp = new CContextHelp(
            this, [](const QPoint& screen) { return HelpIdAt(screen); }, [this](int id) { ShowHelpTopic(id); },
            [this] { m_bHelpMode = 0; });
    }
    m_bHelpMode = 1;
    m_pContextHelp->Begin();
}

int CMainFrame::HelpIdAt(const QPoint& screen)
{
    if (!CGlobalData::Exists())
        return -1;
    if (Contains(g_Data.pInfoPane, screen))
        return g_Data.pInfoPane->HitTestHelpId(screen);
    if (Contains(g_Data.pNavWin, screen))
        return g_Data.pNavWin->HitTestHelpId(screen);
    if (Contains(g_Data.pPlot, screen))
        return g_Data.pPlot->HitTestHelpId();
    return -1;
}

void CMainFrame::ShowHelpTopic(int helpId)
{
    OpenHelpTopicOrSay(helpId);
}
