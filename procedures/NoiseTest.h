#pragma once
// The noise test without its window: starting it (the device's scope
// settings saved and replaced by the noise settings, the oscilloscope
// opened in noise mode), the collection of traces into the noise
// calculator, each trace's rules (bad traces, restarts), and the end of the
// test (the saved settings sent back).
#include "procedures/NoiseCalc.h"
#include "procedures/ProcedureHost.h"
#include "procedures/ProcedureSteps.h"
#include "procedures/SettingsCheck.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The calibration the noise figures are given in.
struct CNoiseCalibration {
    double evPerChannel = 0; // at 8192 channels
    bool enabled = false;    // values shown in energy
    double channels = 0;     // of the active spectrum
};

// The hub's noise-test flags and the oscilloscope window.
class INoiseTestHost {
public:
    virtual ~INoiseTestHost() = default;
    virtual bool NoiseTestActive() = 0;
    virtual void SetNoiseTestActive(bool active) = 0;
    // The calibration of the active spectrum.
    virtual CNoiseCalibration ActiveCalibration() = 0;
    // The window's noise mode on, with the figures' calibration and unit.
    virtual void EnterNoiseMode(const CNoiseCalibration& calibration, const std::string& unit) = 0;
    // Noise mode off; a capture still pending is given up.
    virtual void LeaveNoiseMode() = 0;
    // The test sent the noise settings: the window skips refilling its
    // controls from the read-back that follows.
    virtual void NoiseSettingsSent() = 0;
    virtual void OpenScopeWindow() = 0;
    // Closes the window, which ends the test (EndNoiseTest); nothing when
    // it is not open.
    virtual void CloseScopeWindow() = 0;
};

// The oscilloscope window as the collection uses it.
class INoiseCollectionView {
public:
    virtual ~INoiseCollectionView() = default;
    // Asks the main window for one trace. The trace, if one comes, arrives
    // through OnTrace; `then` runs from the message loop once it has, or
    // once the device's replies to the poll can no longer come. A poll
    // asked while one is under way takes over its end instead of asking
    // the device again. Closing the window drops `then`.
    virtual void Poll(std::function<void()> then) = 0;
    // The Fano edit's number and the scope-gain combo's index (-1: none).
    virtual void ReadNoiseInputs(double& fano, int& gainIndex) = 0;
    virtual void ShowFigures(const std::string& result, const std::string& mean, const std::string& stdDev,
                             const std::string& status) = 0;
    virtual void ShowBusy(bool busy) = 0;
    // Draws one trace (good: the noise colour, else the error colour).
    virtual void ShowTrace(const std::uint8_t* trace, bool good) = 0;
    virtual void ShowError(const std::string& text) = 0;
};

// The test is a procedure under way from Ctrl+T until its window closes and
// the settings it saved are back on the device: F3 ends it; another
// procedure waits for its end. Delete Data and the configuration go through
// between its steps: the counts are not what it measures, and the settings
// it measures the noise of are the operator's to change while watching it.
class CNoiseTest : private IRunningProcedure {
public:
    static constexpr const char* kNoiseSettings = "SCOT=-25;SCOG=16;DACO=SHAPED;DACF=50;AUO1=SCA8;";
    static constexpr double kMaxInputRate = 2000.0;
    static constexpr const char* kRateTooHighFormat = "Input rate (%.0f cps) too high for noise test";
    // Followed by why (ReadbackFailureText) and a full stop.
    static constexpr const char* kNoSettingsText =
        "The noise test was not started: the read-back of the device's oscilloscope settings failed: ";
    static constexpr const char* kStopText = "Please stop noise test before closing dialog.\n\n"
                                             "\tPress \"Preview Noise\"\n\t\tOR\n"
                                             "\t\"Calculate Noise\" to stop noise test.";
    // A pass gives up after this many bad traces per trace it wants.
    static constexpr int kBadTracesPerWantedTrace = 4;
    static constexpr int kExtraPolls = 64;
    static constexpr std::int64_t kRestartAfterMs = 480000;
    // As a collection begins, and this often while it runs, its device is
    // asked for the scope settings the test set, before the next trace: a
    // device that no longer holds them (restarted, which no status shows
    // of a device that counts nothing, or set by another program) is asked
    // once more, the second period after what was asked of it before is
    // carried out, and then ends the test.
    static constexpr std::int64_t kSettingsCheckMs = CSettingsCheck::kEveryMs;
    static constexpr std::int64_t kSettingsConfirmMs = CSettingsCheck::kConfirmMs;

    static constexpr const char* kName = "the noise test";

    CNoiseTest(const CProcedureHost& host, INoiseTestHost& noiseHost, CNoiseCalc& calc);
    ~CNoiseTest() override;
    CNoiseTest(const CNoiseTest&) = delete;
    CNoiseTest& operator=(const CNoiseTest&) = delete;

    // Ctrl+T. Does nothing without a connection, while a test is active or
    // starting, or for model code 8. The start goes on as steps once this
    // returns: the window opens once the device has answered.
    void RunNoiseTest();
    // Whether RunNoiseTest would start a test (and so delete the live
    // counts) now.
    bool CanStart();
    // The oscilloscope window closes: the saved settings go back to the
    // device and the test ends, once the device has them.
    void EndNoiseTest();
    // From Ctrl+T until the end has been carried out.
    bool Running() const { return m_bRegistered; }

    // Preview Noise (showTraces) and Calculate Noise: starts a collection,
    // or stops the one running; none starts while the test ends. A
    // collection goes on a poll at a time, each asked once the one before
    // it has ended.
    void CollectNoiseTraces(INoiseCollectionView& view, bool showTraces, bool fanoSelected, bool rmsSelected,
                            bool continuous);
    // Ends a running collection at once; the end of a poll under way then
    // moves nothing on.
    void StopCollection(INoiseCollectionView& view);
    // A trace that arrived in noise mode.
    void OnTrace(INoiseCollectionView& view, const std::uint8_t* trace);
    // The program read the device's settings back, as it does after every
    // configuration it sends (a setting the window sent, DPP Setup's): what
    // the next check finds is what the window shows.
    void SettingsShownAnew() { m_settingsCheck.ShownAnew(); }
    // A bad trace: one whose first 16 samples are 0. The poll asks for every
    // trace with a re-arm request, so a re-arm reply is the normal answer
    // and says nothing about the trace.
    static bool IsBadTrace(const std::uint8_t* trace);
    // "Packets:%d G:%d B:%d MSecs:%d".
    std::string StatusText() const;
    // F and the sample mode from the window's inputs.
    void ReadNoiseInputs(INoiseCollectionView& view);
    // The device's scope settings read at the test's start, which its end
    // sends back (empty: none came).
    const std::string& SavedScopeSettings() const { return m_strSavedScopeSettings; }

private:
    // ---- IRunningProcedure ----
    std::string ProcedureName() const override { return kName; }
    std::string HowToEnd() const override { return "F3 or the oscilloscope window's Close"; }
    bool LetsDeviceCommandsThrough() const override { return true; }
    void EndByOperator() override;
    // The collection stops at once: no trace taken after the loss counts,
    // a restarted device's settings being its own again. Then the test
    // ends as F3 ends it, sending nothing more to the device.
    void EndForLostDevice(DeviceLoss loss) override;
    // The test ends: its collection stopped and its window closed (the
    // saved settings sent back unless the device was lost), and the
    // operator told what was done once what was asked of the device
    // before is carried out.
    void EndWith(const CEndCause& cause);
    // The same for a device whose settings changed, not by this program
    // (why, in the operator's words).
    void EndForChangedSettings(const std::string& why) override;

    // Why the test ends when its device holds other scope settings than
    // those it set (now, as the device gave them).
    static std::string ChangedText(const std::string& now);
    // Nothing of the test is left: it is no longer under way, and then the
    // operator is told `told` (unless empty).
    void Unregister(const std::string& told = std::string(), unsigned style = 0);
    // Sends the saved settings back (while the test is active, unless the
    // device was lost) and leaves noise mode.
    void RestoreScopeSettings();

    // Where a collection stands between two polls: the round of passes, the
    // pass within it, and the poll within the pass (its first polls, then
    // the extra ones that make up for traces that did not come).
    struct Collection {
        std::uint64_t id = 0;
        int pass = 0;
        int poll = 0;
        int extra = 0;
        bool extraPolls = false;
    };
    // Asks the next poll of the collection, or ends a pass, a round or the
    // collection: what the loop of polls did, a poll's end at a time.
    void NextPoll(INoiseCollectionView& view);
    // Before a poll: when a check of the device's scope settings is due,
    // it is asked and the collection goes on (NextPoll) once the device
    // holds what the window shows; true when it waits for that.
    bool CheckSettingsFirst(INoiseCollectionView& view);
    void BeginRound();
    void BeginPass();
    void EndCollection(INoiseCollectionView& view);
    void ShowFigures(INoiseCollectionView& view);
    // Once the read-back after the clear has brought the settings to save:
    // the rate checked, the acquisition stopped, noise mode on and (steps)
    // the noise settings sent and the window opened.
    void EnterNoiseTest();

    std::string m_strSavedScopeSettings;

    // The test's door to the device (the host's device is it).
    CProcedureDoor m_door;
    CProcedureHost m_host;
    INoiseTestHost& m_noiseHost;
    CNoiseCalc& m_calc;
    Collection m_collection;
    // The window whose collection runs (null: none runs).
    INoiseCollectionView* m_collecting = nullptr;
    // Whether the device still holds the scope settings the test set (as
    // last found to be those the window shows); no trace counts while they
    // are asked once more.
    CSettingsCheck m_settingsCheck;
    bool m_bRegistered = false;
    // The start, from the clear to the window, and the end: moved on by
    // the device's answers, never by a wait that runs the program's
    // messages.
    CProcedureSteps m_steps;
    CProcedureEnd m_end;
};
