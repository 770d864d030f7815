#pragma once
// The repeat run: a chain of acquisitions with the same presets. Each
// finished acquisition becomes one numbered spectrum file and one row of the
// CSV log; then the data is cleared and the next acquisition started, until
// the loop count is reached. A resolution test sends the next peaking time
// of the sweep list before each restart; a sample-changer run asks the
// changer for the next sample, waits until it is in place and sends that
// sample's command.
//
// The run is its own: it begins from the operator's start (the stored
// settings, fixed as it begins) or from the sample changer's run (its
// samples), starts each step's acquisition itself through its door, and
// keeps its plan, its step count and the sweep's index. Settings edited
// while it runs are the next run's. What became of each step it hears from
// the session's news (its start taken, refused or never answered, its
// preset reached, its counts cleared by another program, the device lost),
// and it alone decides what that means for the run. What a step does
// between two acquisitions (saving, the sample changer's moves, the pause,
// the restart) is a sequence of steps moved on by its pauses and the
// device's answers; from its begin to its end the run is the procedure
// under way, which F3 ends: no later step runs, and the files it saved are
// kept. UI thread only.
#include "core/AscRunState.h"
#include "platform/WinTypes.h"
#include "procedures/ProcedureHost.h"
#include "procedures/ProcedureSteps.h"
#include "procedures/SpectrumLog.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The sample changer's run whose samples a repeat run measures: what the
// repeat run reads of it and tells it as its steps go.
class ISampleChangerRun {
public:
    virtual ~ISampleChangerRun() = default;
    // The samples' device commands (entry n: sample n, from 0).
    virtual const std::vector<std::string>& SampleCommands() const = 0;
    // Where the run stands now (ASC_STATE_*), the sample it is at (from 0)
    // and, while the changer is waited for, the seconds left.
    virtual void SampleStage(int state, int sample, int secondsLeft = 0) = 0;
    // The changer did not report the next sample in place in time.
    virtual void NextSampleTimedOut() = 0;
};

class CRepeatRun : private IRunningProcedure {
public:
    static constexpr int kSweepLength20MHz = 24;
    static constexpr int kSweepLength80MHz = 26;
    static constexpr int kNextSamplePasses = 480;
    // A pass of the next-sample wait: a pause, then the device's status.
    static constexpr int kNextSamplePassMs = 900;
    static constexpr int kStepWaitMs = 20;
    static constexpr double kSweepFlatTop = 0.2;
    // How often the device is asked for its status in a pause between steps.
    static constexpr std::int64_t kPauseLookMs = 2000;
    // How often a step whose counts another program cleared is measured
    // again before the run gives it up.
    static constexpr int kMostMeasuresOfAStep = 3;
    // The device's settings and status asked before a run is decided, in
    // all (a request lost on the way is asked again; one refused is not).
    static constexpr int kDecideAsks = 4;

    static constexpr const char* kName = "the repeat run";
    static constexpr const char* kSampleChangerName = "the sample-changer run";
    static constexpr const char* kLossText =
        "when the repeat run begins, which deletes the live counts and resets the time";
    static constexpr const char* kAskText = "Begin the repeat run anyway?";
    // Followed by what did not come, and why (ReadbackFailureText).
    static constexpr const char* kNotComeText = "The repeat run did not begin: ";
    // Followed by why (ReadbackFailureText).
    static constexpr const char* kNoSweepReadbackText =
        "the read-back of the settings whose peaking time the resolution sweep sets failed: ";

    CRepeatRun(const CProcedureHost& host, IPeakingTimes& peakingTimes);
    ~CRepeatRun() override;

    // Before the operator's Start, with repeats enabled. A run the device
    // cannot make as it is (no preset, delta mode, an older model) is
    // refused with the reason, and nothing starts: the operator asked for a
    // run, not for a single acquisition. A run deletes the live counts as
    // it begins, so counts kept nowhere else are asked about, and so are
    // files of an earlier run it would write over. False: nothing starts.
    bool MayBeginRun();
    // The same, decided on what the device answers now: what the decision
    // rests on (the model its status names, the presets its settings hold)
    // may not have come since the connect, so its status and settings are
    // asked first (a request lost on the way is asked again), and `then`
    // hears from the message loop whether the run begins (BeginRun). When
    // they do not come, the operator is told that they did not, and
    // nothing starts. Without repeats, or while the device acquires or is
    // not connected, `then` hears true at once.
    void DecideBeginThen(std::function<void(bool begin)> then);

    // Why a run cannot begin with the device as it is, and what the
    // operator can do about it; for a sample-changer run or a plain one.
    static std::string CannotBeginText(CSpectrumLog::Obstacle obstacle, bool sampleChanger);

    // The numbered files a run of `loops` steps named after `prefix` would
    // write in `folder` that are there already (an earlier run's).
    static std::vector<std::string> EarlierFiles(const std::string& folder, const std::string& prefix, int loops);
    // Asked before a run begins: true when it writes over none of them, or
    // the operator agreed that it does.
    static bool MayWriteOverEarlierFiles(const std::vector<std::string>& earlier);

    // The operator's Start with repeats enabled, once decided: a run of the
    // stored settings begins and starts its first step itself (the live
    // counts deleted first). One whose prefix or folder cannot be used is
    // refused with the reason, and nothing starts.
    void BeginRun();
    // The sample changer's run, its first sample's command in, hands its
    // samples over: a run of that plan measures them.
    void BeginForSampleChanger(ISampleChangerRun& changer, const CRepeatPlan& plan);

    // The number of sweep steps of a plan: the loops (plus the first index
    // when that is at least 1), at least 1 and at most the list's length.
    static int SweepSteps(const CRepeatPlan& plan, bool clock80MHz);

    // A run is under way (from its begin to its end).
    bool UnderWay() const;
    // The steps it has finished, and its plan.
    int StepsDone() const { return m_nStepsDone; }
    const CRepeatPlan& Plan() const { return m_plan; }

    // The raw read-back of the sweep's short list, once its reply came,
    // with the step's peaking time and flat top put in.
    std::string m_strSweepReadback;
    // The same as the device gave it, while a sweep has sent another
    // peaking time: what the run's end sends back.
    std::string m_strSweepBefore;

private:
    // The device's status and settings asked (the asks-th time), and the
    // run decided on their answers.
    void AskToDecide(int asks, std::function<void(bool begin)> then);
    // Why a run of that plan cannot save ("": it can).
    std::string CannotSaveText(const CRepeatPlan& plan) const;

    // ---- IRunningProcedure ----
    std::string ProcedureName() const override;
    bool MeasuresRepeats() const override { return true; }
    bool Hear(const CDeviceNews& news) override;
    void EndByOperator() override;
    void EndQuietly() override;
    void EndForLostDevice(DeviceLoss loss) override;
    void EndQuietlyForLostDevice(DeviceLoss loss) override;
    void EndForChangedSettings(const std::string& why) override;
    void EndQuietlyForChangedSettings(const std::string& why) override;
    // An end told to the operator.
    void EndTold(const CEndCause& cause);
    // No later step runs; once the device has carried out what was asked
    // of it, an acquisition of a step is stopped and the peaking time a
    // sweep changed set back (neither for a device lost: nothing more goes
    // to it), a save under way has been written, the run is over, and the
    // operator told what `told` makes of what the end did (nothing when it
    // says nothing: the end is part of the sample changer's).
    void EndWith(std::function<std::string(const CEndOutcome& done)> told, const CEndCause& cause);
    // What the operator is told of an ended run: after which step, why
    // (when given), what it saved and what was set back or not.
    std::string EndedText(int step, int loops, const CEndOutcome& done) const;
    // The settings as they were before the sweep, once it has changed the
    // peaking time: sent back as the device gave them, and forgotten.
    void PutBackPeakingTime();

    // The run under way from here: registered, the live spectrum shown,
    // the sweep set up, the log's header written, and the first step
    // started.
    void Begin();
    // Steps: the device's settings read back for the resolution sweep, and
    // its first peaking time sent; `ready` hears "" once the read-back's
    // answer came, else why it did not (nothing is sent without it).
    void SetupResolutionSweep(std::function<void(const std::string& failure)> ready);
    // Steps: the peaking time of the sweep index sent with the settings
    // read back, and the step's wait.
    void SendSweepPeakingTime();
    // Steps: the live counts deleted and the next step's acquisition
    // started; the session's news of it says whether the device took it.
    void StartStep(unsigned runId);
    // The step's acquisition was taken: its settings are read back, and a
    // step without a preset (which would acquire for ever) ends the run.
    void StepStarted(unsigned runId);
    // The step's acquisition ended at its preset: its final spectrum is
    // read, and it is named, logged and saved; the sweep or the sample
    // changer moves on; the pause; then the next step, or the run's end.
    void StepEnded();
    // Another program cleared the step's counts while it measured: what
    // it counted is gone from the device, so the step is measured again
    // from its start, and the operator is told (`what`: the clear, in the
    // session's words).
    void MeasureStepAgain(const std::string& what);
    // Steps: before the next step is cleared and started, the device's
    // status is asked: a restart in the pause shows in it (the session
    // tells it, and the run ends before anything goes to the restarted
    // unit).
    void CheckDeviceBeforeStep();
    // While the step just started measures, the device is looked at now
    // and then: one found stopped, its preset not reached, and so again by
    // a status asked then, did not measure it (its start was not carried
    // out), and the run ends, told.
    void WatchStep(unsigned runId);
    void LookAtStepIn(unsigned runId, unsigned step, std::int64_t ms);
    // The step looked at is still the one under way.
    bool LookingAtStep(unsigned runId, unsigned step) const;
    // The device, connected, is stopped with its preset not reached.
    bool StepStopped() const;
    // Steps: the pause between steps, the device's status asked now and
    // then meanwhile (a restart in it is told by the session, which ends
    // the run at once).
    void PauseLooking(std::int64_t ms);
    // A status asked, unless the one asked before is not carried out yet.
    void AskStatusUnlessAsked();
    // Steps: before the changer is asked for the next sample, the device
    // is asked how it is (a restart shows) and whether its changer is
    // still enabled: one that is not ends the run, told.
    void CheckChangerBeforeSample();
    // Steps: the changer asked for the next sample and its status followed
    // for up to 480 passes of about a second; the steps after it run once
    // the sample is in place; on a time-out the run ends, told why.
    void WaitForNextAscSample();
    void NextSamplePass(int pass);
    void RequestNextAscSample();
    // The changer did not bring the next sample: the sample changer's run
    // ends, told, with what the device says of its changer.
    void NextSampleNeverCame();
    // Steps: one sample's command through the pending configuration, then
    // its settling time in any case.
    void SendAscSampleCommand(const std::string& command);
    // Where the sample changer's run stands, told to it (nothing for a
    // plain run).
    void Stage(int state, int secondsLeft = 0);

    int SweepLength() const;
    std::string SequenceFileName();
    // A step that saves the live spectrum under fileName; whether it was
    // written is there for the steps after it. A file written is the run's
    // (kept and logged) also when the run was ended while it was saved.
    std::shared_ptr<bool> Save(const std::string& fileName);
    // The saved file's row in the log.
    void Record(const std::string& fileName);
    // The run has made its last step: a plain run begun from the stored
    // settings switches repeats off (unless the operator set them anew
    // meanwhile); it is no longer under way.
    void EndRun();
    // A run given up: no later step of it runs.
    void Abandon();
    // The run ends at a step whose spectrum was not saved, and says so.
    void EndAsNotSaved(const std::string& fileName);
    // The sample changer's run this run measures for is over, as failed
    // for the reason given: it hears it at once and ends.
    void FailAscRun(const std::string& reason);
    bool ChangesPeakingTime() const;
    // Whether the run that asked is still the one under way.
    bool StillRunning(unsigned runId) const;
    // The step's acquisition: the session's number of it (0: none started
    // yet), and whether the news of its start is awaited.
    bool IsStepAcquisition(unsigned acquisition) const;

    // The run's door to the device (the host's device is it).
    CProcedureDoor m_door;
    CProcedureHost m_host;
    // Counts the runs begun, so that a step can tell its run from a newer one.
    unsigned m_runId = 0;
    // The run under way: its plan, the steps it has finished, the sweep's
    // index, and the sample changer's run it measures for (null: none).
    CRepeatPlan m_plan;
    int m_nStepsDone = 0;
    int m_nSweepIndex = 0;
    ISampleChangerRun* m_changer = nullptr;
    // A plain run begun from the stored settings: its end switches repeats
    // off, as the operator left them.
    bool m_bFromSettings = false;
    // The start of the step asked, its news awaited; and the session's
    // number of the step's acquisition (0: none known).
    bool m_bStartAsked = false;
    unsigned m_nStepAcquisition = 0;
    // How often the step under way was begun again after a clear by
    // another program.
    int m_nMeasuresOfStep = 0;
    // The files the run under way saved.
    std::vector<std::string> m_saved;

    // Saves asked and not written yet, and what waits for them.
    int m_nSavesUnderWay = 0;
    std::function<void()> m_whenSaved;
    // Gone with the run: a save's answer after it finds nothing.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    // A decision on the device's answers is under way.
    bool m_bDeciding = false;
    // Counts the steps started and ended, so that a look at the device
    // during a step does nothing once it is over.
    unsigned m_step = 0;
    // A status asked in a pause is not carried out yet.
    bool m_bStatusAsked = false;
    // When the changer was asked for the next sample.
    std::int64_t m_nNextSampleAskedMs = 0;

    IPeakingTimes& m_peakingTimes;
    CProcedureSteps m_steps;
    // The news of a start the run asked for before its end began none
    // while the end goes on.
    CProcedureEnd m_end;
};
