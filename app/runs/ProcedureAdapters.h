#pragma once
// What the measurement procedures are given in the running program besides
// the acquisition session itself: the hub's spectra, the plot and the busy
// indicator, the speaker, the configuration pages' peaking-time lists, and
// the oscilloscope's view of the hub.
//
// UI thread only, like the procedures themselves.
#include "procedures/ProcedureHost.h"
#include "procedures/dialogs/ScopeFrame.h"

#include <functional>
#include <string>

class QWidget;

// What the procedures ask of the main window that holds them: the window
// their own windows stand over (its shortcuts reach the oscilloscope too),
// its help, its full horizontal range, and its question before the live
// counts are lost (as Exit asks it).
struct CProcedureWindow {
    QWidget* window = nullptr;
    std::function<void()> help;
    std::function<void()> fullHorizontalRange;
    std::function<bool(const std::string& loss, const std::string& ask)> mayLoseLiveCounts;
    // The busy indicator the session shows while it waits.
    std::function<void(const std::string& text)> showBusy;
    std::function<void()> closeBusy;
};

// The live spectrum (slot 0) and the active one of the hub's spectra list.
class CHubProcedureSpectra : public IProcedureSpectra {
public:
    explicit CHubProcedureSpectra(const CProcedureWindow& window) : m_window(window) {}

    // Saves the live spectrum under path, once the device's configuration
    // has been read: done hears, from the program's message loop, whether it
    // was written (a failure is told to the operator).
    void SaveLiveSpectrum(const std::string& path, std::function<void(bool saved)> done) override;
    CLogSpectrum DescribeLiveSpectrum() override;
    void ShowLiveSpectrum() override;
    int CopyActiveCounts(double* buffer, int count) override;
    // The main window's question, as Exit asks it.
    bool MayDeleteLiveCounts(const std::string& loss, const std::string& ask) override;

private:
    const CProcedureWindow& m_window;
};

// The plot's range and cursor, and the busy indicator the session's
// windows show.
class CFrameProcedureDisplay : public IProcedureDisplay {
public:
    explicit CFrameProcedureDisplay(const CProcedureWindow& window) : m_window(window) {}

    void FullHorizontalRange() override;
    void SetCursorChannel(int channel) override;
    void ShowBusy(const std::string& text) override;
    void CloseBusy() override;

private:
    const CProcedureWindow& m_window;
};

// The desktop's bell: it has one sound, whatever the frequency asked for.
class CDesktopBeeper : public IBeeper {
public:
    void Beep(int frequency, int ms) override;
};

// The Shaping page's peaking-time and flat-top lists.
class CConfigPeakingTimes : public IPeakingTimes {
public:
    std::string PeakingTimeText(bool clock80MHz, int index) override;
    std::string FlatTopText(bool clock80MHz, int index, double requested) override;
};

// The oscilloscope's part of the hub (parameter table, trace, noise-test
// flags and saved settings) and the help; the clock the configuration names
// is the device record's (the session's, lent to read).
class CHubScopeFrame : public IScopeFrame {
public:
    CHubScopeFrame(IDeviceScopeTrace& device, const CDeviceDataRecord& record) : m_device(device), m_record(record) {}

    DppParamTable Params() override;
    bool ConfigLoaded() override;
    bool Config80MHz() override;
    const std::uint8_t* ScopeTrace() override;
    bool NoiseTestActive() override;
    void SetNoiseTestActive(bool active) override;
    CNoiseCalibration ActiveCalibration() override;
    void ShowHelp(int contextId) override;

private:
    IDeviceScopeTrace& m_device;
    const CDeviceDataRecord& m_record;
};
