// The main window's side of the plot and the panes: what the spectrum model
// and the display update thread ask of them, and the view, ROI and pane
// commands that only call the plot and the panes.
#include "app/frame/MainFrame.h"
#include "app/frame/DeviceDoor.h"

#include "app/update/DisplayRelay.h"
#include "app/info/Info.h"
#include "app/nav/NavWin.h"
#include "app/frame/FrameApp.h"
#include "app/plot/Plot.h"
#include "app/plot/PlotInput.h"
#include "app/update/UpdateThread.h"
#include "app/frame/WindowCommands.h"
#include "core/SProfile.h"
#include "device/Acq.h"
#include "device/IDeviceSession.h"
#include "external/PlotTestTools.h"
#include "external/ProductionFiles.h"
#include "external/dialogs/AddNoteWizardRun.h"
#include "hub/GlobalData.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "res/resource.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// True only on the application's own thread; with no application object, every thread counts as
// off it, so the hooks below take the relay path.
bool OnUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

CSpectrum* Active()
{
    return g_Data.spectraList.m_pActive;
}

} // namespace

// Each hook looks up the plot, info pane or navigation window in g_Data when it runs, so a pane
// that is missing at that moment is skipped rather than called. Only the view and info-refresh
// hooks check the thread; the other hooks call the panes directly. RemovePaneHooks resets every
// hook assigned here.
void CMainFrame::InstallPaneHooks()
{
    CSpectrumHooks& hooks = SpectrumHooks();
    const auto invalidatePlot = [] {
        if (g_Data.pPlot)
            g_Data.pPlot->InvalidatePlot();
    };
    const auto refreshInfoHere = [] {
        if (g_Data.pInfoPane)
            g_Data.pInfoPane->RefreshInfo();
    };
    hooks.invalidatePlot = invalidatePlot;
    hooks.invalidateChannels = [](int first, int end) {
        if (g_Data.pPlot)
            g_Data.pPlot->InvalidateChannels(first, end);
    };
    // Off the UI thread the view comes from what the plot published.
    hooks.getPlotView = [](CPlotView& view) {
        // Off the UI thread, the view the relay published is used and the scale it returns with it
        // is discarded; with no relay, or nothing published, the hook reports false.
        if (!OnUiThread()) {
            int scale = 0;
            CDisplayRelay* relay = CDisplayRelay::Current();
            return relay && relay->GetView(view, scale);
        }
        if (!g_Data.pPlot)
            return false;
        view = g_Data.pPlot->View();
        return true;
    };
    hooks.showFullRange = [] {
        if (CPlot* plot = g_Data.pPlot) {
            // Spans plot positions 0 through kPositions - 1 with the current vertical bounds, and
            // then rescales vertically.
            plot->SetView(0, CPlotState::kPositions - 1, plot->VMin(), plot->VMax());
            plot->AutoScaleVertical();
        }
    };
    // On another thread, the refresh is handed to the current relay, and it is dropped when there
    // is none; on the UI thread, the pane is refreshed directly.
    hooks.refreshInfo = [refreshInfoHere] {
        if (!OnUiThread()) {
            if (CDisplayRelay* relay = CDisplayRelay::Current())
                relay->RefreshInfo();
            return;
        }
        refreshInfoHere();
    };
    hooks.invalidateInfo = [] {
        if (g_Data.pInfoPane)
            g_Data.pInfoPane->InvalidateInfo();
    };
    // The peaks become the plot's overlay regions; RemovePaneHooks passes null to clear them.
    hooks.setPeakMarkers = [](const CRoi* peaks) {
        if (g_Data.pPlot)
            g_Data.pPlot->SetOverlayRois(peaks);
    };
    // The acquisition calls these on the UI thread as the live spectrum grows.
    hooks.autoScaleVertical = [] {
        if (g_Data.pPlot)
            g_Data.pPlot->AutoScaleVertical();
    };
    hooks.drawCursorValues = [] {
        if (g_Data.pNavWin)
            g_Data.pNavWin->DrawCursorValues();
    };
    hooks.drawUnitLabel = [] {
        if (g_Data.pNavWin)
            g_Data.pNavWin->DrawUnitLabel();
    };
    // The relay runs on the UI thread what the update thread asks.
    if (CDisplayRelay* relay = CDisplayRelay::Current()) {
        // The relay reuses the same two lambdas, so a request from the update thread invalidates
        // the plot and refreshes the info pane exactly as a direct call does.
        relay->onInvalidatePlot = invalidatePlot;
        relay->onRefreshInfo = refreshInfoHere;
        relay->onActiveComputed = [] {
            if (g_Data.pPlot)
                g_Data.pPlot->ShownSpectrumComputed();
        };
    }
}

void CMainFrame::RemovePaneHooks()
{
    CSpectrumHooks& hooks = SpectrumHooks();
    hooks.invalidatePlot = nullptr;
    hooks.invalidateChannels = nullptr;
    hooks.getPlotView = nullptr;
    hooks.showFullRange = nullptr;
    hooks.refreshInfo = nullptr;
    hooks.invalidateInfo = nullptr;
    hooks.setPeakMarkers = nullptr;
    hooks.autoScaleVertical = nullptr;
    hooks.drawCursorValues = nullptr;
    hooks.drawUnitLabel = nullptr;
    if (g_Data.pPlot) {
        g_Data.pPlot->SetOverlayRois(nullptr);
        g_Data.pPlot->SetHost({});
    }
    // Clearing the relay's callbacks too means that requests from the update thread no longer
    // reach the panes after removal.
    if (CDisplayRelay* relay = CDisplayRelay::Current()) {
        relay->onInvalidatePlot = nullptr;
        relay->onRefreshInfo = nullptr;
        relay->onActiveComputed = nullptr;
    }
}

// Commands by id go through OnAccelerator, and configuration goes to the device only while it is
// connected, being dropped otherwise. The below and beside areas size and draw the navigation
// window and the info pane, and give an empty QSize when that pane is missing.
CPlotHost CMainFrame::PlotHost()
{
    CPlotHost host;
    host.device = &Device();
    // A key's command is enabled, or not, as its menu item is.
    host.runCommand = [this](unsigned int id) { OnAccelerator(id); };
    host.configureDevice = [](const std::string& commands, bool full) {
        IDeviceSession& device = Device();
        if (device.IsConnected())
            device.PostConfiguration(commands, full);
    };
    host.below.size = [] { return g_Data.pNavWin ? g_Data.pNavWin->ContentSize() : QSize(); };
    host.below.draw = [](QPainter& p) {
        if (g_Data.pNavWin)
            g_Data.pNavWin->DrawPane(p, 0, true);
    };
    host.beside.size = [] { return g_Data.pInfoPane ? g_Data.pInfoPane->ContentSize() : QSize(); };
    host.beside.draw = [](QPainter& p) {
        if (g_Data.pInfoPane)
            g_Data.pInfoPane->DrawPane(p, 0);
    };
    return host;
}

void CMainFrame::DeleteUpdateThread()
{
    DeleteHubUpdateThread();
}

// ---------------------------------------------------------------------------
// View commands

void CMainFrame::OnCenter()
{
    // The view and the cursor are both in plot positions, whatever the
    // active spectrum's channel count.
    CPlot* plot = g_Data.pPlot;
    if (!plot)
        return;
    // CenteredView derives the new span from the cursor and the current first and last positions;
    // only the horizontal range changes, and the vertical bounds are passed back unchanged.
    const framecmd::Span view = framecmd::CenteredView(plot->CursorPosition(), plot->First(), plot->Last());
    plot->SetView(view.first, view.last, plot->VMin(), plot->VMax());
}

void CMainFrame::OnFullHorizontalRange()
{
    if (CPlot* plot = g_Data.pPlot)
        plot->SetView(1, CPlotState::kPositions, plot->VMin(), plot->VMax());
}

void CMainFrame::OnAutoscaleVertical()
{
    if (CPlot* plot = g_Data.pPlot)
        plot->AutoScaleVertical();
}

void CMainFrame::OnPreviousView()
{
    if (CPlot* plot = g_Data.pPlot)
        plot->PreviousView();
}

void CMainFrame::OnSelectView()
{
    if (CPlot* plot = g_Data.pPlot)
        plot->SetMouseMode(PLOT_MODE_ZOOM);
}

void CMainFrame::OnEditRoi()
{
    if (CPlot* plot = g_Data.pPlot)
        plot->SetMouseMode(PLOT_MODE_ROI);
}

void CMainFrame::OnScale(UINT id)
{
    const CSProfile* p = g_Data.pProfile;
    // Ids from ID_SCALE_LIN give scale 0, 1 or 2, so ID_SCALE_LIN + 2 gives 2; an id outside that
    // range, the scale already set, or no profile leaves everything as it is.
    const int scale = static_cast<int>(id) - ID_SCALE_LIN;
    if (!p || scale < 0 || scale > 2 || p->scale_type == scale)
        return;
    SetScaleType(scale);
}

void CMainFrame::OnToggleScale()
{
    if (const CSProfile* p = g_Data.pProfile)
        SetScaleType(CPlotInput::ToggledScale(p->scale_type));
}

void CMainFrame::SetScaleType(int scale)
{
    CSProfile* p = g_Data.pProfile;
    if (!p)
        return;
    // The profile is written first, so the plot's republished view, the refresh of every spectrum
    // and the navigation window's scale name all see the new scale_type.
    p->scale_type = scale;
    if (g_Data.pPlot)
        g_Data.pPlot->PublishView();
    g_Data.spectraList.RefreshAll();
    if (g_Data.pNavWin)
        g_Data.pNavWin->DrawScaleName();
}

void CMainFrame::OnDisplayCalibration()
{
    if (!g_Data.pNavWin || !g_Data.pProfile)
        return;
    g_Data.pNavWin->ToggleCalibratedUnits();
    if (g_Data.pInfoPane)
        g_Data.pInfoPane->RefreshInfo();
    // The toolbar image follows calibrate_enable as the navigation window's toggle left it.
    SetToolbarButtonImage(kRowCalibration, g_Data.pProfile->calibrate_enable ? TRUE : FALSE);
}

void CMainFrame::OnFineStep(UINT id)
{
    // The horizontal ids are the two HORZ keys and the enlarge ids are the two ENLARGE keys, so
    // ID_PLOT_KEY_VERT_SHRINK gives vertical and shrink.
    const bool horizontal = id == ID_PLOT_KEY_HORZ_ENLARGE || id == ID_PLOT_KEY_HORZ_SHRINK;
    const bool enlarge = id == ID_PLOT_KEY_VERT_ENLARGE || id == ID_PLOT_KEY_HORZ_ENLARGE;
    if (g_Data.pNavWin)
        g_Data.pNavWin->FineStep(horizontal, enlarge);
}

void CMainFrame::OnStartStopKey()
{
    // Space: start or stop, and once stopped, the device's data and times.
    OnStartAcquisition();
    // The status is read after the toggle, so a press that starts acquisition fetches nothing from
    // the device.
    if (g_Data.acq.m_acqStatus == ACQ_STOPPED)
        OnUpdateDataFromMca();
}

// The production tools, offered while their station files lay beside the
// program at start-up.
void CMainFrame::OnBackgroundTest()
{
    // The active spectrum may be null here and is passed on as it is, with the profile's
    // AutoCalValue.
    if (g_Data.pProfile)
        CPlotTestTools::RunBackgroundTest(g_Data.spectraList.m_pActive, g_Data.pProfile->AutoCalValue);
}

void CMainFrame::OnPartNumberTable()
{
    if (!m_pApp)
        return;
    // Looked for now, not where start-up found it: the wizard sends the
    // operator to put the table beside the program and press the key.
    const std::string csv = m_pApp->ProgramFile(production::kPartNumberTableCsvName);
    // The CSV path comes from the application, empty when the file was not found, while the INI
    // name comes from the default production files.
    const std::string ini = CProductionFiles::Default().partTableIni;
    if (csv.empty()) {
        AfxMessageBox(platform::WithTrailingSlash(platform::ResourceFolder()) + production::kPartNumberTableCsvName +
                          " is missing: there is no part-number table to make " + ini + " from.",
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!CPlotTestTools::ConvertPartNumberTable(true, csv, ini)) {
        AfxMessageBox("The part-number table could not be written to " + ini + ".", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Only a successful write reaches the status bar; each failure is reported in a message box
    // and ends the command.
    SetStatusText(0, "Part-number table written to " + ini);
}

void CMainFrame::OnAddNoteWizard()
{
    // The station's files are read where start-up found them, whatever the
    // case of their names.
    CProductionFiles files = CProductionFiles::Default();
    // A file the application finds replaces the default path, and one it does not find keeps the
    // default.
    const auto found = [this](const char* name) { return m_pApp ? m_pApp->ProgramFile(name) : std::string(); };
    if (std::string path = found(production::kDesignatorIniName); !path.empty())
        files.designatorIni = path;
    if (std::string path = found(production::kMyPartsIniName); !path.empty())
        files.myPartsIni = path;
    // The wizard's parent is the plot when there is one, and this window otherwise.
    CAddNoteWizardRun::Run(g_Data.pPlot ? static_cast<QWidget*>(g_Data.pPlot) : this, files);
}

void CMainFrame::OnUpdateProductionTool(CCmdUI& cmdUI)
{
    const CFrameOutsidePrograms found = OutsideProgramsOf(m_pApp);
    // Ctrl+W also serves the wizard's station, whose missing table it makes.
    const bool present = cmdUI.m_nID == ID_PLOT_KEY_PART_TABLE ? found.partNumberTable || found.designatorIni
                                                               : found.designatorIni;
    cmdUI.Enable(present ? TRUE : FALSE);
}

void CMainFrame::OnUpdateDisplayCalibration(CCmdUI& cmdUI)
{
    cmdUI.Enable(TRUE);
    // The command is always enabled; the check follows calibrate_enable and stays unchecked
    // without a profile.
    cmdUI.SetCheck(g_Data.pProfile && g_Data.pProfile->calibrate_enable ? 1 : 0);
}

// ---------------------------------------------------------------------------
// ROI commands

void CMainFrame::OnNextRoi()
{
    if (CSpectrum* s = Active())
        s->SelectNextRoi();
}

void CMainFrame::OnPreviousRoi()
{
    if (CSpectrum* s = Active())
        s->SelectPreviousRoi();
}

void CMainFrame::OnShowRoi()
{
    // Any nonzero value turns the setting off and zero turns it on; the plot is invalidated even
    // when there is no profile.
    if (CSProfile* p = g_Data.pProfile)
        p->show_roi = p->show_roi ? 0 : 1;
    if (g_Data.pPlot)
        g_Data.pPlot->InvalidatePlot();
}

void CMainFrame::OnShowAllRoi()
{
    if (CSProfile* p = g_Data.pProfile)
        p->show_all_roi = p->show_all_roi ? 0 : 1;
    if (g_Data.pPlot)
        g_Data.pPlot->InvalidatePlot();
}

void CMainFrame::OnClearAllRois()
{
    if (g_Data.pPlot)
        g_Data.pPlot->ClearAllRois();
}

void CMainFrame::OnClearCursorRoi()
{
    if (g_Data.pPlot)
        g_Data.pPlot->ClearCursorRoi();
}

// ---------------------------------------------------------------------------
// Printing and the panes

void CMainFrame::OnFilePrintSpectrum()
{
    if (g_Data.pPlot)
        g_Data.pPlot->PrintPlot();
}

void CMainFrame::OnInfoPaneFont()
{
    if (CSProfile* p = g_Data.pProfile)
        p->infoFont.PickFont();
    // The font is picked into the profile first, so the invalidated info pane redraws with it.
    if (m_pInfo)
        m_pInfo->InvalidateInfo();
}

void CMainFrame::OnInfoPaneBackground()
{
    if (m_pInfo)
        m_pInfo->PickBackground();
}

void CMainFrame::OnSelectPaneFont()
{
    if (CSProfile* p = g_Data.pProfile)
        p->selectFont.PickFont();
    if (m_pNavWin) {
        // The font is applied, the contents are recomputed and the widget is repainted; once the
        // window has been shown, its minimum size is recomputed for the new font.
        m_pNavWin->ApplyFont();
        m_pNavWin->UpdateAll();
        m_pNavWin->update();
    }
    if (m_bShown)
        UpdateMinimumSize();
}

void CMainFrame::OnSelectPaneBackground()
{
    if (m_pNavWin)
        m_pNavWin->PickBackground();
}
