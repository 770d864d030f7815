#include "device/Acq.h"

#include "core/AppMessages.h"
#include "core/GlobalData.h"
#include "core/SProfile.h"
#include "platform/MsgTarget.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace {

constexpr int kMaxChannelCode = 6;

// Posts the status text, the button state and the connection-pane refresh
// to the main window, when there is one.
void TellMainWindow(const char* statusText, WPARAM button, bool on)
{
    if (!CGlobalData::Exists() || !g_Data.hMainWnd)
        return;
    const HWND wnd = g_Data.hMainWnd;
    ::PostMessageText(wnd, WM_SET_STATUS_TEXT, 0, 0, statusText);
    ::PostMessage(wnd, WM_SET_BUTTON_STATE, button, on ? 1 : 0);
    ::PostMessageText(wnd, WM_SET_STATUS_TEXT, 1, 0, std::string());
}

void Call(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

// The info pane's values are redrawn when the live spectrum is the one it
// shows.
void RefreshInfoOfLive()
{
    if (CGlobalData::Exists() && g_Data.spectraList.m_nActive == 0)
        Call(SpectrumHooks().refreshInfo);
}

CSpectrum* LiveSpectrum()
{
    CSpectraList& list = g_Data.spectraList;
    return list.m_nCount > 0 ? list.m_apSpectra[0] : nullptr;
}

int ProfileInt(int CSProfile::*field, int fallback)
{
    return g_Data.pProfile ? g_Data.pProfile->*field : fallback;
}

} // namespace

void CAcq::ClearBuffer()
{
    std::memset(m_buffer, 0, sizeof m_buffer);
    m_nChannels = 0;
}

int CAcq::GetChannelCode() const
{
    for (int code = 0; code <= kMaxChannelCode; ++code)
        if (m_nChannels <= (256 << code))
            return code;
    return 0;
}

int CAcq::GetChannelCount() const
{
    return 256 << GetChannelCode();
}

double CAcq::CopyToChannelData(double* data, int channels) const
{
    // The sum of up to 16384 32-bit counts stays below 2^46, so an integer
    // sum equals the double sum exactly and does not wait on each addition.
    const int n = std::clamp(channels, 0, kBufferChannels);
    std::uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        data[i] = static_cast<double>(m_buffer[i]);
        total += m_buffer[i];
    }
    return static_cast<double>(total);
}

void CAcq::ClearData()
{
    if (ProfileInt(&CSProfile::m_nAcquireMode, 0) == 1)
        ClearBuffer();
    CSpectrum* active = g_Data.spectraList.m_pActive;
    if (active) {
        {
            CSingleLock<CCriticalLock> lock(active->m_lock);
            // The spectrum's own channel count: the buffer's may just have
            // been zeroed, and may exceed a smaller spectrum.
            const int n = std::clamp(active->m_nChannels, 0, SPECTRUM_CHANNELS_MAX);
            if (active->m_pData && n > 0)
                std::fill(active->m_pData, active->m_pData + n, 0.0);
            active->m_dTotalCounts = 0;
        }
        active->RefreshViews();
    }
    Call(SpectrumHooks().refreshInfo);
}

int CAcq::UpdateLiveSpectrum()
{
    CSpectrum* live = LiveSpectrum();
    if (!live)
        return 1;
    {
        CSingleLock<CCriticalLock> lock(live->m_lock);
        live->m_header.m_nGain = GetChannelCode();
        live->m_nChannels = GetChannelCount();
        live->m_bDataValid = 1;
        live->m_dTotalCounts = live->m_pData ? CopyToChannelData(live->m_pData, live->m_nChannels) : 0.0;
    }
    live->RefreshViews();
    g_Data.spectraList.RefreshAll();
    if (ProfileInt(&CSProfile::plot_autoscale, 0))
        Call(SpectrumHooks().autoScaleVertical);
    Call(SpectrumHooks().refreshInfo);
    return 1;
}

int CAcq::AddBufferSpectrum()
{
    CSpectrum* live = LiveSpectrum();
    if (!live)
        return 0;
    auto* mcs = new CSpectrum();
    if (!CSpectrum::SetupMcsSpectrum(mcs, live)) {
        delete mcs;
        return 0;
    }
    mcs->m_header.m_nGain = GetChannelCode();
    mcs->m_nChannels = GetChannelCount();
    live->m_bHidden = 1;
    if (!g_Data.spectraList.AddSpectrum(mcs, TRUE)) {
        // The list told the operator why; the live spectrum stays in view.
        delete mcs;
        live->m_bHidden = 0;
        return 0;
    }
    {
        CSingleLock<CCriticalLock> lock(mcs->m_lock);
        mcs->m_bDataValid = 1;
        mcs->m_dTotalCounts = mcs->m_pData ? CopyToChannelData(mcs->m_pData, mcs->m_nChannels) : 0.0;
    }
    mcs->RefreshViews();
    g_Data.spectraList.SetActive(1);
    Call(SpectrumHooks().autoScaleVertical);
    if (g_Data.hMainWnd)
        ::PostMessage(g_Data.hMainWnd, WM_REFRESH_SPECTRA_LIST, 0, 0);
    Call(SpectrumHooks().refreshInfo);
    return 1;
}

int CAcq::DeleteExtraSpectra()
{
    CSpectraList& list = g_Data.spectraList;
    const int before = list.m_nCount;
    if (before <= 1)
        return 1;
    list.SetActive(0);
    // Closing a spectrum also closes its dependants, so always take the
    // last one that is still there.
    while (list.m_nCount > 1) {
        if (!list.CloseSpectrum(list.m_apSpectra[list.m_nCount - 1]))
            return 0;
    }
    if (list.m_nCount != before)
        Call(SpectrumHooks().invalidatePlot);
    return 1;
}

void CAcq::SetAcquiring(bool acquiring)
{
    TellMainWindow(acquiring ? "Acquisition started..." : "Acquisition stopped...", 0, acquiring);
    m_acqStatus = acquiring ? ACQ_ACQUIRING : ACQ_STOPPED;
    RefreshInfoOfLive();
}

void CAcq::SetConnected(bool connected)
{
    TellMainWindow(connected ? "MCA connected..." : "MCA not connected...", 1, connected);
    m_acqStatus = connected ? ACQ_STOPPED : ACQ_DISCONNECTED;
    RefreshInfoOfLive();
}
