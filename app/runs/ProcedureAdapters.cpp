/*
 * Adapts the hub's global data and the main window's callbacks to the interfaces the procedures
 * and the oscilloscope use. Spectrum calls look up slot 0 or the active spectrum anew each time
 * and lock the spectrum around the fields they touch; window calls do nothing when the matching
 * callback is empty.
 */
#include "app/runs/ProcedureAdapters.h"

#include "app/plot/Plot.h"
#include "core/SProfile.h"
#include "dppconfig/PeakingTimeList.h"
#include "hub/GlobalData.h"
#include "platform/Deferred.h"
#include "procedures/SpectrumSummary.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"
#include "ui/help/HelpTopic.h"

#include <QApplication>

#include <memory>

namespace {

// Slot 0 of the hub's list, or null while the list is empty.
CSpectrum* LiveSpectrum()
{
    CSpectraList& list = g_Data.spectraList;
    return list.m_nCount > 0 ? list.m_apSpectra[0] : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The spectra

void CHubProcedureSpectra::SaveLiveSpectrum(const std::string& path, std::function<void(bool saved)> done)
{
    CSpectrum* live = LiveSpectrum();
    // With no live spectrum, done still hears false, but posted rather than called directly, so
    // the caller gets the answer from the message loop as it does for a real save.
    if (!live) {
        platform::PostCall([done = std::move(done)] {
            if (done)
                done(false);
        });
        return;
    }
    live->SaveToFile(path, std::move(done));
}

CLogSpectrum CHubProcedureSpectra::DescribeLiveSpectrum()
{
    CSpectrum* live = LiveSpectrum();
    return live ? DescribeSpectrum(*live) : CLogSpectrum{};
}

void CHubProcedureSpectra::ShowLiveSpectrum()
{
    CSpectrum* live = LiveSpectrum();
    if (!live)
        return;
    // Slot 0 is made active every time, but the plot redraw and the list rebuild happen only when
    // the spectrum had been hidden.
    bool wasHidden = false;
    {
        CSingleLock<CCriticalLock> lock(live->m_lock);
        wasHidden = live->m_bHidden != 0;
        live->m_bHidden = 0;
    }
    g_Data.spectraList.SetActive(0);
    if (!wasHidden)
        return;
    if (g_Data.pPlot)
        g_Data.pPlot->InvalidatePlot();
    if (const auto& rebuild = SpectrumHooks().rebuildSpectraList)
        rebuild();
}

int CHubProcedureSpectra::CopyActiveCounts(double* buffer, int count)
{
    CSpectrum* s = g_Data.ActiveSpectrum();
    return s ? CopySpectrumCounts(*s, buffer, count) : 0;
}

bool CHubProcedureSpectra::MayDeleteLiveCounts(const std::string& loss, const std::string& ask)
{
    // Without a question set, the counts may be deleted.
    return !m_window.mayLoseLiveCounts || m_window.mayLoseLiveCounts(loss, ask);
}

// ---------------------------------------------------------------------------
// The display

void CFrameProcedureDisplay::FullHorizontalRange()
{
    if (m_window.fullHorizontalRange)
        m_window.fullHorizontalRange();
}

void CFrameProcedureDisplay::SetCursorChannel(int channel)
{
    CSpectrum* s = g_Data.ActiveSpectrum();
    // The channel is converted by the active spectrum before it reaches the plot; without a plot
    // or an active spectrum nothing moves.
    if (g_Data.pPlot && s)
        g_Data.pPlot->SetCursorChannel(s->ChannelToPlot(channel));
}

void CFrameProcedureDisplay::ShowBusy(const std::string& text)
{
    if (m_window.showBusy)
        m_window.showBusy(text);
}

void CFrameProcedureDisplay::CloseBusy()
{
    if (m_window.closeBusy)
        m_window.closeBusy();
}

// ---------------------------------------------------------------------------
// The speaker and the peaking times

void CDesktopBeeper::Beep(int, int)
{
    // Frequency and duration are ignored.
    QApplication::beep();
}

std::string CConfigPeakingTimes::PeakingTimeText(bool clock80MHz, int index)
{
    // A fresh list per call, switched to the requested clock before the text is looked up.
    CPeakingTimeList list;
    list.SetClock(clock80MHz);
    return list.GetPeakingTimeText(index, false);
}

std::string CConfigPeakingTimes::FlatTopText(bool clock80MHz, int index, double requested)
{
    CPeakingTimeList list;
    list.SetClock(clock80MHz);
    return list.GetFlatTopText(index, requested);
}

// ---------------------------------------------------------------------------
// The oscilloscope

DppParamTable CHubScopeFrame::Params()
{
    return DppParamTable(g_Data.dppParams);
}

bool CHubScopeFrame::ConfigLoaded()
{
    return g_Data.configLoaded != 0;
}

bool CHubScopeFrame::Config80MHz()
{
    return m_record.bClock80MHzForSetup != 0;
}

const std::uint8_t* CHubScopeFrame::ScopeTrace()
{
    return m_device.ScopeTrace().data();
}

bool CHubScopeFrame::NoiseTestActive()
{
    return m_device.NoiseTestActive();
}

void CHubScopeFrame::SetNoiseTestActive(bool active)
{
    m_device.SetNoiseTestActive(active);
}

CNoiseCalibration CHubScopeFrame::ActiveCalibration()
{
    CNoiseCalibration calibration;
    // Disabled when there is no profile; with no active spectrum the channel count and the
    // per-channel value keep their defaults.
    calibration.enabled = g_Data.pProfile && g_Data.pProfile->calibrate_enable;
    if (CSpectrum* s = g_Data.ActiveSpectrum()) {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        calibration.channels = s->m_nChannels;
        // Example: m_dB 0.01 with 4096 channels gives 0.01 × 1000 × 4096 / 8192 = 5; a zero or
        // negative channel count leaves the value unset.
        if (s->m_nChannels > 0)
            calibration.evPerChannel = s->m_calibrate.m_dB * 1000.0 * s->m_nChannels / 8192.0;
    }
    return calibration;
}

void CHubScopeFrame::ShowHelp(int contextId)
{
    OpenHelpTopicOrSay(contextId);
}
