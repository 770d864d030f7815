#include "procedures/AscRun.h"

#include "core/DeviceDataRecord.h"
#include "core/Format.h"
#include "core/INI.h"
#include "core/SProfile.h"
#include "core/StrPath.h"
#include "core/StringUtil.h"
#include "device/Acq.h"
#include "device/DppConstants.h"
#include "device/DppStatus.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "procedures/DeviceCommand.h"
#include "procedures/ProcedureFolder.h"
#include "procedures/ProcedureRule.h"
#include "procedures/ProcedureText.h"
#include "procedures/RepeatRun.h"

#include <algorithm>
#include <memory>

CAscRun::CAscRun(const CProcedureHost& host, IAscView& view, CRepeatRun& repeat)
    : m_door(host.device), m_host(host.Through(m_door)), m_view(view), m_repeat(repeat), m_steps(host.clock, m_door),
      m_end(m_steps, m_door)
{
    m_host.device.SetAscEnabled(false);
}

CAscRun::~CAscRun()
{
    m_host.procedures.StopListening(*this);
    m_steps.End();
    // Its window is gone: nothing of its run is left under way. The repeat
    // run inside ends on its own steps (its acquisition stopped once the
    // device has carried out what it was asked).
    if (m_host.procedures.IsRunning(*this)) {
        m_host.procedures.EndInside(*this);
        ClearRunState();
    }
    m_host.procedures.Finished(*this);
}

void CAscRun::ClearRunState()
{
    m_asc.running = 0;
    m_asc.timedOut = 0;
    m_asc.state = 0;
    m_asc.sampleCommands.clear();
}

// ---- the device conversation ----

void CAscRun::SendDeviceCommand(const std::string& text)
{
    m_steps.Do([this, text] { SendDeviceCommandText(m_host, text); });
    // The device settles after a command, whatever it was.
    m_steps.Pause(kCommandSettleMs);
}

void CAscRun::AskAscEnabled(std::function<void(bool, const CReadbackAnswer&)> then)
{
    // This request's own answer, waited for as long as the link's replies
    // take: a slow device is not taken for one without the changer.
    AskChangerEnable(m_steps, m_host, [this, then](const CReadbackAnswer& answer, bool enabled) {
        // Run waits for a changer known to be enabled: one not known is
        // shown as not enabled.
        if (!answer.Answered())
            m_host.device.SetAscEnabled(false);
        then(enabled, answer);
    });
}

void CAscRun::EnableAscOnDevice()
{
    m_steps.Do([this] { m_asc.state = ASC_STATE_WAITING_FOR_READY; });
    SendDeviceCommand(kEnableCommand);
}

void CAscRun::WaitForAscReady(std::function<void()> ready)
{
    m_readyWaitStart = m_host.clock.NowMs();
    m_view.SetStatusLine(CStringFormatter::Format("%d Seconds left...", kReadyWaitSeconds));
    ReadyPass(std::move(ready));
}

void CAscRun::ReadyPass(std::function<void()> ready)
{
    const int left = kReadyWaitSeconds - static_cast<int>((m_host.clock.NowMs() - m_readyWaitStart) / 1000);
    if (left <= 0) {
        m_asc.timedOut = 1;
        m_view.SetStatusLine(kReadyTimeoutText);
        UpdateStatusText();
        // Said in a box too: the run ends before its first sample, and the
        // window alone would leave it to be noticed.
        Stop([this](const CEndOutcome& done) {
            const std::string text = CStringFormatter::Format("%s: the changer did not report ready within %d "
                                                              "seconds, so %s was stopped before its first sample.",
                                                              kReadyTimeoutText, kReadyWaitSeconds,
                                                              CRepeatRun::kSampleChangerName) +
                                     done.PutBackLines();
            m_view.SetStatusLine(text);
            return text;
        });
        return;
    }
    m_view.SetStatusLine(CStringFormatter::Format("%d Seconds left...", left));
    m_host.device.SendRequest(REQ_STATUS);
    // The status asked is in once the device has carried the request out.
    m_steps.AfterDevice();
    m_steps.Do([this, ready] {
        if (m_host.status.AscSampleReady) {
            m_host.beeper.Beep(880, 200);
            m_asc.state = ASC_STATE_READY;
            m_view.SetStatusLine("");
            return ready();
        }
        m_steps.Pause(kReadyPassMs);
        m_steps.Do([this, ready] { ReadyPass(ready); });
    });
}


// ---- opening, settings and the procedure list ----

namespace {

const char* const kDefaultProcedureFolder = "/ASC/";

// A folder edit's text as a folder member holds it: with its trailing '/',
// or empty when the edit is.
std::string FolderText(const std::string& text)
{
    const std::string folder = TrimWhite(text);
    return folder.empty() ? folder : CStrPath().AddBackslash(folder);
}

// The procedure folder: the default folder when empty.
std::string ProcedureFolderOrDefault(const std::string& text)
{
    const std::string folder = FolderText(text);
    return folder.empty() ? CMruProcedureList::ProgramFolderPlus(kDefaultProcedureFolder) : folder;
}

} // namespace

void CAscRun::LoadSettings()
{
    CINI ini(procedureList.SetIniFileNextToProgram());
    strAscProcedureDirectory = ini.GetString("strAscProcedureDirectory", kSetupSection);
    if (strAscProcedureDirectory.empty())
        strAscProcedureDirectory = CMruProcedureList::ProgramFolderPlus(kDefaultProcedureFolder);
    // Empty: the spectra folder in use, whichever it is when a run begins.
    strAscSpectraDirectory = ini.GetString("strAscSpectraDirectory", kSetupSection);
}

void CAscRun::TakeFolders(const std::string& procedureFolderText, const std::string& spectraFolderText)
{
    strAscProcedureDirectory = ProcedureFolderOrDefault(procedureFolderText);
    strAscSpectraDirectory = FolderText(spectraFolderText);
    m_view.ShowFolders(strAscProcedureDirectory, strAscSpectraDirectory);
}

void CAscRun::SaveSettings(const std::string& procedureFolderText, const std::string& spectraFolderText)
{
    strAscProcedureDirectory = procedureFolderText;
    strAscSpectraDirectory = spectraFolderText;
    CINI ini(procedureList.SetIniFileNextToProgram());
    ini.WriteString(strAscProcedureDirectory, "strAscProcedureDirectory", kSetupSection);
    ini.WriteString(strAscSpectraDirectory, "strAscSpectraDirectory", kSetupSection);
    ini.WriteString(strSpectrumFilePath, "strSpectrumFilePath", kReferenceSection);
    ini.WriteString(strSpectrumFilenameRoot, "strSpectrumFilenameRoot", kReferenceSection);
    ini.WriteString(strSpectrumFileExtension, "strSpectrumFileExtension", kReferenceSection);
}

void CAscRun::FillProcedureCombo()
{
    if (!procedureList.SectionExists())
        return;
    procedureList.Load();
    m_view.SetProcedureNames(procedureList.Entries(), procedureList.Entries().empty() ? -1 : 0);
}

void CAscRun::Open()
{
    FillProcedureCombo();
    LoadSettings();
    m_view.ShowFolders(strAscProcedureDirectory, strAscSpectraDirectory);
    m_view.EnableControls(false);
    m_view.EnableStop(false);
    m_steps.End();
    if (!m_bListening) {
        m_bListening = true;
        m_host.procedures.Listen(*this);
    }
    // The changer is asked about; the window's controls follow its answer.
    MakeSureAscEnabled([this](bool enabled, const std::string&) {
        m_view.EnableRun(false);
        if (!procedureList.Entries().empty()) {
            LoadNamedProcedure(procedureList.Entries().front());
            // Without the changer nothing runs, whatever the procedure.
            if (!enabled)
                m_view.EnableRun(false);
        }
    });
    m_steps.Run();
}

void CAscRun::MakeSureAscEnabled(std::function<void(bool enabled, const std::string& notRead)> then,
                                 bool showReady)
{
    // A read-back the device refused, or never answered, leaves the
    // changer's state unknown: the window says so instead of waiting.
    const auto unknown = [this, then](const CReadbackAnswer& answer) {
        const std::string why = ReadbackFailureText(answer);
        m_view.SetStatusLine(kNoEnableReadbackText + why + "." + kOpenAgainText);
        then(false, why);
    };
    AskAscEnabled([this, then, unknown, showReady](bool enabled, const CReadbackAnswer& answer) {
        if (enabled) {
            if (showReady) {
                m_view.EnableControls(true);
                m_view.SetStatusLine(kReadyText);
            }
            return then(true, {});
        }
        // Asked again, it would be refused again.
        if (answer.Refused())
            return unknown(answer);
        m_view.SetStatusLine(kTryingText);
        m_steps.Pause(1000);
        EnableAscOnDevice();
        m_steps.Pause(1000);
        AskAscEnabled([this, then, unknown, showReady](bool now, const CReadbackAnswer& again) {
            if (now) {
                if (showReady)
                    m_view.EnableControls(true);
                m_view.SetStatusLine(kEnabledNowText);
            } else if (!again.Answered()) {
                return unknown(again);
            } else {
                m_view.SetStatusLine(kNotEnabledText);
            }
            then(now, {});
        });
    });
}

void CAscRun::CheckAscAgain()
{
    if (!m_bListening || UnderWay() || m_steps.Running())
        return;
    m_host.device.SetAscEnabled(false);
    UpdateStatusText();
    m_view.EnableControls(false);
    m_view.EnableRun(false);
    if (!m_host.device.IsConnected()) {
        m_view.SetStatusLine(kNotEnabledText);
        return;
    }
    MakeSureAscEnabled([this](bool enabled, const std::string&) {
        UpdateStatusText();
        // Run follows the procedure loaded, while the changer is enabled.
        if (enabled && !procedureList.Entries().empty())
            LoadNamedProcedure(procedureList.Entries().front());
        else
            m_view.EnableRun(false);
    });
    m_steps.Run();
}

void CAscRun::DeviceLost(DeviceLoss loss)
{
    // A unit that restarted, or another one, holds its own settings: the
    // changer's enable is not known any more (a silent one may still hold
    // it). A run under way ends on its own, and Run asks again.
    if (loss != DeviceLoss::NotResponding)
        m_host.device.SetAscEnabled(false);
    // Heard inside the session's handling: asked once that has returned.
    m_host.clock.After(0, [this, life = std::weak_ptr<int>(m_life)] {
        if (!life.expired())
            CheckAscAgain();
    });
}

void CAscRun::SettingsChangedElsewhere(const std::string&)
{
    DeviceLost(DeviceLoss::Restarted);
}

void CAscRun::SelectProcedure(const std::string& name)
{
    m_view.SetContent("");
    if (!procedureList.Entries().empty()) {
        procedureList.MoveToFront(name);
        m_view.SetProcedureNames(procedureList.Entries(), 0);
    }
    LoadNamedProcedure(name);
}

bool CAscRun::LoadNamedProcedure(const std::string& name)
{
    if (!IsBareFileName(name)) {
        m_view.EnableRun(false);
        m_view.SetContent(NotBareNameMessage("procedure name", name));
        return false;
    }
    // Joined as they stand: the folder carries its '/'.
    return LoadProcedure(strAscProcedureDirectory + name);
}

bool CAscRun::LoadProcedure(const std::string& path)
{
    const bool setup = procedure.ReadSetup(path);
    std::string error = procedure.GetError();
    const bool samples = procedure.ReadSamples(path);
    if (error.empty())
        error = procedure.GetError();
    const bool ok = setup && samples;
    m_view.EnableRun(ok);
    m_view.SetContent(error.empty() ? procedure.m_strDisplayText : procedure.m_strDisplayText + error);
    return ok;
}

void CAscRun::CreateProcedureList()
{
    procedureList.Clear();
    m_view.SetProcedureNames({}, -1);
    std::vector<std::string> names;
    CProcedureFolder(kAscProcedures).ListProcedures(strAscProcedureDirectory, names);
    if (names.empty())
        return;
    m_view.SetProcedureNames(names, 0);
    procedureList.SetEntries(names);
    procedureList.Save();
}

void CAscRun::ClearProcedureList()
{
    procedureList.Clear();
    m_view.SetProcedureNames({}, -1);
}

void CAscRun::BrowseFolder(const std::string& editText, const char* prompt, std::string& member)
{
    std::string folder = BrowseStartFolder(m_host.profile, editText);
    if (!platform::GetPrompter().FolderDialog(prompt, folder))
        return;
    member = CStrPath().AddBackslash(folder);
    m_view.ShowFolders(strAscProcedureDirectory, strAscSpectraDirectory);
}

void CAscRun::BrowseSpectraFolder(const std::string& editText)
{
    BrowseFolder(editText, "Select folder to save spectra files to", strAscSpectraDirectory);
}

void CAscRun::BrowseProcedureFolder(const std::string& editText)
{
    BrowseFolder(editText, "Select folder to start application in", strAscProcedureDirectory);
}

// ---- the run ----

void CAscRun::StopAcquisitionIfRunning()
{
    m_steps.Do([this] {
        if (m_host.device.AcqStatus() != ACQ_ACQUIRING)
            return;
        // A stop, never a toggle: an acquisition that ended meanwhile is
        // not started again.
        m_host.device.StartStopAcquisition(true);
        // The run's status says stopped only once the stop has gone.
        m_steps.AfterDevice();
        m_steps.Do([this] {
            if (m_host.device.AcqStatus() == ACQ_STOPPED)
                m_host.device.UpdateDataFromMca();
        });
    });
}

CSpectrumLog::Obstacle CAscRun::RunObstacle() const
{
    const CLogSpectrum none;
    return CSpectrumLog(m_host.profile, m_host.deviceData, none).RepeatObstacle();
}

bool CAscRun::SetsAPreset(const CAscProcedure& procedure)
{
    const std::vector<std::string> presets = {"PRET", "PRER", "PREL", "PREC"};
    return std::any_of(procedure.m_sampleCommands.begin(), procedure.m_sampleCommands.end(),
                       [&](const std::string& command) { return CommandSetsAnyKey(command, presets); });
}

void CAscRun::RefuseRun(const std::string& reason)
{
    m_asc.failure = reason;
    m_asc.state = ASC_STATE_FAILED;
    m_view.SetStatusLine(m_asc.failure);
    UpdateStatusText();
}

void CAscRun::RunProcedure()
{
    if (UnderWay())
        return;
    CSProfile& p = m_host.profile;
    CAscRunState& asc = m_asc;
    asc.failure.clear();
    // A run the device cannot carry as it is (no sample's acquisition would
    // end by itself, or none would be saved whole) is refused before the
    // changer is asked for anything. Sample commands that set a preset are
    // taken at their word until the first sample has been given its own.
    const CSpectrumLog::Obstacle obstacle = RunObstacle();
    if (obstacle != CSpectrumLog::Obstacle::None &&
        !(obstacle == CSpectrumLog::Obstacle::NoPreset && SetsAPreset(procedure))) {
        RefuseRun(CRepeatRun::CannotBeginText(obstacle, true));
        return;
    }
    // The spectra folder is made (or found unusable) before the changer is
    // asked for the first sample, not when the first spectrum is saved.
    const std::string spectraFolder = RunFolderSetting(p, strAscSpectraDirectory);
    std::string why;
    if (!platform::MakeFolder(spectraFolder, why)) {
        RefuseRun(CannotMakeFolderText(spectraFolder, why));
        return;
    }
    // The numbered files of an earlier run of the same name would be
    // written over, sample by sample.
    if (IsBareFileName(procedure.m_strFileRoot) &&
        !CRepeatRun::MayWriteOverEarlierFiles(
            CRepeatRun::EarlierFiles(spectraFolder, procedure.m_strFileRoot, procedure.m_nSampleCount)))
        return;
    // The run stops an acquisition and deletes the live counts before its
    // first sample.
    if (!m_host.spectra.MayDeleteLiveCounts(kLossText, kAskText))
        return;
    // The run measures the procedure's samples as it stands now, with
    // sample 0's own command first; the stored repeat settings are the
    // operator's plain runs', and stay as they are.
    asc.sampleCommands.clear();
    asc.running = 1;
    m_nSample = 0;
    asc.timedOut = 0;
    procedure.GetSampleCommands(asc.sampleCommands);

    m_view.StartStatusTimer();
    m_bTimerRunning = true;
    m_view.EnableStop(true);
    m_view.EnableControls(false);
    m_view.SetStatusLine("");
    asc.state = ASC_STATE_WAITING_FOR_READY;

    // From here to its stop the run is the procedure under way; the repeat
    // run that measures its samples runs inside it.
    m_steps.End();
    m_bSampleSent = false;
    m_host.procedures.Begin(*this, &m_door);
    // What the samples' commands change is read first, so that the run's
    // end can set it back; without it the run does not begin.
    m_end.Opened();
    m_kept.ReadBack(m_steps, CKeptSettings::KeysSetBy(asc.sampleCommands), [this](const std::string& failure) {
        if (failure.empty())
            return;
        FailRun("The sample-changer run did not begin: the read-back of the settings its samples change (" +
                m_kept.KeyList() + ") failed: " + failure + ".");
    });
    // The changer as the device holds it now, not as the window found it
    // when it opened: the device may have restarted since.
    MakeSureAscEnabled(
        [this](bool enabled, const std::string& notRead) {
            if (enabled)
                return;
            // Not read is not known: the configuration is blamed only when
            // the device said what it holds.
            if (!notRead.empty())
                FailRun(std::string(kNoEnableRunText) + notRead + ".");
            else
                FailRun(std::string(kNotEnabledRunText) + " (it did not take " + kEnableCommand +
                        "): add it to the VN2 configuration and run the procedure again.");
        },
        false);
    m_steps.Do([this] { WaitForAscReady([this] { BeginFirstSample(); }); });
    m_steps.Run();
}

void CAscRun::BeginFirstSample()
{
    m_host.beeper.Beep(440, 200);
    m_asc.state = ASC_STATE_READY;
    if (static_cast<std::size_t>(m_nSample) < m_asc.sampleCommands.size()) {
        if (m_nSample == 0) {
            m_asc.state = ASC_STATE_ACQUISITION_DELAY;
            m_steps.Pause(DelayMs(procedure.m_dDelay));
        }
        m_steps.Do([this] {
            m_asc.state = ASC_STATE_RUNNING;
            if (static_cast<std::size_t>(m_nSample) < m_asc.sampleCommands.size()) {
                m_bSampleSent = true;
                SendDeviceCommand(m_asc.sampleCommands[static_cast<std::size_t>(m_nSample)]);
            }
        });
    }
    StopAcquisitionIfRunning();
    m_steps.Do([this] { m_view.ShowFolders(strAscProcedureDirectory, strAscSpectraDirectory); });
    StopAcquisitionIfRunning();
    m_steps.Do([this] { StartFirstSample(); });
}

void CAscRun::StartFirstSample()
{
    // Its stop was asked just before: a device that still acquires (or
    // whose state is not known) would have its acquisition's counts
    // deleted and saved as the first sample's.
    if (const int state = m_host.device.AcqStatus(); state != ACQ_STOPPED) {
        FailRun(std::string("The sample-changer run did not begin: ") +
                (state == ACQ_ACQUIRING ? "the device did not stop the acquisition under way."
                                        : "the device is not connected."));
        return;
    }
    // With the first sample's command in, the device's settings are those
    // of the run: one that cannot go on is not started.
    if (const CSpectrumLog::Obstacle now = RunObstacle(); now != CSpectrumLog::Obstacle::None) {
        FailRun(CRepeatRun::CannotBeginText(now, true));
        return;
    }
    // The repeat run measures the samples from here: it clears the live
    // counts and starts each sample's acquisition itself.
    CRepeatPlan plan;
    plan.folder = strAscSpectraDirectory;
    plan.prefix = procedure.m_strFileRoot;
    plan.loops = procedure.m_nSampleCount;
    plan.delay = procedure.m_dDelay;
    m_repeat.BeginForSampleChanger(*this, plan);
}

void CAscRun::SampleStage(int state, int sample, int secondsLeft)
{
    m_asc.state = state;
    m_asc.roundsLeft = secondsLeft;
    m_nSample = sample;
}

void CAscRun::NextSampleTimedOut()
{
    m_asc.roundsLeft = 0;
    m_asc.timedOut = 1;
}

void CAscRun::StopProcedure()
{
    Stop({});
}

void CAscRun::FailRun(const std::string& failure)
{
    CAscRunState& asc = m_asc;
    asc.failure = failure;
    asc.state = ASC_STATE_FAILED;
    asc.running = 0;
    // The status box says why as the run ends; the stop leaves it so.
    UpdateStatusText();
    m_view.SetStatusLine(failure);
    Stop([this, failure](const CEndOutcome& done) {
        const std::string lines = done.PutBackLines();
        if (!lines.empty())
            m_view.SetStatusLine(failure + lines);
        return std::string();
    });
}

void CAscRun::Stop(Told told, const CEndCause& cause)
{
    if (!m_end.Begin(cause)) {
        // A device lost meanwhile is sent nothing more, by the repeat run
        // inside as well; what waits for the stop hears its end.
        EndInsideFor(cause);
        if (told)
            m_alsoWhenStopped.push_back(std::move(told));
        return;
    }
    // No later step of the run goes. The acquisition is stopped before the
    // repeat run inside it ends, so that the repeat run finds it stopping.
    auto stopped = std::make_shared<bool>(m_end.StopNowUnlessLost());
    EndInsideFor(cause);
    ClearRunState();
    if (m_bTimerRunning) {
        m_view.StopStatusTimer();
        m_bTimerRunning = false;
    }
    m_view.EnableStop(false);
    m_view.EnableControls(true);
    // The run is under way until its stop is carried out. A start asked
    // before the stop (the first sample's) has gone by then: the device is
    // stopped again, never toggled; the spectrum it stopped is then read
    // once more.
    m_end.StopUnlessLost([stopped] { *stopped = true; });
    m_steps.AfterDevice();
    m_steps.Do([this, stopped] {
        if (*stopped && !m_end.DeviceLost() && m_host.device.AcqStatus() == ACQ_STOPPED)
            m_host.device.UpdateDataFromMca();
        // Nothing is set back on a unit that restarted unseen meanwhile.
        if (m_bSampleSent && !m_end.DeviceLost())
            CheckDeviceSteps(m_steps, m_host, nullptr, {});
    });
    // The settings the samples changed go back, once the device has
    // stopped.
    m_end.PutBack("The settings its samples changed", "it",
                  [this] {
                      const std::string items = m_bSampleSent ? m_kept.Items() : std::string();
                      m_kept.Clear();
                      m_bSampleSent = false;
                      return items;
                  },
                  [this](const std::string& items) { SendDeviceCommandText(m_host, items); });
    m_steps.AfterDevice();
    m_end.Close(*this, m_host.procedures, [this, told](const CEndOutcome& done) {
        std::vector<Told> also;
        also.swap(m_alsoWhenStopped);
        std::string box = told ? told(done) : std::string();
        for (const Told& waiting : also)
            if (const std::string text = waiting(done); box.empty())
                box = text;
        return box;
    });
    m_steps.Run();
}

void CAscRun::EndInsideFor(const CEndCause& cause)
{
    if (cause.loss)
        m_host.procedures.EndInside(*this, cause.loss);
    else if (!cause.changedSettings.empty())
        m_host.procedures.EndInsideForChangedSettings(*this, cause.changedSettings);
    else
        m_host.procedures.EndInside(*this);
}

std::string CAscRun::EndedText()
{
    if (m_end.Ending())
        return m_endedText;
    if (!m_host.procedures.IsRunning(*this))
        return std::string();
    const int loops = procedure.m_nSampleCount;
    const int done = m_repeat.UnderWay() ? m_repeat.StepsDone() : m_nSample;
    const int saved = std::clamp(done, 0, std::max(loops, 0));
    m_endedText = CStringFormatter::Format("%s was ended after sample %d of %d", Capitalised(ProcedureName()).c_str(),
                                           saved, loops);
    return m_endedText;
}

void CAscRun::StopByOperator()
{
    EndTold(CEndCause::Operator(), false);
}

void CAscRun::EndTold(const CEndCause& cause, bool boxToo)
{
    if (!m_host.procedures.IsRunning(*this))
        return;
    // The stop under way says how the run ended; a second adds nothing
    // (but a loss it brings is taken in).
    if (m_end.Ending())
        return Stop({}, cause);
    const std::string told = EndedText();
    // The status box says stopped once the stop has gone; the status line
    // says how the run ended, and so does a box when the end came from
    // outside the window.
    Stop(
        [this, told, boxToo](const CEndOutcome& done) {
            UpdateStatusText();
            const std::string text = done.Told(told);
            m_view.SetStatusLine(text);
            return boxToo ? text : std::string();
        },
        cause);
    UpdateStatusText();
}

void CAscRun::EndByOperator()
{
    EndTold(CEndCause::Operator(), true);
}

void CAscRun::EndForLostDevice(DeviceLoss loss)
{
    EndTold(CEndCause::Lost(loss), true);
}

void CAscRun::EndForChangedSettings(const std::string& why)
{
    EndTold(CEndCause::Changed(why), true);
}

void CAscRun::RunInsideOver(const std::string& failure)
{
    if (!m_host.procedures.IsRunning(*this) || m_end.Ending())
        return;
    // Done or failed, it measures no more.
    m_asc.running = 0;
    if (!failure.empty()) {
        m_asc.failure = failure;
        m_asc.state = ASC_STATE_FAILED;
    }
    // The status box says how the run ended (done, failed, timed out) as it
    // ends; the stop leaves it so.
    UpdateStatusText();
    if (!failure.empty())
        m_view.SetStatusLine(failure);
    // A changer that never brought its sample is said in a box too, after
    // which sample: the run waited minutes for it, and the window alone
    // would leave it to be noticed.
    const std::string box = m_asc.timedOut && !failure.empty() ? EndedText() + ".\n" + failure : std::string();
    Stop([this, failure, box](const CEndOutcome& done) {
        const std::string lines = done.PutBackLines();
        if (!failure.empty())
            m_view.SetStatusLine(failure + lines);
        else if (!lines.empty())
            m_view.SetStatusLine(lines.substr(1));
        return box.empty() ? box : box + lines;
    });
}

bool CAscRun::UnderWay() const
{
    return m_host.procedures.IsRunning(*this);
}

void CAscRun::Close(std::function<void()> closed)
{
    if (m_bClosing)
        return;
    Cancel();
    if (!UnderWay()) {
        closed();
        return;
    }
    m_bClosing = true;
    // Said once the window has gone, where the operator looks then.
    const std::string told = EndedText();
    Stop([this, told, closed](const CEndOutcome& done) {
        m_bClosing = false;
        closed();
        return done.Told(told + " when its window was closed");
    });
}

std::string CAscRun::ProcedureName() const
{
    return CRepeatRun::kSampleChangerName;
}

std::string CAscRun::HowToEnd() const
{
    return "Stop ASC Procedure";
}

void CAscRun::OnTimer()
{
    UpdateStatusText();
}

std::string CAscRun::BuildStatusText() const
{
    return StatusText(m_asc, m_nSample, procedure.m_dDelay, m_host.status.AscEnabled != 0, m_host.device.AcqStatus());
}

std::string CAscRun::StatusText(const CAscRunState& asc, int sample, double delay, bool changerEnabled,
                                int acqStatus)
{
    std::string text = "ASC Status: ";
    switch (asc.state) {
    case 0: text += "\r\n"; break;
    case ASC_STATE_WAITING_FOR_READY: text += "Waiting For ASC Ready\r\n"; break;
    case ASC_STATE_READY: text += "ASC Ready\r\n"; break;
    case ASC_STATE_REQUEST_NEXT_SAMPLE: text += "Request Next Sample\r\n"; break;
    case ASC_STATE_WAITING_FOR_SAMPLE:
        text += "Waiting For Next Sample\r\n" + CStringFormatter::Format("%d Seconds left...\r\n", asc.roundsLeft);
        break;
    case ASC_STATE_SAMPLE_READY: text += "Sample Ready\r\n"; break;
    case ASC_STATE_ACQUISITION_DELAY: text += FixedText(delay, 0) + " Second " + "Acquisition Delay\r\n"; break;
    case ASC_STATE_RUNNING: text += "Running Data Acquisition\r\n"; break;
    case ASC_STATE_DONE: text += "ASC Done\r\n"; break;
    case ASC_STATE_FAILED: text += "ASC Failed\r\n" + asc.failure + "\r\n"; break;
    default: text += "ASC Status Not Set\r\n"; break;
    }
    if (sample >= 0 && static_cast<std::size_t>(sample) < asc.sampleCommands.size() &&
        asc.state != ASC_STATE_WAITING_FOR_READY && asc.state != ASC_STATE_DONE && asc.state != ASC_STATE_FAILED)
        text += "Sample Setup " + std::to_string(sample + 1) + " " +
                asc.sampleCommands[static_cast<std::size_t>(sample)] + "\r\n";
    // The run measures its samples as a repeat run while it is under way;
    // the changer's enable is what the device answered when last asked.
    text += std::string("Repeat Measure Enable Status: ") + (asc.running ? "Enabled" : "Disabled") + "\r\n";
    text += std::string("ASC Control Enable Status: ") + (changerEnabled ? "Enabled" : "Disabled") + "\r\n";
    text += "Acquisition Status: ";
    switch (acqStatus) {
    case ACQ_ACQUIRING: text += "ACQUIRING\r\n"; break;
    case ACQ_STOPPED: text += "STOPPED\r\n"; break;
    case ACQ_DISCONNECTED: text += "DISCONNECTED\r\n"; break;
    case ACQ_UNKNOWN: text += "UNKNOWN\r\n"; break;
    default: text += "Not Set\r\n"; break;
    }
    if (asc.timedOut)
        text += "Sample Changer Timeout\r\n";
    return text;
}

void CAscRun::UpdateStatusText()
{
    m_view.SetStatusText(BuildStatusText());
}

void CAscRun::Done(const std::string& procedureFolderText, const std::string& spectraFolderText)
{
    procedureList.Save();
    SaveSettings(procedureFolderText, spectraFolderText);
    StopListening();
}

void CAscRun::Cancel()
{
    StopListening();
}

void CAscRun::StopListening()
{
    if (std::exchange(m_bListening, false))
        m_host.procedures.StopListening(*this);
}
