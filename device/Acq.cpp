#include "device/Acq.h"

#include "core/SProfile.h"
#include "device/AcqSessionSeam.h"
#include "platform/VectorState.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kMaxChannelCode = 6;

} // namespace

CAcq::CAcq(CSpectraList& spectraList, CSProfile* const& profile) : m_spectraList(spectraList), m_profile(profile) {}

// Queues the status text, the button state and the connection-pane refresh
// for the windows.
void CAcq::TellWindows(const char* statusText, int button, bool on)
{
    if (!m_pSeam)
        return;
    m_pSeam->PostOperatorMessage(statusText);
    if (button == 0)
        m_pSeam->PostAcquisitionChanged(on);
    else
        m_pSeam->PostConnectedChanged(on);
    m_pSeam->PostConnectionChanged();
}

// The info pane's values are redrawn when the live spectrum is the one it
// shows.
void CAcq::RefreshInfoOfLive()
{
    if (m_spectraList.m_nActive == 0)
        CallHook(SpectrumHooks().refreshInfo);
}

CSpectrum* CAcq::LiveSpectrum() const
{
    return m_spectraList.m_nCount > 0 ? m_spectraList.m_apSpectra[0] : nullptr;
}

int CAcq::ProfileInt(int CSProfile::*field, int fallback) const
{
    return m_profile ? m_profile->*field : fallback;
}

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
    platform::ClearUpperVectorState();
    // The sum of up to 16384 32-bit counts stays below 2^46, so an integer
    // sum equals the double sum exactly and does not wait on each addition.
    const int n = std::clamp(channels, 0, kBufferChannels);
    std::uint64_t total = 0;
    for (int i = 0; i < n; ++i)
        total += m_buffer[i];
    // A count placed in the low bits of 2^52's mantissa, less 2^52, is the
    // count as a double exactly; unlike a conversion of an unsigned value,
    // this runs on several channels at once.
    constexpr std::uint64_t kTwo52Bits = 0x4330000000000000ull;
    constexpr double kTwo52 = 4503599627370496.0;
    if (data)
        for (int i = 0; i < n; ++i)
            data[i] = std::bit_cast<double>(kTwo52Bits | m_buffer[i]) - kTwo52;
    return static_cast<double>(total);
}

void CAcq::ClearData()
{
    if (ProfileInt(&CSProfile::m_nAcquireMode, 0) == 1)
        ClearBuffer();
    CSpectrum* active = m_spectraList.m_pActive;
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
        // A file saved before holds counts these no longer are.
        active->NewAcquisition();
        active->RefreshViews();
    }
    CallHook(SpectrumHooks().refreshInfo);
}

int CAcq::UpdateLiveSpectrum(int countsInPlace)
{
    CSpectrum* live = LiveSpectrum();
    if (!live)
        return 1;
    {
        CSingleLock<CCriticalLock> lock(live->m_lock);
        live->m_header.m_nGain = GetChannelCode();
        live->m_nChannels = GetChannelCount();
        live->m_bDataValid = 1;
        if (!live->m_pData)
            live->m_dTotalCounts = 0.0;
        else if (countsInPlace != live->m_nChannels)
            live->m_dTotalCounts = CopyToChannelData(live->m_pData, live->m_nChannels);
    }
    live->RefreshViews();
    m_spectraList.RefreshAll();
    if (ProfileInt(&CSProfile::plot_autoscale, 0))
        CallHook(SpectrumHooks().autoScaleVertical);
    CallHook(SpectrumHooks().refreshInfo);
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
    if (!m_spectraList.AddSpectrum(mcs, TRUE)) {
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
    m_spectraList.SetActive(1);
    CallHook(SpectrumHooks().autoScaleVertical);
    if (m_pSeam)
        m_pSeam->PostSpectraChanged();
    CallHook(SpectrumHooks().refreshInfo);
    return 1;
}

int CAcq::DeleteExtraSpectra()
{
    CSpectraList& list = m_spectraList;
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
        CallHook(SpectrumHooks().invalidatePlot);
    return 1;
}

void CAcq::SetAcquiring(bool acquiring)
{
    TellWindows(acquiring ? "Acquisition started..." : "Acquisition stopped...", 0, acquiring);
    m_acqStatus = acquiring ? ACQ_ACQUIRING : ACQ_STOPPED;
    RefreshInfoOfLive();
}

void CAcq::SetConnected(bool connected)
{
    TellWindows(connected ? "MCA connected..." : "MCA not connected...", 1, connected);
    m_acqStatus = connected ? ACQ_STOPPED : ACQ_DISCONNECTED;
    RefreshInfoOfLive();
}
