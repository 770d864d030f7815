#include "procedures/RepeatRun.h"

#include "core/DeviceDataRecord.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "core/StringUtil.h"
#include "device/Acq.h"
#include "device/CommandFilter.h"
#include "device/DppConstants.h"
#include "device/DppStatus.h"
#include "dppconfig/CommandKeys.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "procedures/DeviceCommand.h"
#include "procedures/ProcedureRule.h"
#include "procedures/ProcedureText.h"
#include "procedures/SpectrumLog.h"

#include <algorithm>
#include <filesystem>
#include <memory>

CRepeatRun::CRepeatRun(const CProcedureHost& host, IPeakingTimes& peakingTimes)
    : m_door(host.device), m_host(host.Through(m_door)), m_peakingTimes(peakingTimes),
      m_steps(host.clock, m_door), m_end(m_steps, m_door)
{
}

CRepeatRun::~CRepeatRun()
{
    m_steps.End();
    m_host.procedures.Finished(*this);
}

int CRepeatRun::SweepLength() const
{
    return m_host.deviceData.bClock80MHz ? kSweepLength80MHz : kSweepLength20MHz;
}

bool CRepeatRun::ChangesPeakingTime() const
{
    switch (m_host.profile.device_type) {
    case MODEL_TQ4:
    case MODEL_VN2:
    case MODEL_TQ4G:
    case MODEL_WK5:
    case MODEL_TQ4X:
        return true;
    default:
        return false;
    }
}

std::string CRepeatRun::CannotBeginText(CSpectrumLog::Obstacle obstacle, bool sampleChanger)
{
    using Obstacle = CSpectrumLog::Obstacle;
    const std::string why = CSpectrumLog::ObstacleText(obstacle) + ".";
    std::string remedy;
    if (obstacle == Obstacle::NoPreset)
        remedy = "Give the device a preset (MCA/Acquisition Setup, F9)";
    else if (obstacle == Obstacle::DeltaMode)
        remedy = "Switch DELTA mode off (DPP, MCA/DELTA Mode)";
    if (sampleChanger) {
        // The procedure's own commands may set the preset of its samples.
        if (obstacle == Obstacle::NoPreset)
            remedy += ", or give the procedure's sample commands one (PRET=seconds;)";
        return "The sample-changer run cannot begin: " + why + (remedy.empty() ? "" : " " + remedy + ".");
    }
    const std::string off = "switch repeat measurement off (MCA/Repeat Measure Test) for a single acquisition.";
    remedy = remedy.empty() ? "S" + off.substr(1) : remedy + ", or " + off;
    return "The repeat run cannot begin: " + why + "\n\n" + remedy + "\nNothing was started.";
}

std::vector<std::string> CRepeatRun::EarlierFiles(const std::string& folder, const std::string& prefix, int loops)
{
    std::vector<std::string> found;
    std::error_code error;
    for (int step = 1; step <= loops; ++step) {
        const std::string name = CSpectrumLog::SequenceFileName(folder, prefix, loops, static_cast<unsigned>(step));
        if (std::filesystem::exists(name, error))
            found.push_back(name);
    }
    return found;
}

bool CRepeatRun::MayWriteOverEarlierFiles(const std::vector<std::string>& earlier)
{
    if (earlier.empty())
        return true;
    std::string names;
    for (std::size_t i = 0; i < earlier.size() && i < 5; ++i)
        names += "\n" + earlier[i];
    if (earlier.size() > 5)
        names += "\n... (" + std::to_string(earlier.size()) + " files)";
    return AfxMessageBox("The run would write over files of an earlier run:" + names + "\n\nWrite over them?",
                         MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK;
}

bool CRepeatRun::UnderWay() const
{
    return m_host.procedures.IsRunning(*this);
}

std::string CRepeatRun::ProcedureName() const
{
    return m_changer ? kSampleChangerName : kName;
}

bool CRepeatRun::MayBeginRun()
{
    const CSProfile& p = m_host.profile;
    if (m_host.device.AcqStatus() == ACQ_ACQUIRING || !m_host.device.IsConnected() || !p.RepeatMeasEnable)
        return true;
    // What the run checks before it begins.
    const CLogSpectrum none;
    const CSpectrumLog::Obstacle obstacle = CSpectrumLog(p, m_host.deviceData, none).RepeatObstacle();
    if (obstacle != CSpectrumLog::Obstacle::None) {
        AfxMessageBox(CannotBeginText(obstacle, false), MB_ICONHAND | MB_TOPMOST);
        return false;
    }
    // A prefix refused there leaves the counts alone.
    if (!IsBareFileName(p.RepeatMeasFilename))
        return true;
    const std::vector<std::string> earlier =
        EarlierFiles(CSpectrumLog(p, m_host.deviceData, none).RunFolder(), p.RepeatMeasFilename, p.RepeatMeasLoops);
    return MayWriteOverEarlierFiles(earlier) && m_host.spectra.MayDeleteLiveCounts(kLossText, kAskText);
}

void CRepeatRun::DecideBeginThen(std::function<void(bool begin)> then)
{
    const CSProfile& p = m_host.profile;
    if (m_host.device.AcqStatus() == ACQ_ACQUIRING || !m_host.device.IsConnected() || !p.RepeatMeasEnable) {
        then(true);
        return;
    }
    // A second Start while the device is asked is the same Start.
    if (m_bDeciding)
        return;
    m_bDeciding = true;
    AskToDecide(1, std::move(then));
}

void CRepeatRun::AskToDecide(int asks, std::function<void(bool begin)> then)
{
    // The model comes with the status; the presets with the settings, asked
    // after it, so that both are in once the settings' answer is.
    m_host.device.SendRequest(REQ_STATUS);
    m_host.device.AskReadback(
        REQ_READBACK_STANDARD, true,
        [this, life = std::weak_ptr<int>(m_life), asks, then = std::move(then)](const CReadbackAnswer& answer) {
            if (life.expired())
                return;
            // Lost on the way (or damaged): asked again while the link
            // carries the device; refused, it would be refused again.
            if (!answer.Answered() && !answer.Refused() && asks < kDecideAsks && m_host.device.IsConnected()) {
                AskToDecide(asks + 1, then);
                return;
            }
            m_bDeciding = false;
            std::string notCome;
            if (!answer.Answered())
                notCome = "the device's settings, which name its presets, did not come (" +
                          ReadbackFailureText(answer) + ")";
            else if (m_host.deviceData.nSerialNumber == 0)
                notCome = "the device's status, which names its model, did not come";
            if (notCome.empty())
                return then(MayBeginRun());
            AfxMessageBox(std::string(kNotComeText) + notCome + ".\nNothing was started; try again once the device "
                                                                 "answers.",
                          MB_ICONHAND | MB_TOPMOST);
            then(false);
        });
}

std::string CRepeatRun::CannotSaveText(const CRepeatPlan& plan) const
{
    if (!IsBareFileName(plan.prefix))
        return NotBareNameMessage("spectrum file prefix", plan.prefix);
    // A run that cannot save would measure every step for nothing.
    const CLogSpectrum none;
    const std::string folder = CSpectrumLog(m_host.profile, m_host.deviceData, none, plan).RunFolder();
    std::string why;
    if (!platform::MakeFolder(folder, why))
        return CannotMakeFolderText(folder, why);
    return std::string();
}

void CRepeatRun::BeginRun()
{
    // Another procedure begun meanwhile holds the device.
    if (UnderWay() || m_host.procedures.Running())
        return;
    const CRepeatPlan plan = CRepeatPlan::FromProfile(m_host.profile);
    if (const std::string cannot = CannotSaveText(plan); !cannot.empty()) {
        AfxMessageBox(cannot + "\n\nThe repeat run did not begin: nothing was started.", MB_ICONHAND | MB_TOPMOST);
        return;
    }
    m_plan = plan;
    m_changer = nullptr;
    m_bFromSettings = true;
    Begin();
}

void CRepeatRun::BeginForSampleChanger(ISampleChangerRun& changer, const CRepeatPlan& plan)
{
    if (UnderWay())
        return;
    m_changer = &changer;
    if (const std::string cannot = CannotSaveText(plan); !cannot.empty()) {
        FailAscRun(cannot);
        m_changer = nullptr;
        return;
    }
    m_plan = plan;
    m_plan.resolutionTest = false;
    m_bFromSettings = false;
    Begin();
}

void CRepeatRun::Begin()
{
    ++m_runId;
    m_nStepsDone = 0;
    m_nSweepIndex = 0;
    m_nMeasuresOfStep = 0;
    m_bStartAsked = false;
    m_nStepAcquisition = 0;
    m_saved.clear();
    m_steps.End();
    m_end.Opened();
    m_host.procedures.Begin(*this, &m_door);
    // Its status and settings were asked as the run was decided: what went
    // before reached the unit that answers now. The sample changer's first
    // sample's settings went after its last look at the device: until a
    // step confirms them, a restart may have taken them.
    if (!m_changer)
        m_host.procedures.DeviceFoundAsLeft();
    const unsigned runId = m_runId;
    const auto header = [this, runId] {
        if (!StillRunning(runId))
            return;
        const CLogSpectrum live = m_host.spectra.DescribeLiveSpectrum();
        CSpectrumLog(m_host.profile, m_host.deviceData, live, m_plan).WriteRepeatTestHeader();
        StartStep(runId);
    };
    if (!m_plan.resolutionTest) {
        m_steps.Do(header);
        m_steps.Run();
        return;
    }
    SetupResolutionSweep([this, header](const std::string& failure) {
        if (failure.empty())
            return header();
        // A sweep that cannot set the peaking time would log every step
        // under a peaking time the device never had.
        const std::string why = std::string("The repeat run did not begin: ") + kNoSweepReadbackText + failure + ".";
        const bool changer = m_changer != nullptr;
        Abandon();
        if (changer)
            FailAscRun(why);
        else
            AfxMessageBox(why + " Nothing was started.", MB_ICONHAND | MB_TOPMOST);
    });
    m_steps.Run();
}

void CRepeatRun::SetupResolutionSweep(std::function<void(const std::string& failure)> ready)
{
    const CSProfile& p = m_host.profile;
    m_strSweepReadback.clear();
    m_strSweepBefore.clear();
    // This run's own query's answer: a reply to another request is not the
    // list the sweep changes. A request lost on the way (or damaged) is
    // asked once more; one the device refused is not.
    const std::string queries = CCommandFilter::GetShortReadbackCommands(p.SendCoarseFineGain, p.device_type);
    auto failure = std::make_shared<std::string>();
    m_steps.AskReadbackOf(
        queries, false,
        [this, failure](const CReadbackAnswer& answer) {
            if (answer.Answered())
                m_strSweepReadback = answer.raw;
            else
                *failure = ReadbackFailureText(answer);
        },
        2);
    m_steps.Do([this, ready, failure] {
        if (m_strSweepReadback.empty())
            return ready(failure->empty() ? std::string("its answer was empty") : *failure);
        m_nSweepIndex = m_plan.firstPeakingTime;
        const int length = SweepLength();
        if (m_plan.loops > length) {
            m_plan.loops = length;
            // The settings the run began from say how many steps it makes.
            if (m_bFromSettings)
                m_host.profile.RepeatMeasLoops = length;
        }
        if (m_nSweepIndex < 0 || m_nSweepIndex >= length)
            m_nSweepIndex = 0;
        if (m_nSweepIndex < m_plan.loops + m_plan.firstPeakingTime)
            SendSweepPeakingTime();
        m_steps.Do([this, ready] {
            m_host.device.SendRequest(REQ_READBACK_STANDARD);
            ready(std::string());
        });
    });
}

void CRepeatRun::SendSweepPeakingTime()
{
    const bool clock80 = m_host.deviceData.bClock80MHz != 0;
    const int index = m_nSweepIndex;
    const std::string peaking = m_peakingTimes.PeakingTimeText(clock80, index);
    const std::string flatTop = m_peakingTimes.FlatTopText(clock80, index, kSweepFlatTop);
    const std::string before = m_strSweepReadback;
    m_strSweepReadback = ReplaceCommandValue("TPEA", m_strSweepReadback, peaking);
    m_strSweepReadback = ReplaceCommandValue("TFLA", m_strSweepReadback, flatTop);
    // Without the read-back the device keeps its peaking time.
    if (m_strSweepReadback.empty())
        return;
    if (m_strSweepBefore.empty())
        m_strSweepBefore = before;
    m_host.device.SendTextRequest(REQ_CONFIG_TEXT, m_strSweepReadback);
    m_steps.Pause(kStepWaitMs);
}

void CRepeatRun::PutBackPeakingTime()
{
    // Sent as the sweep sent its own: the whole list, as the device gave it.
    if (!m_strSweepBefore.empty())
        m_host.device.SendTextRequest(REQ_CONFIG_TEXT, m_strSweepBefore);
    m_strSweepBefore.clear();
}

int CRepeatRun::SweepSteps(const CRepeatPlan& plan, bool clock80MHz)
{
    long long n = plan.loops;
    if (plan.firstPeakingTime >= 1)
        n += plan.firstPeakingTime;
    if (n <= 0)
        return 1;
    return static_cast<int>(std::min<long long>(n, clock80MHz ? kSweepLength80MHz : kSweepLength20MHz));
}

bool CRepeatRun::StillRunning(unsigned runId) const
{
    return runId == m_runId && UnderWay() && !m_end.Ending();
}

std::string CRepeatRun::SequenceFileName()
{
    // The name comes from the plan alone: the spectrum is not read.
    const CLogSpectrum none;
    return CSpectrumLog(m_host.profile, m_host.deviceData, none, m_plan)
        .MakeSequenceFileName(static_cast<unsigned>(m_nStepsDone));
}

std::shared_ptr<bool> CRepeatRun::Save(const std::string& fileName)
{
    auto saved = std::make_shared<bool>(false);
    m_steps.Await([this, fileName, saved](CProcedureSteps::Action resume) {
        ++m_nSavesUnderWay;
        const std::weak_ptr<int> life = m_life;
        m_host.spectra.SaveLiveSpectrum(fileName, [this, life, fileName, saved,
                                                   resume = std::move(resume)](bool written) {
            if (life.expired())
                return;
            *saved = written;
            // A row is only written for a file that is there to be found.
            if (written)
                Record(fileName);
            --m_nSavesUnderWay;
            resume();
            if (m_nSavesUnderWay == 0)
                if (auto then = std::exchange(m_whenSaved, nullptr))
                    then();
        });
    });
    return saved;
}

void CRepeatRun::Record(const std::string& fileName)
{
    m_saved.push_back(fileName);
    const CLogSpectrum live = m_host.spectra.DescribeLiveSpectrum();
    CSpectrumLog(m_host.profile, m_host.deviceData, live, m_plan).LogRepeatSpectrumTest(fileName);
}

void CRepeatRun::Abandon()
{
    m_steps.End();
    // However the run was given up, the device gets its peaking time back.
    PutBackPeakingTime();
    m_bStartAsked = false;
    m_nStepAcquisition = 0;
    m_host.procedures.Finished(*this);
}

void CRepeatRun::EndRun()
{
    CSProfile& p = m_host.profile;
    // The next Start is a single acquisition until the operator enables
    // repeats again; settings the operator set anew meanwhile are kept.
    if (m_bFromSettings && CRepeatPlan::FromProfile(p) == m_plan) {
        p.RepeatMeasEnable = 0;
        p.m_bResolutionTest = 0;
    }
    Abandon();
}

void CRepeatRun::FailAscRun(const std::string& reason)
{
    m_host.procedures.RunInsideOver(*this, reason);
}

void CRepeatRun::EndAsNotSaved(const std::string& fileName)
{
    const int step = m_nStepsDone;
    const int loops = m_plan.loops;
    const bool changer = m_changer != nullptr;
    EndRun();
    // The sample changer's window says why its run ended; a plain run is
    // ended here, so the operator is told that the steps left are not
    // measured.
    if (changer)
        FailAscRun(CStringFormatter::Format("Sample %d of %d could not be saved as %s; the run was stopped.", step,
                                            loops, fileName.c_str()));
    else
        AfxMessageBox(CStringFormatter::Format("The repeat run was stopped at step %d of %d: the spectrum could "
                                               "not be saved as %s.",
                                               step, loops, fileName.c_str()),
                      MB_ICONHAND | MB_TOPMOST);
}

void CRepeatRun::EndQuietly()
{
    EndWith({}, CEndCause::Operator());
}

void CRepeatRun::EndQuietlyForLostDevice(DeviceLoss loss)
{
    EndWith({}, CEndCause::Lost(loss));
}

void CRepeatRun::EndQuietlyForChangedSettings(const std::string& why)
{
    EndWith({}, CEndCause::Changed(why));
}

void CRepeatRun::EndByOperator()
{
    EndTold(CEndCause::Operator());
}

void CRepeatRun::EndForLostDevice(DeviceLoss loss)
{
    EndTold(CEndCause::Lost(loss));
}

void CRepeatRun::EndForChangedSettings(const std::string& why)
{
    EndTold(CEndCause::Changed(why));
}

void CRepeatRun::EndTold(const CEndCause& cause)
{
    const int step = m_nStepsDone;
    const int loops = m_plan.loops;
    // What it saved is said once a save under way has been written.
    EndWith([this, step, loops](const CEndOutcome& done) { return EndedText(step, loops, done); }, cause);
}

std::string CRepeatRun::EndedText(int step, int loops, const CEndOutcome& done) const
{
    std::string text = Capitalised(ProcedureName()) + " was ended after step " + std::to_string(std::max(step, 0)) +
                       " of " + std::to_string(loops) + done.WhyText();
    text += m_saved.empty() ? " It had saved no spectrum." : " What it saved is kept:";
    for (const std::string& file : m_saved)
        text += "\n" + file;
    return text + done.PutBackLines();
}

void CRepeatRun::EndWith(std::function<std::string(const CEndOutcome&)> told, const CEndCause& cause)
{
    if (!UnderWay() || !m_end.Begin(cause))
        return;
    m_bStartAsked = false;
    m_nStepAcquisition = 0;
    // A start the run asked for may still be on its way, and its news with
    // it: neither goes on with the run while the end goes on. Once the
    // device has carried out what was asked of it, whether it acquires is
    // known: F3 is a stop, and the acquisition of a step ends with the run.
    m_end.StopUnlessLost();
    m_steps.Await([this](CProcedureSteps::Action resume) {
        if (m_nSavesUnderWay == 0)
            resume();
        else
            m_whenSaved = std::move(resume);
    });
    // Sent as the sweep sent its own: the whole list, as the device gave it.
    m_end.PutBack("The device's peaking time and flat top", "the run",
                  [this] { return std::exchange(m_strSweepBefore, std::string()); },
                  [this](const std::string& list) { m_host.device.SendTextRequest(REQ_CONFIG_TEXT, list); });
    // Ended quietly, it is part of the end of a procedure it ran inside,
    // which tells the operator.
    m_end.Close(*this, m_host.procedures, told, !told);
    m_steps.Run();
}

// ---- the device's news of the steps ----

bool CRepeatRun::IsStepAcquisition(unsigned acquisition) const
{
    return acquisition != 0 && acquisition == m_nStepAcquisition;
}

bool CRepeatRun::Hear(const CDeviceNews& news)
{
    if (!UnderWay() || m_end.Ending())
        return false;
    using Kind = CDeviceNews::Kind;
    const unsigned runId = m_runId;
    switch (news.kind) {
    case Kind::Started:
        // The start the step asked for: the session names its acquisition.
        if (!std::exchange(m_bStartAsked, false))
            return false;
        m_nStepAcquisition = news.acquisition;
        StepStarted(runId);
        return false;
    case Kind::PresetReached:
        if (!IsStepAcquisition(news.acquisition))
            return false;
        StepEnded();
        return false;
    case Kind::ClearedElsewhere:
        if (!IsStepAcquisition(news.acquisition))
            return false;
        MeasureStepAgain(news.text);
        return true;
    case Kind::Refused:
    case Kind::GivenUp: {
        if (news.request != REQ_ENABLE_MCA || !(m_bStartAsked || IsStepAcquisition(news.acquisition)))
            return false;
        m_bStartAsked = false;
        m_nStepAcquisition = news.acquisition;
        const std::string step = std::to_string(m_nStepsDone + 1);
        if (news.kind == Kind::Refused) {
            EndTold(CEndCause::Failed("the device refused the start of step " + step +
                                      (news.deviceWord.empty() ? std::string() : " (" + news.deviceWord + ")")));
            return false;
        }
        // No answer to any of its asks: the device may have taken it all
        // the same. Its status says.
        const unsigned look = ++m_step;
        m_host.device.SendRequest(REQ_STATUS);
        m_host.device.WhenCarriedOut([this, runId, look, step, life = std::weak_ptr<int>(m_life)] {
            if (life.expired() || !LookingAtStep(runId, look))
                return;
            if (!StepStopped()) {
                WatchStep(runId);
                return;
            }
            EndTold(CEndCause::Failed("the device is not acquiring step " + step +
                                      " (stopped, its preset not reached): its start was not carried out"));
        });
        return false;
    }
    default:
        return false;
    }
}

void CRepeatRun::StartStep(unsigned runId)
{
    m_steps.Do([this, runId] {
        if (!StillRunning(runId))
            return;
        // Delete Data clears the active spectrum: the live one, not a file
        // the operator looked at during the pause.
        m_host.spectra.ShowLiveSpectrum();
        m_host.device.Clear();
    });
    m_steps.Pause(kStepWaitMs);
    m_steps.Do([this, runId] {
        if (!StillRunning(runId))
            return;
        m_nStepAcquisition = 0;
        m_bStartAsked = true;
        m_host.device.StartStopAcquisition(false);
        WatchStep(runId);
    });
}

void CRepeatRun::StepStarted(unsigned runId)
{
    // Its settings are read back with its start: a step without a preset
    // would acquire for ever, and a sample changer's run that it measures
    // for ends with it.
    m_host.device.AskReadback(REQ_READBACK_STANDARD, true,
                              [this, runId, life = std::weak_ptr<int>(m_life)](const CReadbackAnswer&) {
                                  // Lost, the settings read last say.
                                  if (life.expired() || !StillRunning(runId))
                                      return;
                                  const CLogSpectrum none;
                                  if (CSpectrumLog(m_host.profile, m_host.deviceData, none, m_plan).RepeatObstacle() ==
                                      CSpectrumLog::Obstacle::NoPreset) {
                                      m_host.procedures.SettingsChangedElsewhere(
                                          "the device holds no preset any more (it restarted, or another program "
                                          "changed its settings), so the step would not end by itself");
                                      return;
                                  }
                                  // The step's start was carried out and its
                                  // settings read back: what went before
                                  // reached the unit that acquires now.
                                  m_host.procedures.DeviceFoundAsLeft();
                              });
}

void CRepeatRun::MeasureStepAgain(const std::string& what)
{
    const unsigned runId = m_runId;
    const int step = m_nStepsDone + 1;
    m_nStepAcquisition = 0;
    m_bStartAsked = false;
    // No look at the step as it was goes on.
    ++m_step;
    const bool again = ++m_nMeasuresOfStep < kMostMeasuresOfAStep;
    const std::string run = CStringFormatter::Format("step %d of %d of %s", step, m_plan.loops,
                                                     ProcedureName().c_str());
    if (!again) {
        EndTold(CEndCause::Failed(CStringFormatter::Format(
            "another program cleared the device's counts during %s %d times, so it was not measured whole",
            run.c_str(), m_nMeasuresOfStep)));
        return;
    }
    // Told once the session's handling that heard it has returned.
    const std::string told = what + "\n\nWhat " + run + " had counted is not saved: the step is measured again from "
                                                        "its start.";
    m_host.clock.After(0, [told] { AfxMessageBox(told, MB_ICONEXCLAMATION); });
    // The device acquires on from its clear: stopped, cleared (the counts
    // held for it given up) and started again as a new step.
    m_steps.Do([this, runId] {
        if (StillRunning(runId))
            m_host.device.StartStopAcquisition(true);
    });
    m_steps.AfterDevice();
    StartStep(runId);
    m_steps.Run();
}

void CRepeatRun::StepEnded()
{
    const unsigned runId = m_runId;
    m_nStepAcquisition = 0;
    m_nMeasuresOfStep = 0;
    ++m_step;
    // The step's acquisition ended at its preset: the device counted what
    // it was asked to, so what went to it before reached it.
    m_host.procedures.DeviceFoundAsLeft();
    m_host.device.ReadFinalSpectrum();
    m_steps.AfterDevice();

    m_nStepsDone += 1;
    const std::string fileName = SequenceFileName();
    if (m_plan.resolutionTest && ChangesPeakingTime()) {
        m_steps.Pause(kStepWaitMs);
        const std::shared_ptr<bool> saved = Save(fileName);
        m_steps.Do([this, fileName, saved] {
            if (!*saved)
                return EndAsNotSaved(fileName);
            m_nSweepIndex += 1;
            if (m_nSweepIndex < SweepSteps(m_plan, m_host.deviceData.bClock80MHz != 0))
                SendSweepPeakingTime();
            else if (m_nStepsDone < m_plan.loops)
                m_nStepsDone = m_plan.loops; // the sweep list is used up
        });
    } else {
        const std::shared_ptr<bool> saved = Save(fileName);
        m_steps.Do([this, fileName, saved] {
            if (!*saved)
                return EndAsNotSaved(fileName);
            if (m_nStepsDone < m_plan.loops && m_changer) {
                CheckChangerBeforeSample();
                WaitForNextAscSample();
                // The status that shows the sample in place may be the first
                // of a unit restarted while the changer moved (its own changer
                // reports one in place): the device is looked at once more,
                // and the news of a restart heard, before the sample's
                // settings go to it.
                CheckChangerBeforeSample();
                m_steps.Do([this] {
                    const std::vector<std::string>& commands = m_changer->SampleCommands();
                    if (static_cast<std::size_t>(m_nStepsDone) < commands.size()) {
                        Stage(ASC_STATE_RUNNING);
                        SendAscSampleCommand(commands[static_cast<std::size_t>(m_nStepsDone)]);
                    }
                });
            }
        });
    }

    m_steps.Do([this] {
        m_host.display.FullHorizontalRange();
        m_host.device.UpdateDataFromMca();
    });
    m_steps.Pause(kStepWaitMs);

    m_steps.Do([this] {
        const int pause = DelayMs(m_plan.delay);
        if (!m_changer) {
            PauseLooking(pause);
            return;
        }
        // The last sample of a sample changer's run has no pause.
        if (static_cast<std::size_t>(m_nStepsDone) < m_changer->SampleCommands().size()) {
            Stage(ASC_STATE_ACQUISITION_DELAY);
            PauseLooking(pause);
            m_steps.Do([this] { Stage(ASC_STATE_RUNNING); });
        }
    });

    m_steps.Do([this, runId] {
        if (!StillRunning(runId))
            return;
        if (m_nStepsDone >= m_plan.loops) {
            ISampleChangerRun* changer = m_changer;
            if (changer)
                Stage(ASC_STATE_DONE);
            EndRun();
            if (changer)
                m_host.procedures.RunInsideOver(*this, std::string());
            return;
        }
        CheckDeviceBeforeStep();
        StartStep(runId);
    });
    m_steps.Run();
}

void CRepeatRun::WatchStep(unsigned runId)
{
    LookAtStepIn(runId, ++m_step, kPauseLookMs);
}

void CRepeatRun::LookAtStepIn(unsigned runId, unsigned step, std::int64_t ms)
{
    // A step whose start the device never carried out would be waited for
    // without end: the device is looked at now and then while the step
    // measures. One found stopped, its preset not reached, is asked its
    // status once more, and when that says so too it did not measure it.
    m_host.clock.After(ms, [this, runId, step, life = std::weak_ptr<int>(m_life)] {
        if (life.expired() || !LookingAtStep(runId, step))
            return;
        if (!StepStopped()) {
            LookAtStepIn(runId, step, kPauseLookMs);
            return;
        }
        m_host.device.SendRequest(REQ_STATUS);
        m_host.device.WhenCarriedOut([this, runId, step, life] {
            if (life.expired() || !LookingAtStep(runId, step))
                return;
            if (!StepStopped()) {
                LookAtStepIn(runId, step, kPauseLookMs);
                return;
            }
            EndTold(CEndCause::Failed("the device is not acquiring step " + std::to_string(m_nStepsDone + 1) +
                                      " (stopped, its preset not reached): its start was not carried out"));
        });
    });
}

bool CRepeatRun::LookingAtStep(unsigned runId, unsigned step) const
{
    return runId == m_runId && step == m_step && UnderWay() && !m_end.Ending();
}

bool CRepeatRun::StepStopped() const
{
    const CDeviceDataRecord& d = m_host.deviceData;
    const bool reached =
        d.PresetReached() || (d.AcqMode != 1 && d.bPresetTimeSet && d.dPresetTime <= d.dAccumulationTime);
    return m_host.device.IsConnected() && m_host.device.AcqStatus() == ACQ_STOPPED && !reached;
}

void CRepeatRun::PauseLooking(std::int64_t ms)
{
    // Nothing else asks the device anything while it waits for its next
    // step: a restart within a long pause would only be seen at its end.
    for (std::int64_t left = ms; left > 0; left -= kPauseLookMs) {
        m_steps.Pause(std::min<std::int64_t>(left, kPauseLookMs));
        if (left > kPauseLookMs)
            m_steps.Do([this] { AskStatusUnlessAsked(); });
    }
}

void CRepeatRun::AskStatusUnlessAsked()
{
    // A device that does not answer is not asked more statuses than the
    // one it owes: they would wait in line before the next step's requests.
    if (m_bStatusAsked)
        return;
    m_bStatusAsked = true;
    m_host.device.SendRequest(REQ_STATUS);
    m_host.device.WhenCarriedOut([this, life = std::weak_ptr<int>(m_life)] {
        if (!life.expired())
            m_bStatusAsked = false;
    });
}

void CRepeatRun::CheckDeviceBeforeStep()
{
    CheckDeviceSteps(m_steps, m_host, nullptr, {});
}

// ---- the sample changer's samples ----

void CRepeatRun::Stage(int state, int secondsLeft)
{
    if (m_changer)
        m_changer->SampleStage(state, m_nStepsDone, secondsLeft);
}

void CRepeatRun::CheckChangerBeforeSample()
{
    // A restart since the last sample shows in its status (the session
    // tells it, and the run ends before anything goes to the restarted
    // unit); a changer no longer enabled (a restart nothing else shows, or
    // another program) would never bring the next sample.
    CheckDeviceSteps(m_steps, m_host, nullptr, {});
    AskChangerEnable(
        m_steps, m_host,
        [this](const CReadbackAnswer& answer, bool enabled) {
            if (!answer.Answered() || enabled)
                return;
            m_host.procedures.SettingsChangedElsewhere(
                "the device's sample changer is not enabled any more (it answers " + TrimWhite(answer.raw) +
                " where the run needs " + kAscEnableCommand +
                "): it restarted, or another program changed it, so it would not bring the next sample");
        },
        2);
}

void CRepeatRun::RequestNextAscSample()
{
    Stage(ASC_STATE_REQUEST_NEXT_SAMPLE);
    m_host.device.SendRequest(REQ_AUX_NEXT_SAMPLE);
}

void CRepeatRun::WaitForNextAscSample()
{
    m_steps.Do([this] {
        m_nNextSampleAskedMs = m_host.clock.NowMs();
        m_host.beeper.Beep(110, 200);
        RequestNextAscSample();
        Stage(ASC_STATE_WAITING_FOR_SAMPLE, kNextSamplePasses);
        NextSamplePass(0);
    });
}

void CRepeatRun::NextSamplePass(int pass)
{
    if (pass >= kNextSamplePasses) {
        NextSampleNeverCame();
        return;
    }
    Stage(ASC_STATE_WAITING_FOR_SAMPLE, kNextSamplePasses - pass);
    m_steps.Pause(kNextSamplePassMs);
    m_steps.Do([this] { m_host.device.SendRequest(REQ_STATUS); });
    // The status asked is in once the device has answered it.
    m_steps.AfterDevice();
    m_steps.Do([this, pass] {
        if (m_host.status.AscSampleReady) {
            Stage(ASC_STATE_SAMPLE_READY);
            return;
        }
        NextSamplePass(pass + 1);
    });
}

void CRepeatRun::NextSampleNeverCame()
{
    if (m_changer)
        m_changer->NextSampleTimedOut();
    m_steps.DropRest();
    const int next = m_nStepsDone + 1;
    const int waited = static_cast<int>((m_host.clock.NowMs() - m_nNextSampleAskedMs) / 1000);
    // Why, as the device tells it: a changer no longer enabled never
    // reports a sample.
    AskChangerEnable(m_steps, m_host, [this, next, waited](const CReadbackAnswer& answer, bool enabled) {
        std::string why;
        if (!answer.Answered())
            why = "whether the device's sample changer is enabled is not known (" + ReadbackFailureText(answer) + ")";
        else if (!enabled)
            why = "the device's sample changer is not enabled (it answers " + TrimWhite(answer.raw) +
                  " where the run needs " + kAscEnableCommand + ")";
        else
            why = "the device's sample changer is enabled, but did not report the sample in place";
        FailAscRun(CStringFormatter::Format("The changer did not bring sample %d in place within %d seconds (its "
                                            "status was asked %d times): ",
                                            next, waited, kNextSamplePasses) +
                   why + ".");
    });
}

void CRepeatRun::SendAscSampleCommand(const std::string& command)
{
    SendDeviceCommandText(m_host, command);
    m_steps.Pause(kCommandSettleMs);
}
