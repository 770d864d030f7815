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

CNoiseTest::CNoiseTest(const CProcedureHost& host, INoiseTestHost& noiseHost, CNoiseCalc& calc)
    : m_host(host), m_noiseHost(noiseHost), m_calc(calc), m_steps(host.clock, host.device)
{
}

bool CNoiseTest::CanStart()
{
    return m_host.device.IsConnected() && !m_noiseHost.NoiseTestActive() && !m_steps.Running() &&
           m_host.profile.device_type != MODEL_ORVELD;
}

void CNoiseTest::RunNoiseTest()
{
    // A start under way is one start: Ctrl+T again meanwhile does nothing.
    if (!CanStart())
        return;
    m_host.device.Clear();
    // The device carries the clear out in its turn. The read-back asked
    // after it is answered once the clear, and the status that follows it,
    // are in: the rate below is the device's since the clear, not before
    // it. Its answer holds the scope settings the test restores.
    m_strSavedScopeSettings.clear();
    m_steps.AskReadback(REQ_READBACK_STANDARD, true, [this](bool answered, const std::string& raw) {
        if (answered)
            m_strSavedScopeSettings = GetScopeSettingsText(raw);
    });
    m_steps.Do([this] { EnterNoiseTest(); });
    m_steps.Run();
}

void CNoiseTest::EnterNoiseTest()
{
    const double rate =
        CCountRate().GetInputRate(m_host.deviceData.dFastCount, m_host.deviceData.dAccumulationTime);
    if (rate >= kMaxInputRate) {
        AfxMessageBox(CStringFormatter::Format(kRateTooHighFormat, rate));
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

    // A request lost on the way is asked once more.
    if (m_strSavedScopeSettings.empty())
        m_steps.AskReadback(REQ_READBACK_STANDARD, true, [this](bool answered, const std::string& raw) {
            if (answered)
                m_strSavedScopeSettings = GetScopeSettingsText(raw);
        });
    m_steps.Do([this] {
        if (m_strSavedScopeSettings.empty()) {
            // Without the settings to restore, the device's scope is left
            // alone and the test can be started again.
            m_noiseHost.SetNoiseTestActive(false);
            m_noiseHost.LeaveNoiseMode();
            AfxMessageBox(kNoSettingsText, MB_ICONHAND);
            return;
        }
        m_noiseHost.SendNoiseTestSettings();
        // The settings are queued once the window's message has been
        // handled; the read-back asked after them is answered once they are
        // in, and the window opens showing them.
        m_steps.Pause(50);
        m_steps.AskReadback(REQ_READBACK_STANDARD, true, [](bool, const std::string&) {});
        m_steps.Do([this] { m_noiseHost.OpenScopeWindow(); });
    });
}

void CNoiseTest::EndNoiseTest()
{
    if (m_noiseHost.NoiseTestActive()) {
        const std::string saved = m_strSavedScopeSettings;
        if (!saved.empty())
            m_host.device.PostConfiguration(saved, true);
    }
    m_noiseHost.SetNoiseTestActive(false);
    m_noiseHost.LeaveNoiseMode();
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
        // The running loop ends at its next check.
        c.running = 0;
        view.ShowBusy(false);
        return;
    }
    c.showTraces = showTraces ? 1 : 0;
    c.Reset();
    c.sampleMode = 2;
    c.fano = fanoSelected ? 1 : 0;
    ReadNoiseInputs(view);
    c.fwhm = rmsSelected ? 0 : 1;
    c.running = 1;
    view.ShowBusy(true);
    c.continuous = continuous ? 1 : 0;
    c.blocksPerPass = continuous ? 8 : 1;
    const int wanted = c.blocksPerPass * CNoiseCalc::kBlockTraces;
    const int badLimit = kBadTracesPerWantedTrace * wanted;

    bool stop = false;
    do {
        c.Reset();
        c.start = c.GetTimeMs();
        for (int pass = 0; pass < wanted && !stop; ++pass) {
            c.badTraces = c.goodTraces = c.packets = 0;
            for (int k = 0; k < wanted + c.badTraces && c.running; ++k) {
                view.Poll();
                if (c.badTraces >= badLimit) {
                    // A device that sends only bad traces would keep the
                    // pass polling for ever.
                    view.ShowError("The device sends only bad traces; the noise collection was stopped.\n" +
                                   StatusText());
                    c.running = 0;
                }
            }
            for (int extra = 0; c.goodTraces < wanted && extra < kExtraPolls && c.running; ++extra)
                view.Poll();
            if (!c.running) {
                stop = true;
                break;
            }
            ShowFigures(view);
            if (c.goodTraces < wanted)
                view.ShowError("Error: \n" + StatusText());
            if (!c.running)
                stop = true;
        }
    } while (c.continuous && c.running && !stop);
    c.running = 0;
    c.showTraces = 0;
    view.ShowBusy(false);
}
