#include "procedures/NoiseTest.h"

#include "core/DeviceDataRecord.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "core/StringUtil.h"
#include "device/Acq.h"
#include "device/CountRate.h"
#include "device/DppConstants.h"
#include "dppconfig/ReadbackHandler.h"
#include "platform/Prompter.h"

#include <memory>

CNoiseTest::CNoiseTest(const CProcedureHost& host, INoiseTestHost& noiseHost, CNoiseCalc& calc)
    : m_door(host.device), m_host(host.Through(m_door)), m_noiseHost(noiseHost), m_calc(calc),
      m_settingsCheck(m_door, host.clock, kScopeSettingKeys), m_steps(host.clock, m_door), m_end(m_steps, m_door)
{
}

CNoiseTest::~CNoiseTest()
{
    m_steps.End();
    if (m_bRegistered)
        m_host.procedures.Finished(*this);
}

void CNoiseTest::Unregister(const std::string& told, unsigned style)
{
    if (!m_bRegistered)
        return;
    m_bRegistered = false;
    m_settingsCheck.Forget();
    m_end.Over();
    if (told.empty())
        m_host.procedures.Finished(*this);
    else
        m_host.procedures.Finished(*this, told, m_host.clock, style);
}

bool CNoiseTest::CanStart()
{
    return m_host.device.IsConnected() && !m_noiseHost.NoiseTestActive() && !m_bRegistered &&
           m_host.profile.device_type != MODEL_ORVELD;
}

void CNoiseTest::RunNoiseTest()
{
    // A start under way is one start: Ctrl+T again meanwhile does nothing.
    if (!CanStart())
        return;
    m_bRegistered = true;
    m_settingsCheck.Forget();
    m_end.Opened();
    m_host.procedures.Begin(*this, &m_door);
    m_host.device.Clear();
    // The device carries the clear out in its turn. The read-back asked
    // after it is answered once the clear, and the status that follows it,
    // are in: the rate below is the device's since the clear, not before
    // it. Its answer holds the scope settings the test restores; a request
    // lost on the way (or damaged) is asked once more, a refused one not.
    m_strSavedScopeSettings.clear();
    auto failure = std::make_shared<std::string>();
    m_steps.AskReadback(
        REQ_READBACK_STANDARD, true,
        [this, failure](const CReadbackAnswer& answer) {
            if (answer.Answered())
                m_strSavedScopeSettings = GetScopeSettingsText(answer.raw);
            else
                *failure = ReadbackFailureText(answer);
        },
        2);
    m_steps.Do([this, failure] {
        if (m_strSavedScopeSettings.empty()) {
            // Without the settings to restore, the device's scope is left
            // alone and the test can be started again.
            const std::string why = failure->empty() ? "its answer held none" : *failure;
            Unregister(kNoSettingsText + why + ".", MB_ICONHAND);
            return;
        }
        EnterNoiseTest();
    });
    m_steps.Run();
}

void CNoiseTest::EnterNoiseTest()
{
    const double rate =
        CCountRate().GetInputRate(m_host.deviceData.dFastCount, m_host.deviceData.dAccumulationTime);
    if (rate >= kMaxInputRate) {
        Unregister(CStringFormatter::Format(kRateTooHighFormat, rate), MB_OK);
        return;
    }
    if (m_host.device.AcqStatus() == ACQ_ACQUIRING)
        m_host.device.ToggleAcquisition();

    CNoiseCalibration calibration = m_noiseHost.ActiveCalibration();
    // A figure in energy needs a calibration: that of an uncalibrated
    // spectrum is given in channels, whatever the display shows.
    if (calibration.evPerChannel <= 0)
        calibration.enabled = false;
    std::string unit = TrimWhite(m_host.profile.AutoCalUnits);
    if (unit.empty())
        unit = "keV";
    m_noiseHost.SetNoiseTestActive(true);
    m_noiseHost.EnterNoiseMode(calibration, unit);

    // Sent through the test's door, as all it sends: its end says what
    // went to the device.
    m_host.device.PostConfiguration(kNoiseSettings, true);
    m_noiseHost.NoiseSettingsSent();
    // The settings are queued once the window's message has been handled;
    // the read-back asked after them is answered once they are in, and the
    // window opens showing them.
    m_steps.Pause(50);
    // Its answer holds the settings the test set: those its collections
    // check the device still holds.
    m_settingsCheck.Expect("");
    m_steps.AskReadback(REQ_READBACK_STANDARD, true, [this](const CReadbackAnswer& answer) {
        if (!answer.Answered())
            return;
        m_settingsCheck.Expect(GetScopeSettingsText(answer.raw));
        // Answered after them: the settings sent reached the device.
        m_host.procedures.DeviceFoundAsLeft();
    });
    m_steps.Do([this] { m_noiseHost.OpenScopeWindow(); });
}

void CNoiseTest::RestoreScopeSettings()
{
    if (m_noiseHost.NoiseTestActive())
        m_end.PutBackNow("The device's oscilloscope settings", "it", m_strSavedScopeSettings,
                         [this](const std::string& settings) { m_host.device.PostConfiguration(settings, true); });
    m_noiseHost.SetNoiseTestActive(false);
    m_noiseHost.LeaveNoiseMode();
}

void CNoiseTest::EndNoiseTest()
{
    // The window closed by the operator ends the test quietly; closed by
    // the test's own end, it is part of that end.
    const bool begins = m_bRegistered && m_end.Begin(CEndCause::Operator());
    RestoreScopeSettings();
    if (!begins)
        return;
    m_steps.AfterDevice();
    m_steps.Do([this] { Unregister(); });
    m_steps.Run();
}

void CNoiseTest::EndByOperator()
{
    EndWith(CEndCause::Operator());
}

void CNoiseTest::EndForLostDevice(DeviceLoss loss)
{
    EndWith(CEndCause::Lost(loss));
}

void CNoiseTest::EndForChangedSettings(const std::string& why)
{
    EndWith(CEndCause::Changed(why));
}

void CNoiseTest::EndWith(const CEndCause& cause)
{
    if (!m_bRegistered)
        return;
    // Traces from here on are not of the settings the window shows.
    if (cause.DeviceGone() && m_collecting)
        StopCollection(*m_collecting);
    const bool opened = m_noiseHost.NoiseTestActive() && !m_steps.Running();
    if (!m_end.Begin(cause))
        return;
    // What the start asked of the device is carried out first: then whether
    // it acquires, and which settings it holds, are known.
    m_end.StopUnlessLost();
    // The settings saved go back to a device that holds the test's: one
    // that restarted unseen meanwhile, or was set by another, is sent
    // nothing.
    m_steps.Do([this] {
        if (m_end.DeviceLost() || !m_noiseHost.NoiseTestActive())
            return;
        m_settingsCheck.Drop();
        CheckDeviceSteps(m_steps, m_host, &m_settingsCheck, [this](const std::string& now) {
            m_host.procedures.SettingsChangedElsewhere(ChangedText(now));
        });
    });
    // Closing the window ends its collection and sends the saved settings
    // back.
    m_steps.Do([this] {
        m_noiseHost.CloseScopeWindow();
        RestoreScopeSettings();
    });
    m_steps.AfterDevice();
    m_steps.Do([this] {
        m_bRegistered = false;
        m_settingsCheck.Forget();
    });
    m_end.Close(*this, m_host.procedures, [opened](const CEndOutcome& done) {
        return done.Told(opened ? "The noise test was ended and its window closed"
                                : "The noise test was ended during its start, before its window opened");
    });
    m_steps.Run();
}

std::string CNoiseTest::ChangedText(const std::string& now)
{
    return ChangedSettingsText("the device's oscilloscope settings", now);
}

void CNoiseTest::ReadNoiseInputs(INoiseCollectionView& view)
{
    double fano = CNoiseCalc::kDefaultFano;
    int gainIndex = -1;
    view.ReadNoiseInputs(fano, gainIndex);
    m_calc.fanoValue = CNoiseCalc::EffectiveFano(fano);
    m_calc.sampleMode = gainIndex < 0 || gainIndex > 2 ? 2 : gainIndex;
}

std::string CNoiseTest::StatusText() const
{
    return CStringFormatter::Format("Packets:%d G:%d B:%d MSecs:%d", m_calc.packets, m_calc.goodTraces,
                                    m_calc.badTraces, static_cast<int>(m_calc.elapsed));
}

void CNoiseTest::ShowFigures(INoiseCollectionView& view)
{
    view.ShowFigures(m_calc.FormatNoise(m_calc.average, m_calc.energy != 0, m_calc.blocks),
                     CNoiseCalc::FormatValue(m_calc.mean), CNoiseCalc::FormatValue(m_calc.stdDev), StatusText());
}

bool CNoiseTest::IsBadTrace(const std::uint8_t* trace)
{
    for (int i = 0; i < 16; ++i)
        if (trace[i] != 0)
            return false;
    return true;
}

void CNoiseTest::OnTrace(INoiseCollectionView& view, const std::uint8_t* trace)
{
    // Taken after the device was lost (restarted: under its own settings),
    // or while its settings are found other than those shown, a trace is no
    // measurement of the test's.
    if (m_end.DeviceLost() || m_settingsCheck.Differs())
        return;
    CNoiseCalc& c = m_calc;
    const int wanted = c.blocksPerPass * CNoiseCalc::kBlockTraces;
    if ((c.blocks >= wanted && c.goodTraces > 32) || c.goodTraces > 4096 ||
        c.GetElapsedMs(c.start) > kRestartAfterMs) {
        ReadNoiseInputs(view);
        c.Reset();
        c.start = c.GetTimeMs();
    }
    c.packets += 1;
    c.elapsed = c.GetElapsedMs(c.start);
    const bool bad = IsBadTrace(trace);
    if (bad) {
        c.badTraces += 1;
    } else {
        c.goodTraces += 1;
        c.AddTrace(trace);
    }
    if (c.showTraces)
        view.ShowTrace(trace, !bad);
    ShowFigures(view);
}

void CNoiseTest::CollectNoiseTraces(INoiseCollectionView& view, bool showTraces, bool fanoSelected,
                                    bool rmsSelected, bool continuous)
{
    CNoiseCalc& c = m_calc;
    if (c.running) {
        StopCollection(view);
        return;
    }
    // The test ends: its window is about to close.
    if (m_end.Ending())
        return;
    c.showTraces = showTraces ? 1 : 0;
    c.Reset();
    c.sampleMode = 2;
    c.fano = fanoSelected ? 1 : 0;
    ReadNoiseInputs(view);
    c.fwhm = rmsSelected ? 0 : 1;
    c.running = 1;
    m_collecting = &view;
    view.ShowBusy(true);
    c.continuous = continuous ? 1 : 0;
    c.blocksPerPass = continuous ? 8 : 1;
    // A poll of an earlier collection that is still under way ends nothing
    // of this one.
    ++m_collection.id;
    // Its first trace is asked once the device is found to hold the
    // settings the window shows.
    m_settingsCheck.Drop();
    m_settingsCheck.DueNow();
    BeginRound();
    NextPoll(view);
}

void CNoiseTest::StopCollection(INoiseCollectionView& view)
{
    if (m_calc.running)
        EndCollection(view);
}

void CNoiseTest::BeginRound()
{
    m_calc.Reset();
    m_calc.start = m_calc.GetTimeMs();
    m_collection.pass = 0;
    BeginPass();
}

void CNoiseTest::BeginPass()
{
    m_calc.badTraces = m_calc.goodTraces = m_calc.packets = 0;
    m_collection.poll = 0;
    m_collection.extra = 0;
    m_collection.extraPolls = false;
}

void CNoiseTest::EndCollection(INoiseCollectionView& view)
{
    m_calc.running = 0;
    m_calc.showTraces = 0;
    m_collecting = nullptr;
    m_settingsCheck.Drop();
    ++m_collection.id;
    view.ShowBusy(false);
}

bool CNoiseTest::CheckSettingsFirst(INoiseCollectionView& view)
{
    if (!m_settingsCheck.Due())
        return false;
    // What the check hears moves nothing on once its collection has ended
    // (Drop) or the test ends.
    const std::uint64_t collection = m_collection.id;
    const auto current = [this, collection] {
        return m_collection.id == collection && m_calc.running && !m_end.Ending();
    };
    m_settingsCheck.Ask(
        [this, &view, current] {
            if (!current())
                return;
            m_host.procedures.DeviceFoundAsLeft();
            NextPoll(view);
        },
        [this, current](const std::string& now) {
            if (current())
                m_host.procedures.SettingsChangedElsewhere(ChangedText(now));
        });
    return true;
}

void CNoiseTest::NextPoll(INoiseCollectionView& view)
{
    if (CheckSettingsFirst(view))
        return;
    CNoiseCalc& c = m_calc;
    Collection& at = m_collection;
    const int wanted = c.blocksPerPass * CNoiseCalc::kBlockTraces;
    const std::uint64_t id = at.id;
    const auto poll = [this, &view, id] {
        view.Poll([this, &view, id] {
            if (m_collection.id != id || !m_calc.running)
                return;
            if (!m_collection.extraPolls && m_calc.badTraces >= kBadTracesPerWantedTrace * m_calc.blocksPerPass *
                                                                    CNoiseCalc::kBlockTraces) {
                // A device that sends only bad traces would keep the pass
                // polling for ever.
                const std::string text =
                    "The device sends only bad traces; the noise collection was stopped.\n" + StatusText();
                EndCollection(view);
                view.ShowError(text);
                return;
            }
            NextPoll(view);
        });
    };
    while (c.running && at.id == id) {
        if (!at.extraPolls) {
            if (at.poll < wanted + c.badTraces) {
                ++at.poll;
                poll();
                return;
            }
            at.extraPolls = true;
        }
        if (c.goodTraces < wanted && at.extra < kExtraPolls) {
            ++at.extra;
            poll();
            return;
        }
        // The pass is over.
        ShowFigures(view);
        if (c.goodTraces < wanted)
            view.ShowError("Error: \n" + StatusText());
        // The error box is modal: the operator may have stopped the
        // collection, or closed the window, while it was up.
        if (!c.running || at.id != id)
            return;
        if (++at.pass < wanted) {
            BeginPass();
            continue;
        }
        if (!c.continuous)
            break;
        BeginRound();
    }
    if (c.running && at.id == id)
        EndCollection(view);
}
