// The main window's side of the plot and the panes: what the spectrum model
// and the display update thread ask of them, and the view, ROI and pane
// commands that only call the plot and the panes.
#include "app/MainFrame.h"

#include "app/DisplayRelay.h"
#include "app/Info.h"
#include "app/NavWin.h"
#include "app/Plot.h"
#include "app/UpdateThread.h"
#include "app/WindowCommands.h"
#include "core/SProfile.h"
#include "hub/GlobalData.h"
#include "res/resource.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

#include <QCoreApplication>
#include <QThread>

namespace {

bool OnUiThread()
{
    // Also false when no application object exists, so hooks fired then take the off-thread path.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

CSpectrum* Active()
{
    // The active spectrum, or null. The ROI commands below do nothing when there is none.
    return g_Data.spectraList.m_pActive;
}

} // namespace

void CMainFrame::InstallPaneHooks()
{
    CSpectrumHooks& hooks = SpectrumHooks();
    // Each hook reads the plot or pane pointer from g_Data when it fires. A hook fired before the
    // pane exists, or after the pointer is cleared, therefore does nothing.
    hooks.invalidatePlot = [] {
        if (g_Data.pPlot)
            g_Data.pPlot->InvalidatePlot();
    };
    hooks.invalidateChannels = [](int first, int end) {
        if (g_Data.pPlot)
            g_Data.pPlot->InvalidateChannels(first, end);
    };
    // Off the UI thread the view comes from what the plot published.
    hooks.getPlotView = [](CPlotView& view) {
        if (!OnUiThread()) {
            int scale = 0;
            CDisplayRelay* relay = CDisplayRelay::Current();
            // The scale that GetView fills is discarded. The hook returns false when there is no
            // relay or the relay has no view to give.
            return relay && relay->GetView(view, scale);
        }
        if (!g_Data.pPlot)
            return false;
        view = g_Data.pPlot->View();
        return true;
    };
    hooks.showFullRange = [] {
        if (CPlot* plot = g_Data.pPlot) {
            // Shows positions 0 to kPositions − 1 with the current vertical range, then rescales
            // that range to the data.
            plot->SetView(0, CPlotState::kPositions - 1, plot->VMin(), plot->VMax());
            plot->AutoScaleVertical();
        }
    };
    hooks.refreshInfo = [] {
        // Off the UI thread the refresh goes through the relay. On it, the refresh goes straight
        // to the pane's RefreshInfo, which queues the repaint itself if called off its own thread.
        if (!OnUiThread()) {
            if (CDisplayRelay* relay = CDisplayRelay::Current())
                relay->RefreshInfo();
            return;
        }
        if (g_Data.pInfoPane)
            g_Data.pInfoPane->RefreshInfo();
    };
    hooks.invalidateInfo = [] {
        if (g_Data.pInfoPane)
            g_Data.pInfoPane->InvalidateInfo();
    };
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
    // The relay's own callbacks are set only if a relay exists now, and they lead to the same plot
    // and pane as the hooks.
    if (CDisplayRelay* relay = CDisplayRelay::Current()) {
        relay->onInvalidatePlot = [] {
            if (g_Data.pPlot)
                g_Data.pPlot->InvalidatePlot();
        };
        relay->onRefreshInfo = [] {
            if (g_Data.pInfoPane)
                g_Data.pInfoPane->RefreshInfo();
        };
    }
}

void CMainFrame::RemovePaneHooks()
{
    // Clears each of the ten hooks that InstallPaneHooks sets, and both relay callbacks, so
    // nothing reaches a plot or pane through them afterwards.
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
    // With setPeakMarkers gone, the plot's overlay is emptied here so that it keeps no peak ROIs.
    if (g_Data.pPlot)
        g_Data.pPlot->SetOverlayRois(nullptr);
    if (CDisplayRelay* relay = CDisplayRelay::Current()) {
        relay->onInvalidatePlot = nullptr;
        relay->onRefreshInfo = nullptr;
    }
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
    // CenteredView gives a span around the cursor, sized from the current first and last
    // positions. The vertical range is kept.
    const framecmd::Span view = framecmd::CenteredView(plot->CursorPosition(), plot->First(), plot->Last());
    plot->SetView(view.first, view.last, plot->VMin(), plot->VMax());
}

void CMainFrame::OnFullHorizontalRange()
{
    // Shows positions 1 to kPositions and leaves the vertical range unchanged.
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
    CSProfile* p = g_Data.pProfile;
    // Menu ids counted from ID_SCALE_LIN give 0, 1 or 2, so ID_SCALE_LIN + 2 gives 2. Any other
    // id, a missing profile, or the scale already in use returns before anything is redrawn.
    const int scale = static_cast<int>(id) - ID_SCALE_LIN;
    if (!p || scale < 0 || scale > 2 || p->scale_type == scale)
        return;
    p->scale_type = scale;
    // The plot republishes its view for the new scale. Then every spectrum is refreshed and the
    // scale name is redrawn.
    if (g_Data.pPlot)
        g_Data.pPlot->PublishView();
    g_Data.spectraList.RefreshAll();
    if (g_Data.pNavWin)
        g_Data.pNavWin->DrawScaleName();
}

void CMainFrame::OnDisplayCalibration()
{
    if (g_Data.pNavWin)
        g_Data.pNavWin->ToggleCalibratedUnits();
}

void CMainFrame::OnUpdateDisplayCalibration(CCmdUI& cmdUI)
{
    cmdUI.Enable(TRUE);
    // The item is always enabled. Its check mark follows calibrate_enable and is cleared when
    // there is no profile.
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
    // Any nonzero value flips to 0 and zero flips to 1. The plot is redrawn even when there is no
    // profile.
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
    // The same as the plot's R key.
    if (g_Data.pPlot)
        g_Data.pPlot->OnKeyDown('R', false);
}

void CMainFrame::OnClearCursorRoi()
{
    // The same as the plot's E key.
    if (g_Data.pPlot)
        g_Data.pPlot->OnKeyDown('E', false);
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
    // The pane is invalidated whether or not a font was picked.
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
        m_pNavWin->ApplyFont();
        m_pNavWin->UpdateAll();
        m_pNavWin->update();
    }
    // The minimum size is recomputed only once the window has been shown.
    if (m_bShown)
        UpdateMinimumSize();
}

void CMainFrame::OnSelectPaneBackground()
{
    if (m_pNavWin)
        m_pNavWin->PickBackground();
}
