#include "procedures/RepeatRun.h"

#include "core/DeviceDataRecord.h"
#include "core/Format.h"
#include "core/SProfile.h"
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
    return m_host.profile.m_ascRun.running ? kSampleChangerName : kName;
}

bool CRepeatRun::MayBeginRun()
{
    const CSProfile& p = m_host.profile;
    if (m_host.device.AcqStatus() == ACQ_ACQUIRING || !m_host.device.IsConnected() || !p.RepeatMeasEnable)
        return true;
    // What the start path checks before it begins a run.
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
            if (!answer.Answered() && !answer.Refused() && asks < 2 && m_host.device.IsConnected()) {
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

void CRepeatRun::StartRepeatRun()
{
    CSProfile& p = m_host.profile;
    // The start of a run the operator ended while its start was on its
    // way: it begins no run (and is stopped once carried out).
    if (m_end.Ending())
        return;
    // An acquisition a procedure that is no run started for itself.
    if (m_host.procedures.HeldByProcedure())
        return;
    if (m_host.device.AcqStatus() != ACQ_ACQUIRING) {
        if (p.m_bRepeatRunning) {
            p.m_bRepeatRunning = 0;
            p.m_nRepeatStep = 0;
        }
        Abandon();
        return;
    }
    if (p.RepeatMeasEnable && !p.m_bRepeatRunning) {
        // A run whose flags the operator's Start/Stop cleared is over.
        Abandon();
        const CLogSpectrum live = m_host.spectra.DescribeLiveSpectrum();
        const CSpectrumLog log(p, m_host.deviceData, live);
        std::string why;
        if (const CSpectrumLog::Obstacle obstacle = log.RepeatObstacle(); obstacle != CSpectrumLog::Obstacle::None) {
            // Said, not left to be guessed from a run that never steps: the
            // sample changer's window ends its procedure (which stops this
            // acquisition); a plain start goes on as a single acquisition.
            if (p.m_ascRun.running)
                FailAscRun(CannotBeginText(obstacle, true));
            else
                AfxMessageBox("The repeat run did not begin: " + CSpectrumLog::ObstacleText(obstacle) +
                                  ". The acquisition goes on as a single one.",
                              MB_ICONHAND | MB_TOPMOST);
            p.m_bRepeatRunning = 0;
        } else if (!IsBareFileName(p.RepeatMeasFilename)) {
            // The acquisition just started goes on as a single one.
            AfxMessageBox(NotBareNameMessage("spectrum file prefix", p.RepeatMeasFilename),
                          MB_ICONHAND | MB_TOPMOST);
            p.m_bRepeatRunning = 0;
        } else if (!platform::MakeFolder(log.RunFolder(), why)) {
            // Checked before the first step: a run that cannot save would
            // measure every step for nothing. The acquisition goes on as a
            // single one.
            const std::string text = CannotMakeFolderText(log.RunFolder(), why);
            if (p.m_ascRun.running)
                FailAscRun(text);
            else
                AfxMessageBox(text, MB_ICONHAND | MB_TOPMOST);
            p.m_bRepeatRunning = 0;
        } else {
            BeginRun();
            return;
        }
        p.m_nRepeatStep = 0;
    } else if (p.RepeatMeasEnable && p.m_bRepeatRunning) {
        if (p.m_nRepeatStep > p.RepeatMeasLoops) {
            p.m_bRepeatRunning = 0;
            p.m_nRepeatStep = 0;
            Abandon();
            return;
        }
        // The step just started has the settings read back with its start:
        // without a preset it would acquire for ever. A sample changer's
        // run that it measures for ends with it.
        const CLogSpectrum none;
        if (!UnderWay())
            return;
        if (CSpectrumLog(p, m_host.deviceData, none).RepeatObstacle() == CSpectrumLog::Obstacle::NoPreset) {
            m_host.procedures.SettingsChangedElsewhere(
                "the device holds no preset any more (it restarted, or another program changed its settings), so "
                "the step would not end by itself");
            return;
        }
        // The step's start was carried out and the settings read back with
        // it: what went before reached the unit that acquires now.
        m_host.procedures.DeviceFoundAsLeft();
    } else if (!p.RepeatMeasEnable && p.m_bRepeatRunning) {
        p.m_bRepeatRunning = 0;
        p.m_nRepeatStep = 0;
        Abandon();
    }
}

void CRepeatRun::BeginRun()
{
    CSProfile& p = m_host.profile;
    ++m_runId;
    // The run is under way before its set-up, which may wait for the
    // device: an acquisition whose preset ends meanwhile is this run's
    // first step (and is taken once the set-up is done), and the operator's
    // Stop meanwhile ends the run.
    p.m_bRepeatRunning = 1;
    p.m_nRepeatStep = 0;
    m_bSettingUp = true;
    m_bEndedDuringSetUp = false;
    m_saved.clear();
    m_steps.End();
    m_end.Opened();
    m_host.procedures.Begin(*this, &m_door);
    WatchStep(m_runId);
    // The steps clear, measure and describe the live spectrum: it is the one
    // shown while the run goes, also when a file was shown before.
    m_host.spectra.ShowLiveSpectrum();
    // The first step's start was carried out and the settings read back
    // with it: what went before reached the unit that acquires now.
    m_host.procedures.DeviceFoundAsLeft();
    // The first step measures from here; a first acquisition that the
    // device ended before the clear could go is the step itself.
    m_host.device.ClearRunningAcquisition();
    const auto header = [this] {
        CSProfile& q = m_host.profile;
        const CLogSpectrum live = m_host.spectra.DescribeLiveSpectrum();
        CSpectrumLog(q, m_host.deviceData, live).WriteRepeatTestHeader();
        m_bSettingUp = false;
        // Stopped during the set-up, the run is over.
        if (!q.m_bRepeatRunning)
            Abandon();
        else if (m_bEndedDuringSetUp && StillRunning(m_runId))
            OnAcquisitionComplete();
    };
    if (!p.m_bResolutionTest) {
        header();
        return;
    }
    SetupResolutionSweep([this, header](const std::string& failure) {
        CSProfile& q = m_host.profile;
        if (failure.empty())
            return header();
        // A sweep that cannot set the peaking time would log every step
        // under a peaking time the device never had.
        m_bSettingUp = false;
        q.m_bRepeatRunning = 0;
        q.m_nRepeatStep = 0;
        Abandon();
        const std::string why = std::string("The repeat run did not begin: ") + kNoSweepReadbackText + failure + ".";
        if (q.m_ascRun.running)
            FailAscRun(why);
        else
            AfxMessageBox(why + (m_host.device.AcqStatus() == ACQ_ACQUIRING
                                     ? " The acquisition goes on as a single one."
                                     : " Its acquisition was a single one; nothing was saved."),
                          MB_ICONHAND | MB_TOPMOST);
    });
    m_steps.Run();
}

void CRepeatRun::SetupResolutionSweep(std::function<void(const std::string& failure)> ready)
{
    CSProfile& p = m_host.profile;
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
        CSProfile& q = m_host.profile;
        q.m_nSweepIndex = q.SpectrumResStartInt;
        const int length = SweepLength();
        if (q.RepeatMeasLoops > length)
            q.RepeatMeasLoops = length;
        if (q.m_nSweepIndex < 0 || q.m_nSweepIndex >= length)
            q.m_nSweepIndex = 0;
        if (q.m_nSweepIndex < q.RepeatMeasLoops + q.SpectrumResStartInt)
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
    const int index = m_host.profile.m_nSweepIndex;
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

int CRepeatRun::GetRepeatStepCount() const
{
    const CSProfile& p = m_host.profile;
    long long n = p.RepeatMeasLoops;
    if (p.SpectrumResStartInt >= 1)
        n += p.SpectrumResStartInt;
    if (n <= 0)
        return 1;
    return static_cast<int>(std::min<long long>(n, SweepLength()));
}

bool CRepeatRun::StillRunning(unsigned runId)
{
    CSProfile& p = m_host.profile;
    if (runId != m_runId)
        return false;
    if (!p.RepeatMeasEnable) {
        p.m_bRepeatRunning = 0;
        p.m_nRepeatStep = 0;
        Abandon();
        return false;
    }
    if (!p.m_bRepeatRunning)
        Abandon();
    return p.m_bRepeatRunning != 0;
}

std::string CRepeatRun::SequenceFileName()
{
    // The name comes from the settings alone: the spectrum is not read.
    const CLogSpectrum none;
    const CSProfile& p = m_host.profile;
    return CSpectrumLog(p, m_host.deviceData, none).MakeSequenceFileName(static_cast<unsigned>(p.m_nRepeatStep));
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
    CSpectrumLog(m_host.profile, m_host.deviceData, live).LogRepeatSpectrumTest(fileName);
}

void CRepeatRun::Abandon()
{
    m_steps.End();
    // However the run was given up, the device gets its peaking time back.
    PutBackPeakingTime();
    m_bSettingUp = false;
    m_host.procedures.Finished(*this);
}

void CRepeatRun::EndRun()
{
    CSProfile& p = m_host.profile;
    p.RepeatMeasEnable = 0;
    p.m_bRepeatRunning = 0;
    p.m_nRepeatStep = 0;
    p.m_nSweepIndex = 0;
    p.m_bResolutionTest = 0;
    Abandon();
}

void CRepeatRun::FailAscRun(const std::string& reason)
{
    CAscRunState& asc = m_host.profile.m_ascRun;
    asc.failure = reason;
    asc.state = ASC_STATE_FAILED;
    asc.running = 0;
    m_host.procedures.RunInsideOver(*this, reason);
}

void CRepeatRun::EndAsNotSaved(const std::string& fileName)
{
    CSProfile& p = m_host.profile;
    const int step = p.m_nRepeatStep;
    const int loops = p.RepeatMeasLoops;
    const bool changer = p.m_ascRun.running != 0;
    EndRun();
    // The sample changer's window says why its run ended; a plain run is
    // ended here, so the operator is told that the steps left are not
    // measured.
    if (changer)
        FailAscRun(CStringFormatter::Format("Sample %d of %d could not be saved as %s; the run was "
                                                        "stopped.",
                                                        step, loops, fileName.c_str()));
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
    const int step = m_host.profile.m_nRepeatStep;
    const int loops = m_host.profile.RepeatMeasLoops;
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
    CSProfile& p = m_host.profile;
    if (!UnderWay() || !m_end.Begin(cause))
        return;
    m_bSettingUp = false;
    p.m_bRepeatRunning = 0;
    p.m_nRepeatStep = 0;
    // A start the run asked for may still be on its way, and its news with
    // it: neither begins a run while the end goes on. Once the device has
    // carried out what was asked of it, whether it acquires is known: F3 is
    // a stop, and the acquisition of a step ends with the run.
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

void CRepeatRun::OnAcquisitionComplete()
{
    CSProfile& p = m_host.profile;
    // The end of a step's acquisition the operator ended with the run.
    if (m_end.Ending())
        return;
    if (!p.m_bRepeatRunning) {
        Abandon();
        return;
    }
    // The end of an acquisition a procedure that is no run started.
    if (m_host.procedures.HeldByProcedure())
        return;
    if (!p.RepeatMeasEnable) {
        p.m_bRepeatRunning = 0;
        p.m_nRepeatStep = 0;
        Abandon();
        return;
    }
    if (m_bSettingUp) {
        m_bEndedDuringSetUp = true;
        return;
    }
    m_host.procedures.Begin(*this, &m_door);
    const unsigned runId = m_runId;
    ++m_step;
    // The step's acquisition ended at its preset: the device counted what
    // it was asked to, so what went to it before reached it.
    m_host.procedures.DeviceFoundAsLeft();

    p.m_nRepeatStep += 1;
    const std::string fileName = SequenceFileName();
    if (p.m_bResolutionTest && ChangesPeakingTime()) {
        m_steps.Pause(kStepWaitMs);
        const std::shared_ptr<bool> saved = Save(fileName);
        m_steps.Do([this, fileName, saved] {
            CSProfile& q = m_host.profile;
            if (!*saved)
                return EndAsNotSaved(fileName);
            q.m_nSweepIndex += 1;
            if (q.m_nSweepIndex < GetRepeatStepCount())
                SendSweepPeakingTime();
            else if (q.m_nRepeatStep < q.RepeatMeasLoops)
                q.m_nRepeatStep = q.RepeatMeasLoops; // the sweep list is used up
        });
    } else {
        const std::shared_ptr<bool> saved = Save(fileName);
        m_steps.Do([this, fileName, saved] {
            CSProfile& q = m_host.profile;
            CAscRunState& a = q.m_ascRun;
            if (!*saved)
                return EndAsNotSaved(fileName);
            if (q.m_nRepeatStep < q.RepeatMeasLoops && a.running) {
                // A time-out is left to the dialog's next tick, which ends the
                // procedure; so is a stopped procedure.
                WaitForNextAscSample();
                m_steps.Do([this] {
                    CSProfile& r = m_host.profile;
                    CAscRunState& b = r.m_ascRun;
                    if (static_cast<std::size_t>(r.m_nRepeatStep) < b.sampleCommands.size()) {
                        b.state = ASC_STATE_RUNNING;
                        SendAscSampleCommand(b.sampleCommands[static_cast<std::size_t>(r.m_nRepeatStep)]);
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
        CSProfile& q = m_host.profile;
        CAscRunState& a = q.m_ascRun;
        const int pause = DelayMs(q.RepeatMeasDelay);
        const bool moreCommands =
            q.m_nRepeatStep >= 0 && static_cast<std::size_t>(q.m_nRepeatStep) < a.sampleCommands.size();
        if (a.running && moreCommands) {
            const int remembered = a.state;
            a.state = ASC_STATE_ACQUISITION_DELAY;
            PauseLooking(pause);
            m_steps.Do([this, remembered] { m_host.profile.m_ascRun.state = remembered; });
        } else if (!a.running) {
            PauseLooking(pause);
        }
    });

    m_steps.Do([this, runId] {
        CSProfile& q = m_host.profile;
        CAscRunState& a = q.m_ascRun;
        // A newer run owns the state now.
        if (runId != m_runId)
            return;
        if (q.m_nRepeatStep >= q.RepeatMeasLoops) {
            const bool changer = a.running != 0;
            EndRun();
            if (changer) {
                a.state = ASC_STATE_DONE;
                a.running = 0;
                m_host.procedures.RunInsideOver(*this, std::string());
            }
            return;
        }
        if (!StillRunning(runId))
            return;
        CheckDeviceBeforeStep();
        m_steps.Do([this, runId] {
            if (!StillRunning(runId))
                return;
            // Delete Data clears the active spectrum: the live one, not a
            // file the operator looked at during the pause.
            m_host.spectra.ShowLiveSpectrum();
            m_host.device.Clear();
            m_steps.Pause(kStepWaitMs);
            m_steps.Do([this, runId] {
                if (!StillRunning(runId))
                    return;
                m_host.device.StartStopAcquisition(false);
                WatchStep(runId);
            });
        });
    });
    m_steps.Run();
}

void CRepeatRun::WatchStep(unsigned runId)
{
    LookAtStepIn(runId, ++m_step);
}

void CRepeatRun::LookAtStepIn(unsigned runId, unsigned step)
{
    // A step whose start the device never carried out would be waited for
    // without end: the device is looked at now and then while the step
    // measures. One found stopped, its preset not reached, is asked its
    // status once more, and when that says so too it did not measure it.
    m_host.clock.After(kPauseLookMs, [this, runId, step, life = std::weak_ptr<int>(m_life)] {
        if (life.expired() || !LookingAtStep(runId, step))
            return;
        if (!StepStopped()) {
            LookAtStepIn(runId, step);
            return;
        }
        m_host.device.SendRequest(REQ_STATUS);
        m_host.device.WhenCarriedOut([this, runId, step, life] {
            if (life.expired() || !LookingAtStep(runId, step))
                return;
            if (!StepStopped()) {
                LookAtStepIn(runId, step);
                return;
            }
            EndTold(CEndCause::Failed("the device is not acquiring step " +
                                      std::to_string(m_host.profile.m_nRepeatStep + 1) +
                                      " (stopped, its preset not reached): its start was not carried out"));
        });
    });
}

bool CRepeatRun::LookingAtStep(unsigned runId, unsigned step) const
{
    return runId == m_runId && step == m_step && UnderWay() && !m_end.Ending() && !m_bSettingUp;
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

void CRepeatRun::RequestNextAscSample()
{
    m_host.profile.m_ascRun.state = ASC_STATE_REQUEST_NEXT_SAMPLE;
    m_host.device.SendRequest(REQ_AUX_NEXT_SAMPLE);
}

void CRepeatRun::WaitForNextAscSample()
{
    CAscRunState& asc = m_host.profile.m_ascRun;
    m_host.beeper.Beep(110, 200);
    RequestNextAscSample();
    asc.roundsLeft = kNextSamplePasses;
    asc.state = ASC_STATE_WAITING_FOR_SAMPLE;
    NextSamplePass(0);
}

void CRepeatRun::NextSamplePass(int pass)
{
    CAscRunState& asc = m_host.profile.m_ascRun;
    if (pass >= kNextSamplePasses) {
        asc.roundsLeft = 0;
        asc.timedOut = 1;
        m_steps.DropRest();
        // The sample changer's run ends for it, and says so.
        m_host.procedures.RunInsideOver(*this, std::string());
        return;
    }
    asc.roundsLeft = kNextSamplePasses - pass;
    m_steps.Pause(kNextSamplePassMs);
    m_steps.Do([this] { m_host.device.SendRequest(REQ_STATUS); });
    // The status asked is in once the device has answered it.
    m_steps.AfterDevice();
    m_steps.Do([this, pass] {
        CAscRunState& a = m_host.profile.m_ascRun;
        if (m_host.status.AscSampleReady) {
            a.roundsLeft = 0;
            a.state = ASC_STATE_SAMPLE_READY;
            return;
        }
        if (!a.running) {
            a.roundsLeft = 0;
            m_steps.DropRest();
            return;
        }
        NextSamplePass(pass + 1);
    });
}

void CRepeatRun::SendAscSampleCommand(const std::string& command)
{
    SendDeviceCommandText(m_host, command);
    m_steps.Pause(kCommandSettleMs);
}
