#pragma once
// Threshold tuning: sets the device's slow threshold (THSL) and fast
// threshold (THFA) just above the electronic noise, from spectra taken with
// no source in front of the detector.
//  - TuneThresholds: the device tunes its fast threshold itself; the slow
//    threshold comes from the noise edge of the spectrum.
//  - AdvancedTuneThresholds: both from searches over the noise peak of a
//    fast-channel spectrum and of a normal spectrum, down to its valley.
// The searches move the plot cursor over the channels they examine. Each
// tuning is a sequence of steps (CProcedureSteps) carried from one to the
// next by its pauses and the device's answers, so the operator's commands
// come between its steps: while it runs it is the procedure under way, which
// F3 ends (its thresholds set back to what they were before it). UI thread
// only.
#include "platform/WinTypes.h"
#include "procedures/KeptSettings.h"
#include "procedures/ProcedureHost.h"
#include "procedures/ProcedureSteps.h"
#include "procedures/SettingsCheck.h"

#include <optional>
#include <string>
#include <vector>

class CThresholdTuner : private IRunningProcedure {
public:
    static constexpr int kBufferChannels = 16384;
    static constexpr int kFastTuneTimeoutMs = 5000;
    static constexpr int kPeakEndWaitMs = 2;

    static constexpr const char* kName = "the threshold tuning";
    static constexpr const char* kBusyText = "Tuning...please wait";
    static constexpr const char* kNoAcquisitionText =
        "Please start an acquisition then remove the source before setting the thresholds.";
    static constexpr const char* kPresetReachedText =
        "The acquisition's preset is reached, so no acquisition could be started for the tuning.\n"
        "Delete the data (MCA/Delete Data and Reset Time) or raise the preset, then remove the source before "
        "setting the thresholds.";
    // The question asked before a tuning deletes counts kept nowhere else.
    static constexpr const char* kLossText =
        "when the thresholds are tuned, which deletes the live counts and resets the time";
    static constexpr const char* kAskText = "Tune the thresholds anyway?";
    static constexpr const char* kFastTuneErrorText =
        "Tune fast threshold error.\nPlease remove source if present.\nSet thresholds manually if out of auto "
        "tuning range.";
    static constexpr const char* kSlowMemoryErrorText =
        "Tune slow threshold error.\nMemory allocation error.\nPlease try again.";
    static constexpr const char* kFastMemoryErrorText =
        "Tune fast threshold error.\nMemory allocation error.\nPlease try again.";
    static constexpr const char* kSlowTooHighText = "Slow threshold value too high. \n Please check your settings.";
    // The device went silent while it tuned its own fast threshold.
    static constexpr const char* kNoAnswerText =
        "The threshold tuning could not finish: the device stopped answering during its own tuning of the fast "
        "threshold.";
    // The settings the advanced tuning changes on its way, besides the
    // thresholds it is there to set; Orvel-D's presets are others.
    static constexpr const char* kAdvancedKept[] = {"PRER", "PREC", "PRET", "MCAS", "MCAC", "PURE"};
    static constexpr const char* kAdvancedKeptOrvelD[] = {"PRER", "PREC", "PREL"};

    // The two search variants: A for the fast threshold, B for the slow
    // threshold of the advanced command.
    enum class Variant { A, B };

    // Per channel count: the stall limits of both variants and the wait per
    // channel of the valley search. A count not in the table: 2, 2, none.
    struct SearchLimits {
        int limitA;
        int limitB;
        int valleyWaitMs;
    };
    static SearchLimits LimitsFor(int channels);

    explicit CThresholdTuner(const CProcedureHost& host);
    ~CThresholdTuner() override;

    // The two menu commands. Each deletes the live counts, so counts kept
    // nowhere else are asked about first; a tuning refused (not connected,
    // another procedure under way, the preset reached, the operator's
    // Cancel) changes nothing. An acquisition a tuning started does not
    // outlive it, and is no step of a repeat run: it begins none, and a
    // run's settings stay as they were. Each returns once the tuning has
    // begun; its steps follow from the message loop.
    void TuneThresholds();
    void AdvancedTuneThresholds();
    // A tuning is under way (or ending).
    bool Running() const { return m_bRunning; }

    // ---- the searches (channels N from the last read-back) ----
    // N, limited to the work buffer.
    int Channels() const;
    // The searches look below L = N x 0.24, truncated.
    int SearchLimit() const;
    // Channels 0..N-1 of the active spectrum; channels it does not hold
    // read as 0. The buffer always holds 16384 values.
    void CopySpectrum(std::vector<double>& buffer);
    // The largest count from L up to N-1.
    double MaxAboveNoise(const std::vector<double>& buffer) const;
    // The noise edge below L for the level (the simple command).
    int FindThresholdChannel(const std::vector<double>& buffer, double level);
    // The channel where the noise peak stops rising; the channels it
    // examined, in order, are added to `examined` when given.
    int FindPeakEnd(const std::vector<double>& buffer, Variant variant, std::vector<int>* examined = nullptr) const;
    // The valley after the noise peak, at least 1; the same for the
    // channels examined.
    int FindValley(const std::vector<double>& buffer, int start, Variant variant,
                   std::vector<int>* examined = nullptr) const;
    // Sets and (when connected) sends the slow threshold for a channel (0
    // counts as 1).
    void SetSlowThreshold(int channel);
    // k x N / 1024, rounded (k taken as a byte).
    int ChannelsToThreshold(int k) const;

    // 1.0 for FPGA versions up to 7.00, else 2.0.
    static double FastFactor(BYTE fpgaVersion);
    static std::string SlowThresholdCommand(double percent);
    static std::string FastThresholdCommand(double value);
    // A threshold as the device read it back ("1.953", "10.25"): up to
    // four decimals, at least two.
    static std::string ThresholdText(double value);

private:
    // ---- IRunningProcedure ----
    std::string ProcedureName() const override { return kName; }
    void EndByOperator() override;
    void EndForLostDevice(DeviceLoss loss) override;
    void EndForChangedSettings(const std::string& why) override;
    // No later step runs; unless the device was lost, the acquisition is
    // stopped and every setting the tuning changed set back (the
    // thresholds among them); the operator is told after which step it
    // ended, and why, and what was set back or not.
    void EndWith(const CEndCause& cause);
    // The settings compared before each change, for the model.
    static std::vector<std::string> CheckedKeys(bool orvelD);
    // Steps: the device's status asked, and the settings it holds compared
    // with what the tuning found and set (CheckDeviceSteps): a restart or
    // another's change ends the tuning before it changes the device again.
    void CheckDevice();

    void ShowCursorAt(int channel);
    // The step the tuning is at, as the operator reads it (numbered from
    // 1 of m_stages).
    void Stage(int number, const char* text);
    void Message(const char* text);
    // Whether a tuning may begin now (the operator told why not).
    bool MayBegin(const char* command);
    // The tuning under way from here: the procedure the operator's
    // commands find, holding the acquisitions, with the thresholds the
    // device had before it remembered.
    void Begin();
    // What a tuning leaves of itself once it is over.
    void Settle();
    // Its steps are over: it is no longer under way, and then the operator
    // is told why it failed, when it did.
    void Finish();
    // What the steps do from here on: the busy indicator closed, the
    // acquisition the tuning started stopped, the settings it changed on
    // its way set back, and the message shown once it is over.
    void Fail(const std::string& text);
    // Steps: the settings the tuning changed on its way (not the
    // thresholds it set) sent back, and DELTA mode as it was.
    void PutBackSettings();
    // Steps: start or stop through the operator's command, then a pause.
    void StartIfStopped(int pauseMs);
    void StopIfAcquiring(int pauseMs);
    // The operator's command when the acquisition is in that state.
    void ToggleIn(int state, int pauseMs);
    // Stops the acquisition this tuning started, when it still runs.
    void StopWhatItStarted();
    // Steps: the device's own fast-threshold tuning asked for and its
    // status followed until it says done (failed after five seconds).
    void TuneFastThresholdOnDevice();
    void CheckFastTuning();
    // The device's tuning had its five seconds: whether the device still
    // answers decides what the operator is told.
    void FastTuningTimedOut();
    // The device has said that its tuning is done, or has had its five
    // seconds.
    bool DeviceTuningOver() const;
    // Steps: its status followed until then.
    void AwaitDeviceTuning();
    // The cursor moved over the channels a search examined, one after the
    // other with a pause of waitMs between them.
    void ShowSweep(const std::vector<int>& channels, int waitMs);
    // The active spectrum copied and searched from its noise peak's end to
    // its valley, and the searches shown; false when no buffer could be had
    // (the tuning fails with memoryError).
    bool SearchValley(Variant variant, const char* memoryError, int& valley);
    // DELTA mode off (with its settling pause) when it is on.
    void DeltaOff();
    void SendConfiguration(const std::string& commands);
    // The device's last status shows the acquisition's preset reached: it
    // does not start again until the data are deleted.
    bool PresetReached() const;
    // Why no acquisition runs for the tuning: the preset is reached, or
    // none was started.
    const char* NoAcquisitionText() const;
    bool MayDeleteCounts();
    // What the tuning changed that its end sets back: the settings it
    // changed on its way, and the thresholds too when asked.
    std::string RestoreCommands(bool thresholds) const;
    // The steps of the two sequences.
    void TuneWithDeviceFastThreshold();
    void TuneBothFromNoisePeaks();

    // The tuning's door to the device (the host's device is it).
    CProcedureDoor m_door;
    CProcedureHost m_host;
    CProcedureSteps m_steps;
    CProcedureEnd m_end;
    // What the device is to hold between the tuning's changes.
    CSettingsCheck m_check;
    bool m_bRunning = false;
    // Why the tuning failed, told once it is over.
    std::string m_failure;
    // An acquisition this tuning started runs.
    bool m_bStarted = false;
    bool m_bSwitchedDelta = false;
    // DELTA mode was on before the tuning switched it off.
    bool m_bDeltaWasOn = false;
    // What the step under way does, as the operator reads it.
    std::string m_stage;
    int m_stageNumber = 0;
    int m_stages = 0;
    // The thresholds before the tuning (the fast one < 0: not known), and
    // whether the tuning changed them.
    double m_slowBefore = 0;
    double m_fastBefore = -1;
    bool m_bSlowChanged = false;
    bool m_bFastChanged = false;
    // The device was asked to tune its fast threshold and has not said
    // that it is done; when it was asked.
    bool m_bDeviceTuning = false;
    std::int64_t m_lookFrom = 0;
    int m_nTuneWaits = 0;
    // The advanced tuning's fast-channel spectrum is set on the device: the
    // command that puts the normal one back.
    std::string m_normalSpectrum;
    // The settings the advanced tuning changes, as read back before it
    // changed them; set back once it has.
    CKeptSettings m_kept;
    bool m_bKeptChanged = false;
    double m_fastFactor = 2.0;
    std::vector<double> m_buffer;
};
