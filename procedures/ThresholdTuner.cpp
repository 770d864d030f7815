#include "procedures/ThresholdTuner.h"

#include "core/DeviceDataRecord.h"
#include "core/SProfile.h"
#include "device/Acq.h"
#include "device/DppConstants.h"
#include "device/DppStatus.h"
#include "dppconfig/ThresholdCtrl.h"
#include "platform/Prompter.h"
#include "procedures/ProcedureText.h"
#include "procedures/RepeatRun.h"

#include <algorithm>
#include <new>

CThresholdTuner::CThresholdTuner(const CProcedureHost& host) : m_host(host) {}

CThresholdTuner::SearchLimits CThresholdTuner::LimitsFor(int channels)
{
    switch (channels) {
    case 256: return {2, 2, 4};
    case 512: return {3, 3, 3};
    case 1024: return {4, 4, 2};
    case 2048: return {5, 4, 1};
    case 4096: return {6, 5, 1};
    case 8192: return {7, 5, 1};
    default: return {2, 2, 0};
    }
}

int CThresholdTuner::Channels() const
{
    return std::clamp(m_host.deviceData.nChannelCount, 0, kBufferChannels);
}

int CThresholdTuner::SearchLimit() const
{
    return static_cast<int>(Channels() * 0.24);
}

int CThresholdTuner::ChannelsToThreshold(int k) const
{
    const int byte = k & 0xFF;
    return static_cast<int>(byte * Channels() / 1024.0 + 0.5);
}

double CThresholdTuner::FastFactor(BYTE fpgaVersion)
{
    // The version read as the number major.minor, minor in two digits.
    const double version = (fpgaVersion >> 4) + (fpgaVersion & 0x0F) / 100.0;
    return version <= 7.0 ? 1.0 : 2.0;
}

std::string CThresholdTuner::SlowThresholdCommand(double percent)
{
    return "THSL=" + FixedText(percent, 2) + ";";
}

std::string CThresholdTuner::FastThresholdCommand(double value)
{
    return "THFA=" + FixedText(value, 2) + ";";
}

void CThresholdTuner::ShowCursorAt(int channel)
{
    m_host.display.SetCursorChannel(channel);
}

void CThresholdTuner::Message(const char* text)
{
    AfxMessageBox(text, MB_ICONHAND | MB_TOPMOST);
}

void CThresholdTuner::Fail(const char* text)
{
    m_host.display.CloseBusy();
    m_host.clock.Wait(100);
    StopWhatItStarted();
    Message(text);
}

void CThresholdTuner::CopySpectrum(std::vector<double>& buffer)
{
    buffer.assign(kBufferChannels, 0.0);
    const int n = Channels();
    // A spectrum with fewer channels than the device reports leaves the
    // rest at 0.
    const int copied = m_host.spectra.CopyActiveCounts(buffer.data(), n);
    std::fill(buffer.begin() + std::clamp(copied, 0, n), buffer.end(), 0.0);
}

double CThresholdTuner::MaxAboveNoise(const std::vector<double>& buffer) const
{
    double largest = 0;
    for (int i = SearchLimit(); i < Channels(); ++i)
        largest = std::max(largest, buffer[static_cast<std::size_t>(i)]);
    return largest;
}

int CThresholdTuner::FindThresholdChannel(const std::vector<double>& buffer, double level)
{
    const int limit = SearchLimit();
    const auto at = [&](int i) { return buffer[static_cast<std::size_t>(i)]; };
    int s = limit;
    for (int i = limit; i >= 0 && at(i) <= level; --i)
        s = i;
    if (s > 1 && s < limit - 1)
        s += 1;
    for (int k = 0; k < 3; ++k)
        if (at(s) > level && s < limit - 1)
            s += 1;
    s = std::max(s, ChannelsToThreshold(6));
    if (s > ChannelsToThreshold(245)) {
        s = ChannelsToThreshold(245);
        Message(kSlowTooHighText);
    }
    return s;
}

int CThresholdTuner::FindPeakEnd(const std::vector<double>& buffer, Variant variant)
{
    const SearchLimits limits = LimitsFor(Channels());
    const int stallLimit = variant == Variant::A ? limits.limitA : limits.limitB;
    const int limit = SearchLimit();
    double highest = 0;
    int stall = 0;
    for (int j = 0; j < limit; ++j) {
        ShowCursorAt(j);
        m_host.clock.Wait(2);
        const double value = buffer[static_cast<std::size_t>(j)];
        if (value > highest) {
            highest = value;
            stall = 0;
        } else if (++stall > stallLimit) {
            return j;
        }
    }
    return limit;
}

int CThresholdTuner::FindValley(const std::vector<double>& buffer, int start, Variant variant)
{
    const SearchLimits limits = LimitsFor(Channels());
    const int q = variant == Variant::A ? limits.limitA : limits.limitB;
    const int limit = SearchLimit();
    start = std::clamp(start, 0, kBufferChannels - 1);
    double lowest = buffer[static_cast<std::size_t>(start)];
    int stall = 0;
    int j = start;
    for (; j < limit; ++j) {
        ShowCursorAt(j);
        if (limits.valleyWaitMs > 0)
            m_host.clock.Wait(limits.valleyWaitMs);
        const double value = buffer[static_cast<std::size_t>(j)];
        if (value < q)
            return std::max(j, 1);
        if (value < lowest) {
            lowest = value;
            stall = 0;
        } else if (++stall > q) {
            break;
        }
    }
    const int result = variant == Variant::A ? j - stall / 2 : j - q;
    return std::max(result, 1);
}

void CThresholdTuner::SetSlowThreshold(int channel)
{
    if (channel == 0)
        channel = 1;
    CThresholdCtrl threshold;
    threshold.SetChannels(m_host.deviceData.nChannelCount);
    const BYTE value = threshold.SetFromChannel(channel);
    m_host.device.SetSlowThreshold(value / 1024.0 * 100.0, value);
    if (m_host.device.IsConnected())
        m_host.device.PostConfiguration(SlowThresholdCommand(m_host.deviceData.dSlowThreshold), true);
}

void CThresholdTuner::StartIfStopped(int waitMs)
{
    if (m_host.device.AcqStatus() == ACQ_STOPPED) {
        // The start goes in its turn, after what the device still answers:
        // it is this tuning's to end whenever it is carried out.
        m_host.device.ToggleAcquisition();
        m_bStarted = true;
        m_host.clock.Wait(waitMs);
    }
}

void CThresholdTuner::StopIfAcquiring(int waitMs)
{
    if (m_host.device.AcqStatus() == ACQ_ACQUIRING) {
        m_host.device.ToggleAcquisition();
        m_bStarted = false;
        m_host.clock.Wait(waitMs);
    }
}

void CThresholdTuner::StopWhatItStarted()
{
    if (m_bStarted)
        StopIfAcquiring(0);
    m_bStarted = false;
}

bool CThresholdTuner::PresetReached() const
{
    const CDeviceDataRecord& d = m_host.deviceData;
    return d.AcqMode == 1 ? d.MCSDone != 0 : d.PresetCountExpired || d.PresetRtDone || d.PresetLtDone;
}

const char* CThresholdTuner::NoAcquisitionText() const
{
    return PresetReached() ? kPresetReachedText : kNoAcquisitionText;
}

bool CThresholdTuner::MayDeleteCounts()
{
    return m_host.spectra.MayDeleteLiveCounts(kLossText, kAskText);
}

bool CThresholdTuner::WaitForFastTuning()
{
    m_host.device.MarkFastThresholdPending();
    m_host.device.SendRequest(REQ_TUNE_FAST_THRESHOLD);
    m_host.clock.Wait(50);
    const std::int64_t start = m_host.clock.NowMs();
    int waits = 0;
    while (m_host.clock.NowMs() - start < kFastTuneTimeoutMs) {
        if (m_host.deviceData.bFastThresholdDone)
            return true;
        m_host.clock.Wait(100);
        if (++waits % 6 == 0)
            m_host.device.SendRequest(REQ_STATUS);
    }
    return m_host.deviceData.bFastThresholdDone != 0;
}

void CThresholdTuner::TuneThresholds()
{
    if (!m_host.device.IsConnected())
        return;
    if (CRepeatRun::UnderWay(m_host))
        return Message(kRunUnderWayText);
    const CProcedureAcquisitions::Flag::Scope hold(m_host.acquisitions.heldByProcedure);
    TuneWithDeviceFastThreshold();
}

void CThresholdTuner::TuneWithDeviceFastThreshold()
{
    // A start would be refused by the device, but only after it had given
    // the data a new start time: refused here, before anything changes.
    if (m_host.device.AcqStatus() == ACQ_STOPPED && PresetReached())
        return Message(kPresetReachedText);
    if (!MayDeleteCounts())
        return;
    StartIfStopped(2000);
    m_host.display.ShowBusy(kBusyText);
    m_host.clock.Wait(200);
    if (m_host.device.AcqStatus() != ACQ_ACQUIRING)
        return Fail(NoAcquisitionText());

    if (m_host.profile.device_type != MODEL_ORVELD && !WaitForFastTuning()) {
        m_host.display.CloseBusy();
        StopWhatItStarted();
        Message(kFastTuneErrorText);
        return;
    }

    m_host.device.ReadBackConfiguration();
    m_host.clock.Wait(200);
    m_host.clock.Wait(200);

    // In delta mode every timer tick reads and clears the spectrum, so it
    // holds only the latest interval.
    const bool switchedDelta = !m_host.deviceData.bDeltaMode;
    if (switchedDelta) {
        m_host.device.SetDeltaMode(true);
        m_host.clock.Wait(1000);
    }
    SetSlowThreshold(0);
    m_host.clock.Wait(1200);

    std::vector<double> buffer;
    try {
        CopySpectrum(buffer);
    } catch (const std::bad_alloc&) {
        return Fail(kSlowMemoryErrorText);
    }
    const double level = MaxAboveNoise(buffer);
    const int edge = FindThresholdChannel(buffer, level);
    ShowCursorAt(edge);
    SetSlowThreshold(edge);

    if (switchedDelta)
        m_host.device.SetDeltaMode(false);
    m_host.display.CloseBusy();
    m_host.clock.Wait(200);
    // Stopped first, so that the data stay deleted.
    StopWhatItStarted();
    m_host.device.Clear();
}

void CThresholdTuner::AdvancedTuneThresholds()
{
    if (m_host.device.IsConnected() && CRepeatRun::UnderWay(m_host))
        return Message(kRunUnderWayText);
    const CProcedureAcquisitions::Flag::Scope hold(m_host.acquisitions.heldByProcedure);
    TuneBothFromNoisePeaks();
}

void CThresholdTuner::TuneBothFromNoisePeaks()
{
    // The presets are cleared before the start, so a reached one does not
    // keep the acquisition from starting: only the operator refuses.
    if (m_host.device.IsConnected() && !MayDeleteCounts())
        return;
    ShowCursorAt(2);
    if (!m_host.device.IsConnected())
        return;
    const bool orveld = m_host.profile.device_type == MODEL_ORVELD;
    m_host.display.ShowBusy(kBusyText);
    m_host.device.PostConfiguration(orveld ? "PRER=0;PREC=0;PREL=0;" : "PRER=0;PREC=0;PRET=0;", true);
    m_host.clock.Wait(1000);
    StartIfStopped(1000);
    double fastFactor = 2.0;
    m_host.clock.Wait(200);
    if (m_host.device.AcqStatus() != ACQ_ACQUIRING)
        return Fail(NoAcquisitionText());

    const auto deltaOff = [&] {
        if (m_host.deviceData.bDeltaMode) {
            m_host.device.SetDeltaMode(false);
            m_host.clock.Wait(1000);
        }
    };
    std::vector<double> buffer;

    if (!orveld) {
        const std::string channelCount = "MCAC=" + std::to_string(m_host.deviceData.nChannelCount) + ";";
        m_host.device.PostConfiguration("MCAS=FAST;MCAC=1024;PURE=OFF;PRER=5;THSL=0.0;", true);
        fastFactor = FastFactor(m_host.deviceData.nFpgaVersion);
        deltaOff();
        m_host.device.Clear();
        m_host.clock.Wait(3000);
        StopIfAcquiring(1000);
        try {
            CopySpectrum(buffer);
        } catch (const std::bad_alloc&) {
            return Fail(kFastMemoryErrorText);
        }
        const int peakEnd = FindPeakEnd(buffer, Variant::A);
        ShowCursorAt(peakEnd);
        const int valley = FindValley(buffer, peakEnd, Variant::A);
        const int n = Channels();
        const double fast = n > 0 ? static_cast<double>(valley) / n * 512.0 * fastFactor : 0.0;
        ShowCursorAt(0);
        m_host.device.PostConfiguration("MCAS=NORM;" + channelCount + "PRER=0;" + FastThresholdCommand(fast), true);
        m_host.clock.Wait(1000);
    }

    deltaOff();
    m_host.device.Clear();
    m_host.clock.Wait(200);
    StartIfStopped(3000);
    m_host.device.ReadBackConfiguration();
    m_host.clock.Wait(200);
    m_host.clock.Wait(200);
    StopIfAcquiring(1000);
    SetSlowThreshold(0);
    m_host.clock.Wait(1200);
    try {
        CopySpectrum(buffer);
    } catch (const std::bad_alloc&) {
        return Fail(kSlowMemoryErrorText);
    }
    const int peakEnd = FindPeakEnd(buffer, Variant::B);
    ShowCursorAt(peakEnd);
    const int valley = FindValley(buffer, peakEnd, Variant::B);
    ShowCursorAt(valley);
    SetSlowThreshold(valley);

    m_host.display.CloseBusy();
    m_host.clock.Wait(200);
    StopWhatItStarted();
    m_host.device.Clear();
}
