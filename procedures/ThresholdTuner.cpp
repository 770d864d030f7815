#include "procedures/ThresholdTuner.h"

#include "core/DeviceDataRecord.h"
#include "core/SProfile.h"
#include "device/Acq.h"
#include "device/DppConstants.h"
#include "device/DppStatus.h"
#include "dppconfig/ThresholdCtrl.h"
#include "platform/Prompter.h"
#include "procedures/ProcedureRule.h"
#include "procedures/ProcedureText.h"
#include "procedures/SettingsCheck.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

CThresholdTuner::CThresholdTuner(const CProcedureHost& host)
    : m_door(host.device), m_host(host.Through(m_door)), m_steps(host.clock, m_door), m_end(m_steps, m_door),
      m_check(m_door, host.clock, CheckedKeys(host.profile.device_type == MODEL_ORVELD))
{
}

std::vector<std::string> CThresholdTuner::CheckedKeys(bool orvelD)
{
    // The settings a restarted unit would hold otherwise, of those nobody
    // but the tuning sets while it runs (the oscilloscope's are its
    // window's to send; the input offset moves by itself).
    std::vector<std::string> keys = {"CLCK", "TPEA", "GAIN", "MCAS", "MCAC", "PURE", "THSL",
                                     "TFLA", "THFA", "PRET", "PRER", "PREC", "HVSE"};
    if (orvelD) {
        keys.push_back("GAIA");
        keys.push_back("PREL");
    }
    return keys;
}

void CThresholdTuner::CheckDevice()
{
    CheckDeviceSteps(m_steps, m_host, &m_check, [this](const std::string& now) {
        m_host.procedures.SettingsChangedElsewhere(
            ChangedSettingsText("the device's settings", m_check.DifferingItems(now)));
    });
}

CThresholdTuner::~CThresholdTuner()
{
    m_steps.End();
    if (m_bRunning)
        m_host.procedures.Finished(*this);
}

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

std::string CThresholdTuner::ThresholdText(double value)
{
    std::string text = FixedText(value, 4);
    // "12.0000" is "12.00", "1.9530" is "1.953".
    while (text.size() > 3 && text.back() == '0' && text[text.size() - 3] != '.')
        text.pop_back();
    return text;
}

void CThresholdTuner::ShowCursorAt(int channel)
{
    m_host.display.SetCursorChannel(channel);
}

void CThresholdTuner::Stage(int number, const char* text)
{
    m_stageNumber = number;
    m_stage = text;
}

void CThresholdTuner::Message(const char* text)
{
    AfxMessageBox(text, MB_ICONHAND | MB_TOPMOST);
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

int CThresholdTuner::FindPeakEnd(const std::vector<double>& buffer, Variant variant, std::vector<int>* examined) const
{
    const SearchLimits limits = LimitsFor(Channels());
    const int stallLimit = variant == Variant::A ? limits.limitA : limits.limitB;
    const int limit = SearchLimit();
    double highest = 0;
    int stall = 0;
    for (int j = 0; j < limit; ++j) {
        if (examined)
            examined->push_back(j);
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

int CThresholdTuner::FindValley(const std::vector<double>& buffer, int start, Variant variant,
                                std::vector<int>* examined) const
{
    const SearchLimits limits = LimitsFor(Channels());
    const int q = variant == Variant::A ? limits.limitA : limits.limitB;
    const int limit = SearchLimit();
    start = std::clamp(start, 0, kBufferChannels - 1);
    double lowest = buffer[static_cast<std::size_t>(start)];
    int stall = 0;
    int j = start;
    for (; j < limit; ++j) {
        if (examined)
            examined->push_back(j);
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
    if (m_host.device.IsConnected()) {
        m_bSlowChanged = true;
        SendConfiguration(SlowThresholdCommand(m_host.deviceData.dSlowThreshold));
    }
}

void CThresholdTuner::SendConfiguration(const std::string& commands)
{
    // What the tuning sets is what the device is to hold from here on.
    m_check.ExpectAnew(CommandKeysSet(commands));
    m_host.device.PostConfiguration(commands, true);
}

// ---- the procedure's steps ----

bool CThresholdTuner::PresetReached() const
{
    return m_host.deviceData.PresetReached();
}

const char* CThresholdTuner::NoAcquisitionText() const
{
    return PresetReached() ? kPresetReachedText : kNoAcquisitionText;
}

bool CThresholdTuner::MayDeleteCounts()
{
    return m_host.spectra.MayDeleteLiveCounts(kLossText, kAskText);
}

bool CThresholdTuner::MayBegin(const char* command)
{
    return !RefusedWhileAProcedureRuns(m_host.procedures, command, ERuledCommand::Procedure);
}

void CThresholdTuner::Begin()
{
    m_bRunning = true;
    m_end.Opened();
    m_failure.clear();
    // The device as the tuning finds it is what it expects until it changes
    // it itself.
    m_check.Forget();
    m_check.TakeNextAnswer();
    m_bStarted = false;
    m_bSwitchedDelta = false;
    m_bDeltaWasOn = false;
    m_bSlowChanged = false;
    m_bFastChanged = false;
    m_bDeviceTuning = false;
    m_normalSpectrum.clear();
    m_kept.Clear();
    m_bKeptChanged = false;
    m_fastFactor = 2.0;
    Stage(1, "its start");
    const CDeviceDataRecord& d = m_host.deviceData;
    m_slowBefore = d.dSlowThreshold;
    m_fastBefore = d.dFastThreshold;
    m_host.procedures.Begin(*this, &m_door);
}

void CThresholdTuner::Settle()
{
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_bRunning = false;
    m_check.Forget();
}

void CThresholdTuner::Finish()
{
    Settle();
    m_end.Over();
    // Told once the tuning is no longer under way.
    m_host.procedures.Finished(*this, std::exchange(m_failure, std::string()), m_host.clock, MB_ICONHAND | MB_TOPMOST);
}

void CThresholdTuner::Fail(const std::string& text)
{
    m_steps.DropRest();
    m_steps.Do([this] { m_host.display.CloseBusy(); }).Pause(100);
    m_steps.Do([this] { StopWhatItStarted(); });
    PutBackSettings();
    m_steps.Do([this, text] { m_failure = text; });
}

void CThresholdTuner::PutBackSettings()
{
    // Nothing is set back on a unit that restarted unseen meanwhile.
    CheckDevice();
    m_steps.Do([this] {
        if (const std::string restore = RestoreCommands(false); !restore.empty())
            SendConfiguration(restore);
        m_bKeptChanged = false;
        m_normalSpectrum.clear();
        if (m_bDeltaWasOn)
            m_host.device.SetDeltaMode(true);
        m_bDeltaWasOn = false;
    });
    // The tuning is over once the device has them.
    m_steps.AfterDevice();
}

void CThresholdTuner::StartIfStopped(int pauseMs)
{
    // The start goes in its turn, after what the device still answers: it
    // is this tuning's to end whenever it is carried out.
    ToggleIn(ACQ_STOPPED, pauseMs);
}

void CThresholdTuner::StopIfAcquiring(int pauseMs)
{
    ToggleIn(ACQ_ACQUIRING, pauseMs);
}

void CThresholdTuner::ToggleIn(int state, int pauseMs)
{
    m_steps.Do([this, state, pauseMs] {
        if (m_host.device.AcqStatus() != state)
            return;
        m_host.device.ToggleAcquisition();
        m_bStarted = state == ACQ_STOPPED;
        m_steps.Pause(pauseMs);
    });
}

void CThresholdTuner::StopWhatItStarted()
{
    if (m_bStarted && m_host.device.AcqStatus() == ACQ_ACQUIRING)
        m_host.device.ToggleAcquisition();
    m_bStarted = false;
}

void CThresholdTuner::TuneFastThresholdOnDevice()
{
    m_steps.Do([this] {
        Stage(2, "the device's own tuning of its fast threshold");
        m_host.device.MarkFastThresholdPending();
        m_host.device.SendRequest(REQ_TUNE_FAST_THRESHOLD);
        m_bDeviceTuning = true;
        m_bFastChanged = true;
        // The device sets it itself: what it holds once done is expected.
        m_check.ExpectAnew({"THFA"});
        // The device's five seconds count from the first look, 50 ms on.
        m_lookFrom = m_host.clock.NowMs() + 50;
    });
    m_steps.Pause(50);
    m_steps.Do([this] {
        m_lookFrom = m_host.clock.NowMs();
        m_nTuneWaits = 0;
        CheckFastTuning();
    });
}

bool CThresholdTuner::DeviceTuningOver() const
{
    return m_host.deviceData.bFastThresholdDone || m_host.clock.NowMs() - m_lookFrom >= kFastTuneTimeoutMs;
}

void CThresholdTuner::CheckFastTuning()
{
    if (m_host.deviceData.bFastThresholdDone) {
        m_bDeviceTuning = false;
        return;
    }
    if (DeviceTuningOver()) {
        FastTuningTimedOut();
        return;
    }
    m_steps.Pause(100);
    m_steps.Do([this] {
        // Every sixth look the device is asked for its status, whose answer
        // brings the flag (so does the acquisition's poll meanwhile).
        if (++m_nTuneWaits % 6 == 0) {
            m_host.device.SendRequest(REQ_STATUS);
            m_steps.AfterDevice();
        }
        m_steps.Do([this] { CheckFastTuning(); });
    });
}

void CThresholdTuner::FastTuningTimedOut()
{
    m_steps.DropRest();
    // A device that answers has tuned and failed; one that does not was
    // never heard, whatever it did.
    auto answers = std::make_shared<bool>(true);
    m_steps.AskReadbackOf("THFA=?;", false, [answers](const CReadbackAnswer& answer) {
        *answers = answer.Answered() || answer.Refused() || !answer.deviceWord.empty();
    });
    m_steps.Do([this, answers] {
        m_bDeviceTuning = false;
        Fail(*answers ? kFastTuneErrorText : kNoAnswerText);
    });
}

void CThresholdTuner::AwaitDeviceTuning()
{
    if (DeviceTuningOver())
        return;
    m_steps.Pause(600);
    m_steps.Do([this] { m_host.device.SendRequest(REQ_STATUS); });
    m_steps.AfterDevice();
    m_steps.Do([this] { AwaitDeviceTuning(); });
}

void CThresholdTuner::ShowSweep(const std::vector<int>& channels, int waitMs)
{
    for (const int channel : channels) {
        m_steps.Do([this, channel] { ShowCursorAt(channel); });
        m_steps.Pause(waitMs);
    }
}

bool CThresholdTuner::SearchValley(Variant variant, const char* memoryError, int& valley)
{
    try {
        CopySpectrum(m_buffer);
    } catch (const std::bad_alloc&) {
        Fail(memoryError);
        return false;
    }
    std::vector<int> peakSweep, valleySweep;
    const int peakEnd = FindPeakEnd(m_buffer, variant, &peakSweep);
    valley = FindValley(m_buffer, peakEnd, variant, &valleySweep);
    ShowSweep(peakSweep, kPeakEndWaitMs);
    m_steps.Do([this, peakEnd] { ShowCursorAt(peakEnd); });
    ShowSweep(valleySweep, LimitsFor(Channels()).valleyWaitMs);
    return true;
}

void CThresholdTuner::DeltaOff()
{
    m_steps.Do([this] {
        if (!m_host.deviceData.bDeltaMode)
            return;
        m_bDeltaWasOn = true;
        m_host.device.SetDeltaMode(false);
        m_steps.Pause(1000);
    });
}

std::string CThresholdTuner::RestoreCommands(bool thresholds) const
{
    std::string commands = m_bKeptChanged ? m_kept.Items() : m_normalSpectrum;
    if (thresholds && m_bSlowChanged)
        commands += "THSL=" + ThresholdText(m_slowBefore) + ";";
    if (thresholds && m_bFastChanged && m_fastBefore >= 0 && m_host.profile.device_type != MODEL_ORVELD)
        commands += "THFA=" + ThresholdText(m_fastBefore) + ";";
    return commands;
}

void CThresholdTuner::EndByOperator()
{
    EndWith(CEndCause::Operator());
}

void CThresholdTuner::EndForLostDevice(DeviceLoss loss)
{
    EndWith(CEndCause::Lost(loss));
}

void CThresholdTuner::EndForChangedSettings(const std::string& why)
{
    EndWith(CEndCause::Changed(why));
}

void CThresholdTuner::EndWith(const CEndCause& cause)
{
    if (!m_bRunning)
        return;
    const int step = m_stageNumber - 1;
    const std::string stage = m_stage;
    if (!m_end.Begin(cause))
        return;
    m_failure.clear();
    m_host.display.CloseBusy();
    // What the tuning asked of the device before is carried out first (a
    // start or a stop of its own among it): then whether the device
    // acquires is known. F3 stops it, whoever started the acquisition.
    m_end.StopUnlessLost();
    m_steps.Do([this] {
        m_bStarted = false;
        if (m_bSwitchedDelta)
            m_host.device.SetDeltaMode(false);
        m_bSwitchedDelta = false;
        if (m_bDeltaWasOn)
            m_host.device.SetDeltaMode(true);
        m_bDeltaWasOn = false;
        // A fast threshold the device is still tuning is its own until it
        // is done: set back before, the device's result would replace it.
        if (m_bDeviceTuning && !m_end.DeviceLost())
            AwaitDeviceTuning();
        m_bDeviceTuning = false;
        // Nothing is set back on a unit that restarted unseen meanwhile.
        if (!m_end.DeviceLost())
            CheckDevice();
    });
    m_end.PutBack("The device's settings", "it", [this] { return RestoreCommands(true); },
                  [this](const std::string& commands) { SendConfiguration(commands); });
    m_steps.AfterDevice();
    m_steps.Do([this] { Settle(); });
    m_end.Close(*this, m_host.procedures, [this, step, stage](const CEndOutcome& done) {
        return done.Told("The threshold tuning was ended after step " + std::to_string(step) + " of " +
                         std::to_string(m_stages) + ", during " + stage);
    });
    m_steps.Run();
}

void CThresholdTuner::TuneThresholds()
{
    if (!m_host.device.IsConnected() || !MayBegin("Tune Slow/Fast Thresholds"))
        return;
    // A start would be refused by the device, but only after it had given
    // the data a new start time: refused here, before anything changes.
    if (m_host.device.AcqStatus() == ACQ_STOPPED && PresetReached())
        return Message(kPresetReachedText);
    // The question waits for the operator: what began meanwhile refuses
    // this tuning all the same.
    if (!MayDeleteCounts() || !MayBegin("Tune Slow/Fast Thresholds"))
        return;
    Begin();
    TuneWithDeviceFastThreshold();
    m_steps.Run([this] { Finish(); });
}

void CThresholdTuner::TuneWithDeviceFastThreshold()
{
    m_stages = 5;
    Stage(1, "the start of its acquisition");
    // What the device holds as the tuning begins.
    CheckDevice();
    StartIfStopped(2000);
    m_steps.Do([this] { m_host.display.ShowBusy(kBusyText); }).Pause(200);
    m_steps.Do([this] {
        if (m_host.device.AcqStatus() != ACQ_ACQUIRING)
            return Fail(NoAcquisitionText());
        if (m_host.profile.device_type != MODEL_ORVELD) {
            // A unit that restarted since the start is not asked to tune.
            CheckDevice();
            TuneFastThresholdOnDevice();
        }
        m_steps.Do([this] {
            Stage(3, "the read-back of the configuration");
            m_host.device.ReadBackConfiguration();
        });
        m_steps.AfterDevice();
        CheckDevice();
        m_steps.Do([this] {
            Stage(4, "the measurement of the noise");
            // In delta mode every timer tick reads and clears the spectrum,
            // so it holds only the latest interval.
            m_bSwitchedDelta = !m_host.deviceData.bDeltaMode;
            if (m_bSwitchedDelta) {
                m_host.device.SetDeltaMode(true);
                m_steps.Pause(1000);
            }
            m_steps.Do([this] { SetSlowThreshold(0); }).Pause(1200);
        });
        m_steps.Do([this] {
            Stage(5, "the search of the noise edge");
            try {
                CopySpectrum(m_buffer);
            } catch (const std::bad_alloc&) {
                return Fail(kSlowMemoryErrorText);
            }
            const double level = MaxAboveNoise(m_buffer);
            const int edge = FindThresholdChannel(m_buffer, level);
            ShowCursorAt(edge);
            // The spectrum searched is of the unit the tuning left as it is.
            CheckDevice();
            m_steps.Do([this, edge] {
                SetSlowThreshold(edge);
                if (m_bSwitchedDelta)
                    m_host.device.SetDeltaMode(false);
                m_bSwitchedDelta = false;
                m_host.display.CloseBusy();
            });
            m_steps.Pause(200);
            m_steps.Do([this] {
                // Stopped first, so that the data stay deleted.
                StopWhatItStarted();
                m_host.device.Clear();
            });
        });
    });
}

void CThresholdTuner::AdvancedTuneThresholds()
{
    if (m_host.device.IsConnected() && !MayBegin("Advanced Tune Thresholds"))
        return;
    // The presets are cleared before the start, so a reached one does not
    // keep the acquisition from starting: only the operator refuses.
    if (m_host.device.IsConnected() && (!MayDeleteCounts() || !MayBegin("Advanced Tune Thresholds")))
        return;
    ShowCursorAt(2);
    if (!m_host.device.IsConnected())
        return;
    Begin();
    TuneBothFromNoisePeaks();
    m_steps.Run([this] { Finish(); });
}

void CThresholdTuner::TuneBothFromNoisePeaks()
{
    const bool orveld = m_host.profile.device_type == MODEL_ORVELD;
    m_stages = 6;
    Stage(1, "the clearing of the presets");
    m_host.display.ShowBusy(kBusyText);
    // What it changes on its way is read first: without it nothing could be
    // set back, so nothing is changed.
    const auto kept = orveld ? std::vector<std::string>(std::begin(kAdvancedKeptOrvelD), std::end(kAdvancedKeptOrvelD))
                             : std::vector<std::string>(std::begin(kAdvancedKept), std::end(kAdvancedKept));
    m_kept.ReadBack(m_steps, kept, [this](const std::string& failure) {
        if (failure.empty())
            return;
        m_steps.DropRest();
        m_host.display.CloseBusy();
        m_failure = "The advanced threshold tuning did not begin: the read-back of the settings it changes (" +
                    m_kept.KeyList() + ") failed: " + failure + ".\nNothing was changed.";
    });
    // What the device holds as the tuning begins.
    CheckDevice();
    m_steps.Do([this, orveld] {
        m_bKeptChanged = true;
        SendConfiguration(orveld ? "PRER=0;PREC=0;PREL=0;" : "PRER=0;PREC=0;PRET=0;");
        m_steps.Pause(1000);
    });
    m_steps.Do([this] { Stage(2, "the start of its acquisition"); });
    CheckDevice();
    StartIfStopped(1000);
    m_steps.Pause(200);
    m_steps.Do([this, orveld] {
        if (m_host.device.AcqStatus() != ACQ_ACQUIRING)
            return Fail(NoAcquisitionText());
        if (!orveld) {
            CheckDevice();
            m_steps.Do([this] {
                Stage(3, "the measurement of the fast channel's noise");
                m_normalSpectrum = "MCAS=NORM;MCAC=" + std::to_string(m_host.deviceData.nChannelCount) + ";PRER=0;";
                m_bSlowChanged = true;
                SendConfiguration("MCAS=FAST;MCAC=1024;PURE=OFF;PRER=5;THSL=0.0;");
                m_fastFactor = FastFactor(m_host.deviceData.nFpgaVersion);
            });
            DeltaOff();
            m_steps.Do([this] { m_host.device.Clear(); }).Pause(3000);
            StopIfAcquiring(1000);
            m_steps.Do([this] {
                Stage(4, "the search of the fast threshold");
                int valley = 0;
                if (!SearchValley(Variant::A, kFastMemoryErrorText, valley))
                    return;
                const int n = Channels();
                const double fast = n > 0 ? static_cast<double>(valley) / n * 512.0 * m_fastFactor : 0.0;
                CheckDevice();
                m_steps.Do([this, fast] {
                    ShowCursorAt(0);
                    m_bFastChanged = true;
                    SendConfiguration(m_normalSpectrum + FastThresholdCommand(fast));
                    m_normalSpectrum.clear();
                });
                m_steps.Pause(1000);
            });
        }
        DeltaOff();
        CheckDevice();
        m_steps.Do([this] {
            Stage(5, "the measurement of the noise");
            m_host.device.Clear();
        });
        m_steps.Pause(200);
        StartIfStopped(3000);
        m_steps.Do([this] { m_host.device.ReadBackConfiguration(); });
        m_steps.AfterDevice();
        StopIfAcquiring(1000);
        m_steps.Do([this] { SetSlowThreshold(0); }).Pause(1200);
        m_steps.Do([this] {
            Stage(6, "the search of the slow threshold");
            int valley = 0;
            if (!SearchValley(Variant::B, kSlowMemoryErrorText, valley))
                return;
            CheckDevice();
            m_steps.Do([this, valley] {
                ShowCursorAt(valley);
                SetSlowThreshold(valley);
                m_host.display.CloseBusy();
            });
            m_steps.Pause(200);
            m_steps.Do([this] {
                StopWhatItStarted();
                m_host.device.Clear();
            });
            PutBackSettings();
        });
    });
}
