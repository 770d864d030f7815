#pragma once
// The sample-changer dialog's work, without its window: making sure the
// changer is enabled on the device ("AU34=2;"), the procedure list and the
// procedure file, starting a run (the wait for the changer, the first
// sample's command, then the samples handed to a repeat run that measures
// them), the run's status text on the dialog's 200 ms timer, and stopping.
// The run's record (its state, its samples' commands, the sample it is at)
// is its own; the repeat run inside it (CRepeatRun) tells it where it
// stands as its steps go. While the window is open it hears the device's
// news: a device lost or found changed while no run goes is asked again
// whether its changer is enabled, so the window shows what it holds now.
//
// The dialog implements IAscView and calls the operations below from its
// controls and its timer. What waits for the device (its answers, the
// changer's ready, the settling after a command, the delay before the first
// sample) is a sequence of steps: the window stays with the operator, and
// from Run to its stop the run is the procedure under way.
#include "procedures/AscProcedure.h"
#include "procedures/KeptSettings.h"
#include "procedures/MruProcedureList.h"
#include "procedures/ProcedureHost.h"
#include "procedures/ProcedureSteps.h"
#include "procedures/RepeatRun.h"
#include "procedures/SpectrumLog.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IAscView {
public:
    virtual ~IAscView() = default;
    // The one-line status.
    virtual void SetStatusLine(const std::string& text) = 0;
    // Every control but Stop, Cancel, the status line and the two text boxes.
    virtual void EnableControls(bool enabled) = 0;
    virtual void EnableRun(bool enabled) = 0;
    // Stop ASC Procedure: usable while a run is under way, and only then.
    virtual void EnableStop(bool enabled) = 0;
    // The run status box, rewritten by every timer tick.
    virtual void SetStatusText(const std::string& text) = 0;
    // The procedure content box.
    virtual void SetContent(const std::string& text) = 0;
    // The procedure drop-down: its names and the selected one (-1: none).
    virtual void SetProcedureNames(const std::vector<std::string>& names, int selected) = 0;
    virtual void ShowFolders(const std::string& procedureFolder, const std::string& spectraFolder) = 0;
    // The status timer (200 ms), which calls CAscRun::OnTimer.
    virtual void StartStatusTimer() = 0;
    virtual void StopStatusTimer() = 0;
};

class CAscRun : private IRunningProcedure, private IDeviceNewsListener, private ISampleChangerRun {
public:
    static constexpr const char* kSetupSection = "ASC Setup";
    static constexpr const char* kReferenceSection = "ASC Reference";
    static constexpr const char* kEnableCommand = kAscEnableCommand;
    static constexpr int kReadyWaitSeconds = 900;
    static constexpr int kStatusTimerMs = 200;
    // Between two status requests of the ready wait.
    static constexpr int kReadyPassMs = 200;

    static constexpr const char* kReadyText = "ASC Ready For Repeat Measurement";
    static constexpr const char* kTryingText =
        "ASC is NOT Enabled, Please remember to add \"AU34=2;\" to VN2 Configuration (Attempting to set...)";
    static constexpr const char* kEnabledNowText = "ASC is Enabled, ASC Ready For Repeat Measurement";
    static constexpr const char* kNotEnabledText =
        "ASC is NOT Enabled, Please remember to add \"AU34=2;\" to VN2 Configuration";
    // Followed by why (ReadbackFailureText).
    static constexpr const char* kNoEnableReadbackText =
        "ASC not usable: the read-back of the changer's enable (AU34) failed: ";
    static constexpr const char* kOpenAgainText = " Close this window and open it again to try once more.";
    static constexpr const char* kReadyTimeoutText = "ASC Timeout Waiting For ASC Ready";
    // A run refused because the changer is not enabled.
    static constexpr const char* kNotEnabledRunText =
        "The sample-changer run did not begin: the device's sample changer is not enabled";
    // A run refused because the changer's enable could not be read;
    // followed by why (ReadbackFailureText).
    static constexpr const char* kNoEnableRunText =
        "The sample-changer run did not begin: the read-back of the changer's enable (AU34) failed: ";
    // The question asked before a run deletes counts kept nowhere else.
    static constexpr const char* kLossText =
        "when the sample-changer run begins, which deletes the live counts and resets the time";
    static constexpr const char* kAskText = "Run the procedure anyway?";

    // repeat: the repeat run that measures the samples.
    CAscRun(const CProcedureHost& host, IAscView& view, CRepeatRun& repeat);
    ~CAscRun() override;

    // Opening: the procedure list, the folders, and the changer enabled on
    // the device (enabled once more when it is not). The procedure the list
    // shows selected is loaded, as if it had been picked: its content shows
    // and Run follows it while the changer is enabled. The controls stay
    // disabled until the device has answered. From here until the window
    // closes (Close, Done, Cancel) it hears the device's news.
    void Open();
    // A name chosen in the drop-down: moved to the front of the list and
    // its file (in the procedure folder) loaded. A name that is not a bare
    // file name is refused.
    void SelectProcedure(const std::string& name);
    // Reads both sections of a procedure file; Run is enabled only when both
    // were read.
    bool LoadProcedure(const std::string& path);
    void CreateProcedureList();
    void ClearProcedureList();
    // The folders as the two edits hold them, taken before the run, the
    // procedure list and a procedure's file use them: what the window shows
    // is what is used. An empty procedure folder means its default folder,
    // an empty spectra folder the spectra folder in use.
    void TakeFolders(const std::string& procedureFolderText, const std::string& spectraFolderText);
    // The "..." buttons: the folder dialog starts at the edit's folder.
    void BrowseSpectraFolder(const std::string& editText);
    void BrowseProcedureFolder(const std::string& editText);

    // A run: its spectra folder made, the operator asked when the live
    // counts it deletes are kept nowhere else, then (as steps) the changer
    // found enabled (enabled once more when it is not), its ready awaited
    // and the samples handed to the repeat run.
    void RunProcedure();
    // No later step of the run goes, the acquisition is stopped and the
    // repeat run inside it ended; the run is over once the device has
    // carried the stop out.
    void StopProcedure();
    // Stop ASC Procedure (and F3, an outside program's Start/Stop): the
    // procedure stopped, and the status box and line say so, after which
    // sample (the status timer that rewrites them has stopped with it).
    void StopByOperator();
    void OnTimer();
    // Done (the edits' folders are kept) and Cancel; neither stops an
    // acquisition or clears the run state.
    void Done(const std::string& procedureFolderText, const std::string& spectraFolderText);
    void Cancel();
    // The run's record, as the status box shows it.
    const CAscRunState& RunState() const { return m_asc; }
    // The window closes (Cancel, its close, Escape): a run under way ends
    // as Stop ASC Procedure ends it, and the operator is told so (the
    // window that would say it goes); `closed` runs once no procedure of
    // the window is left (now, when none runs). Again while it waits:
    // nothing more.
    void Close(std::function<void()> closed);
    // A run is under way (from Run until its stop is carried out).
    bool UnderWay() const;

    std::string BuildStatusText() const;
    // The run status box's text of a run's record: at sample (from 0), with
    // the delay before a sample, the device's changer enabled or not (as
    // last read), in an acquisition state (ACQ_*).
    static std::string StatusText(const CAscRunState& asc, int sample, double delay, bool changerEnabled,
                                  int acqStatus);
    void UpdateStatusText();


    void LoadSettings();
    void SaveSettings(const std::string& procedureFolderText, const std::string& spectraFolderText);

    std::string strAscProcedureDirectory;
    std::string strAscSpectraDirectory;
    std::string strSpectrumFileExtension;
    std::string strSpectrumFilenameRoot;
    std::string strSpectrumFilePath;
    CMruProcedureList procedureList{kAscProcedures};
    CAscProcedure procedure;

private:
    // ---- IRunningProcedure ----
    std::string ProcedureName() const override;
    std::string HowToEnd() const override;
    bool MeasuresRepeats() const override { return true; }
    // From outside its window (F3, F2, an outside program's Start/Stop):
    // as Stop ASC Procedure, and told in a box too.
    void EndByOperator() override;
    // The run ends as the operator's stop ends it, but nothing more goes to
    // the device; the status line and a box say why.
    void EndForLostDevice(DeviceLoss loss) override;
    void EndForChangedSettings(const std::string& why) override;
    // The repeat run that measures its samples is over: done, or failed
    // (why): the run stops, and its status line and a box say so.
    void RunInsideOver(const std::string& failure) override;

    // ---- IDeviceNewsListener (while the window is open) ----
    // With no run under way, the window asks again whether the changer is
    // enabled: a restarted unit, or another, holds its own settings.
    void DeviceLost(DeviceLoss loss) override;
    void SettingsChangedElsewhere(const std::string& why) override;

    // ---- ISampleChangerRun ----
    const std::vector<std::string>& SampleCommands() const override { return m_asc.sampleCommands; }
    void SampleStage(int state, int sample, int secondsLeft) override;
    void NextSampleTimedOut() override;
    // The run ends (cause) and its status line says how, after which
    // sample; boxToo: a box says it too.
    void EndTold(const CEndCause& cause, bool boxToo);
    // The run fails for its own reason: stopped, the status line says why.
    void FailRun(const std::string& failure);
    // Those inside it end for the same cause.
    void EndInsideFor(const CEndCause& cause);

    // The device conversation, as steps.
    // One command, then its settling time in any case.
    void SendDeviceCommand(const std::string& text);
    // The changer's enable read back; `then` hears whether it is enabled
    // (not when the device did not answer) and how the read-back ended.
    void AskAscEnabled(std::function<void(bool enabled, const CReadbackAnswer& answer)> then);
    void EnableAscOnDevice();
    // Steps: the changer asked whether it is enabled, and enabled once more
    // when it is not; the status line says what the device answered (and,
    // with showReady, the window's controls follow a changer found ready),
    // and `then` hears whether it is enabled now.
    // notRead: why the enable could not be read (empty when it was).
    void MakeSureAscEnabled(std::function<void(bool enabled, const std::string& notRead)> then,
                            bool showReady = true);
    // The changer asked again as the window opened it (no run under way).
    void CheckAscAgain();
    // Up to 900 s of status requests for the changer's ready; `ready` runs
    // once it is, none on a time-out (timedOut set). A stop ends the wait.
    void WaitForAscReady(std::function<void()> ready);
    void ReadyPass(std::function<void()> ready);
    // The changer is ready: the delay, the first sample's command, and the
    // samples handed to the repeat run.
    void BeginFirstSample();
    void StartFirstSample();
    // The window no longer hears the device's news.
    void StopListening();

    // What keeps a run from going on with the device as it is now.
    CSpectrumLog::Obstacle RunObstacle() const;
    static bool SetsAPreset(const CAscProcedure& procedure);
    // A run refused before it began: the reason on the status line and in
    // the status box.
    void RefuseRun(const std::string& reason);
    void StopAcquisitionIfRunning();
    // No run: the changer's state and sample commands gone.
    void ClearRunState();
    // What an end's waiter makes of what the end did: the status line set,
    // and the text of a box ("": none).
    using Told = std::function<std::string(const CEndOutcome& done)>;
    // The run's one ending (StopProcedure among the ways, cause: why): once
    // the stop is carried out and the run is no longer under way, `told`
    // hears what it did (the settings the samples changed set back, or
    // not).
    void Stop(Told told, const CEndCause& cause = CEndCause::Operator());
    // "The sample-changer run was ended after sample 1 of 3" (with no full
    // stop) for the run as it stood when its stop began (the stop resets
    // the sample count); "" when none is under way.
    std::string EndedText();
    void FillProcedureCombo();
    // Loads the procedure of that name from the procedure folder; Run
    // follows it.
    bool LoadNamedProcedure(const std::string& name);
    void BrowseFolder(const std::string& editText, const char* prompt, std::string& member);

    // The run's door to the device (the host's device is it).
    CProcedureDoor m_door;
    CProcedureHost m_host;
    IAscView& m_view;
    CRepeatRun& m_repeat;
    // The run's record, and the sample it is at (from 0).
    CAscRunState m_asc;
    int m_nSample = 0;
    // The window is open: it hears the device's news.
    bool m_bListening = false;
    // Gone with the run: what was posted to it after finds nothing.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    bool m_bTimerRunning = false;
    // EndedText() as the stop under way began.
    std::string m_endedText;
    std::int64_t m_readyWaitStart = 0;
    // The window is closing: it waits for the run's stop.
    bool m_bClosing = false;
    // What waits for the stop under way besides the one that asked it.
    std::vector<Told> m_alsoWhenStopped;
    // The settings the run's sample commands change, as the device held
    // them before the run; put back at its end once a sample's command
    // has gone.
    CKeptSettings m_kept;
    bool m_bSampleSent = false;
    CProcedureSteps m_steps;
    // A stop under way is the one stop: a second one (F3 after Stop ASC
    // Procedure, two outside stops) adds nothing, so that it cannot start
    // the device again.
    CProcedureEnd m_end;
};
