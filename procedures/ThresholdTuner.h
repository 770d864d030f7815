#pragma once
// Threshold tuning: sets the device's slow threshold (THSL) and fast
// threshold (THFA) just above the electronic noise, from spectra taken with
// no source in front of the detector.
//  - TuneThresholds: the device tunes its fast threshold itself; the slow
//    threshold comes from the noise edge of the spectrum.
//  - AdvancedTuneThresholds: both from searches over the noise peak of a
//    fast-channel spectrum and of a normal spectrum, down to its valley.
// The searches move the plot cursor over the channels they examine. UI
// thread only; every wait lets messages through, so status and read-back
// replies arrive during the run.
#include "platform/WinTypes.h"
#include "procedures/ProcedureHost.h"

#include <string>
#include <vector>

class CThresholdTuner {
public:
    static constexpr int kBufferChannels = 16384;
    static constexpr int kFastTuneTimeoutMs = 5000;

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
    // A tuning takes the acquisitions for the noise it measures: not those
    // of a repeat run under way.
    static constexpr const char* kRunUnderWayText =
        "A repeat run is under way: its acquisitions cannot serve the tuning.\n"
        "Tune the thresholds once the run has ended, or after stopping it (MCA/Stop Acquisition, F3).";
    static constexpr const char* kFastTuneErrorText =
        "Tune fast threshold error.\nPlease remove source if present.\nSet thresholds manually if out of auto "
        "tuning range.";
    static constexpr const char* kSlowMemoryErrorText =
        "Tune slow threshold error.\nMemory allocation error.\nPlease try again.";
    static constexpr const char* kFastMemoryErrorText =
        "Tune fast threshold error.\nMemory allocation error.\nPlease try again.";
    static constexpr const char* kSlowTooHighText = "Slow threshold value too high. \n Please check your settings.";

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

    // The two menu commands. Each deletes the live counts, so counts kept
    // nowhere else are asked about first; a tuning refused (not connected,
    // a repeat run under way, the preset reached, the operator's Cancel)
    // changes nothing. An acquisition a tuning started does not outlive it,
    // and is no step of a repeat run: it begins none, and a run's settings
    // stay as they were.
    void TuneThresholds();
    void AdvancedTuneThresholds();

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
    // The channel where the noise peak stops rising.
    int FindPeakEnd(const std::vector<double>& buffer, Variant variant);
    // The valley after the noise peak, at least 1.
    int FindValley(const std::vector<double>& buffer, int start, Variant variant);
    // Sets and (when connected) sends the slow threshold for a channel (0
    // counts as 1).
    void SetSlowThreshold(int channel);
    // k x N / 1024, rounded (k taken as a byte).
    int ChannelsToThreshold(int k) const;

    // 1.0 for FPGA versions up to 7.00, else 2.0.
    static double FastFactor(BYTE fpgaVersion);
    static std::string SlowThresholdCommand(double percent);
    static std::string FastThresholdCommand(double value);

private:
    void ShowCursorAt(int channel);
    void Message(const char* text);
    // Ends with the busy indicator closed, the acquisition the tuning
    // started stopped and the message shown.
    void Fail(const char* text);
    // Start or stop through the operator's command, then wait.
    void StartIfStopped(int waitMs);
    void StopIfAcquiring(int waitMs);
    // Stops the acquisition this tuning started, when it still runs.
    void StopWhatItStarted();
    bool WaitForFastTuning();
    // The device's last status shows the acquisition's preset reached: it
    // does not start again until the data are deleted.
    bool PresetReached() const;
    // Why no acquisition runs for the tuning: the preset is reached, or
    // none was started.
    const char* NoAcquisitionText() const;
    bool MayDeleteCounts();
    // The two sequences, run while the tuning holds the acquisitions.
    void TuneWithDeviceFastThreshold();
    void TuneBothFromNoisePeaks();

    CProcedureHost m_host;
    // An acquisition this tuning started runs.
    bool m_bStarted = false;
};
