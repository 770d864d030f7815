#pragma once
// The repeat run: a chain of acquisitions with the same presets. Each
// finished acquisition becomes one numbered spectrum file and one row of the
// CSV log; then the data is cleared and the next acquisition started, until
// the loop count is reached. A resolution test sends the next peaking time
// of the sweep list before each restart; a sample-changer run asks the
// changer for the next sample, waits until it is in place and sends that
// sample's command.
//
// The main window calls StartRepeatRun from its acquisition start path and
// OnAcquisitionComplete when a device preset ends an acquisition of the run.
// The run's state lives in the settings profile (m_nRepeatStep,
// m_bRepeatRunning, m_ascRun, m_bResolutionTest, m_nSweepIndex), which the
// sample-changer dialog shares. UI thread only; every wait lets messages
// through, so the operator's Stop and the device's replies are handled
// inside the run.
#include "core/AscRunState.h"
#include "platform/WinTypes.h"
#include "procedures/ProcedureHost.h"
#include "procedures/SpectrumLog.h"

#include <memory>
#include <string>

class CRepeatRun {
public:
    static constexpr int kSweepLength20MHz = 24;
    static constexpr int kSweepLength80MHz = 26;
    static constexpr int kNextSamplePasses = 480;
    static constexpr int kStepWaitMs = 20;
    static constexpr double kSweepFlatTop = 0.2;

    static constexpr const char* kLossText =
        "when the repeat run begins, which deletes the live counts and resets the time";
    static constexpr const char* kAskText = "Begin the repeat run anyway?";
    static constexpr const char* kNoSweepReadbackText =
        "the device did not answer the read-back of the settings whose peaking time the resolution sweep sets";


    CRepeatRun(const CProcedureHost& host, IPeakingTimes& peakingTimes);

    // Before the operator's Start, with repeats enabled. A run the device
    // cannot make as it is (no preset, delta mode, an older model) is
    // refused with the reason, and nothing starts: the operator asked for a
    // run, not for a single acquisition. A start that begins a run has its
    // first step delete the live counts, so counts kept nowhere else are
    // asked about. False: the start is not made.
    bool MayBeginRun();

    // Why a run cannot begin with the device as it is, and what the
    // operator can do about it; for a sample-changer run or a plain one.
    static std::string CannotBeginText(CSpectrumLog::Obstacle obstacle, bool sampleChanger);

    // A run is under way: its acquisition runs, or it is inside a step or
    // its set-up (its pauses, the sample changer's moves). A procedure that
    // would take the acquisitions waits for it to end.
    static bool UnderWay(const CProcedureHost& host);

    // The sample-changer run ends as failed; its window's next tick shows
    // the reason and stops the procedure.
    static void FailAscRun(CAscRunState& asc, const std::string& reason);

    // From the acquisition start path, after the start: begins a run, ends
    // a finished or disabled one, or does nothing during a run's restart.
    void StartRepeatRun();
    // The end of one acquisition of the run: name, log and save the
    // spectrum, step the sweep or the sample changer, pause, and restart or
    // end the run.
    void OnAcquisitionComplete();

    // The device's settings read back for the resolution sweep, and its
    // first peaking time sent; false when the read-back's answer did not
    // come (nothing is sent then).
    bool SetupResolutionSweep();
    void SendSweepPeakingTime();
    // The number of sweep steps: the loops (plus the first index when that
    // is at least 1), at least 1 and at most the list's length.
    int GetRepeatStepCount() const;

    void RequestNextAscSample();
    // Waits up to 480 passes of about a second for the changer's next
    // sample; false on a time-out (timedOut set) or when the sample-changer
    // procedure was stopped meanwhile (timedOut untouched).
    bool WaitForNextAscSample();
    // Sends one sample's command through the pending configuration; waits
    // 500 ms in any case.
    void SendAscSampleCommand(const std::string& command);

    // The raw read-back of the sweep's short list, once its reply came,
    // with the step's peaking time and flat top put in.
    std::string m_strSweepReadback;

private:

    // The start of a run: the live spectrum shown and cleared, the sweep set
    // up, the log's header; then the first step when the acquisition ended
    // meanwhile.
    void BeginRun(const CSpectrumLog& log);
    int SweepLength() const;
    std::string SequenceFileName();
    // The live spectrum saved, then the step's row of the log describing
    // it; false (no row) when the save failed.
    bool Record(const std::string& fileName);
    // The run's flags as an ended run leaves them.
    void EndRun();
    // The run ends at a step whose spectrum was not saved, and says so.
    void EndAsNotSaved(const std::string& fileName);
    bool ChangesPeakingTime() const;
    // After a wait: whether the run that called is still the one under way
    // and still enabled. A run given up meanwhile (the operator's Start/Stop,
    // the sample changer's Stop) is never restarted by its old step.
    bool StillRunning(unsigned runId);

    // Counts the runs begun, so that a step can tell its run from a newer one.
    unsigned m_runId = 0;
    // A run's set-up is under way; an acquisition ended during it.
    bool m_bSettingUp = false;
    bool m_bEndedDuringSetUp = false;

    CProcedureHost m_host;
    IPeakingTimes& m_peakingTimes;
};
