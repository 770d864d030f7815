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
#include "procedures/ProcedureText.h"
#include "procedures/SpectrumLog.h"

#include <algorithm>

CRepeatRun::CRepeatRun(const CProcedureHost& host, IPeakingTimes& peakingTimes)
    : m_host(host), m_peakingTimes(peakingTimes)
{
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

bool CRepeatRun::UnderWay(const CProcedureHost& host)
{
    const CSProfile& p = host.profile;
    return p.RepeatMeasEnable && p.m_bRepeatRunning &&
           (host.device.AcqStatus() == ACQ_ACQUIRING || host.acquisitions.runStepping.IsSet());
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
    return m_host.spectra.MayDeleteLiveCounts(kLossText, kAskText);
}

void CRepeatRun::StartRepeatRun()
{
    CSProfile& p = m_host.profile;
    // An acquisition a procedure that is no run started for itself.
    if (m_host.acquisitions.heldByProcedure.IsSet())
        return;
    if (m_host.device.AcqStatus() != ACQ_ACQUIRING) {
        if (p.m_bRepeatRunning) {
            p.m_bRepeatRunning = 0;
            p.m_nRepeatStep = 0;
        }
        return;
    }
    if (p.RepeatMeasEnable && !p.m_bRepeatRunning) {
        const CLogSpectrum live = m_host.spectra.DescribeLiveSpectrum();
        const CSpectrumLog log(p, m_host.deviceData, live);
        std::string why;
        if (const CSpectrumLog::Obstacle obstacle = log.RepeatObstacle(); obstacle != CSpectrumLog::Obstacle::None) {
            // Said, not left to be guessed from a run that never steps: the
            // sample changer's window ends its procedure (which stops this
            // acquisition); a plain start goes on as a single acquisition.
            if (p.m_ascRun.running)
                FailAscRun(p.m_ascRun, CannotBeginText(obstacle, true));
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
                FailAscRun(p.m_ascRun, text);
            else
                AfxMessageBox(text, MB_ICONHAND | MB_TOPMOST);
            p.m_bRepeatRunning = 0;
        } else {
            BeginRun(log);
            return;
        }
        p.m_nRepeatStep = 0;
    } else if (p.RepeatMeasEnable && p.m_bRepeatRunning) {
        if (p.m_nRepeatStep > p.RepeatMeasLoops) {
            p.m_bRepeatRunning = 0;
            p.m_nRepeatStep = 0;
        }
    } else if (!p.RepeatMeasEnable && p.m_bRepeatRunning) {
        p.m_bRepeatRunning = 0;
        p.m_nRepeatStep = 0;
    }
}

void CRepeatRun::BeginRun(const CSpectrumLog& log)
{
    CSProfile& p = m_host.profile;
    const CProcedureAcquisitions::Flag::Scope stepping(m_host.acquisitions.runStepping);
    const unsigned runId = ++m_runId;
    // The run is under way before its set-up, whose waits let messages
    // through: an acquisition whose preset ends meanwhile is this run's
    // first step (and is taken once the set-up is done), and the operator's
    // Stop meanwhile ends the run.
    p.m_bRepeatRunning = 1;
    p.m_nRepeatStep = 0;
    m_bSettingUp = true;
    m_bEndedDuringSetUp = false;
    // The steps clear, measure and describe the live spectrum: it is the one
    // shown while the run goes, also when a file was shown before.
    m_host.spectra.ShowLiveSpectrum();
    // The first step measures from here; a first acquisition that the
    // device ended before the clear could go is the step itself.
    m_host.device.ClearRunningAcquisition();
    if (p.m_bResolutionTest && !SetupResolutionSweep()) {
        // A sweep that cannot set the peaking time would log every step
        // under a peaking time the device never had.
        m_bSettingUp = false;
        p.m_bRepeatRunning = 0;
        p.m_nRepeatStep = 0;
        if (p.m_ascRun.running)
            FailAscRun(p.m_ascRun, std::string("The repeat run did not begin: ") + kNoSweepReadbackText + ".");
        else
            AfxMessageBox(std::string("The repeat run did not begin: ") + kNoSweepReadbackText +
                              ". The acquisition goes on as a single one.",
                          MB_ICONHAND | MB_TOPMOST);
        return;
    }
    log.WriteRepeatTestHeader();
    m_bSettingUp = false;
    if (m_bEndedDuringSetUp && StillRunning(runId))
        OnAcquisitionComplete();
}

bool CRepeatRun::SetupResolutionSweep()
{
    CSProfile& p = m_host.profile;
    if (!p.m_bResolutionTest)
        return true;
    m_strSweepReadback.clear();
    // This run's own query's answer: a reply to another request is not the
    // list the sweep changes. A request lost on the way is asked once more.
    const std::string queries = CCommandFilter::GetShortReadbackCommands(p.SendCoarseFineGain, p.device_type);
    for (int ask = 0; ask < 2 && m_strSweepReadback.empty(); ++ask) {
        CReadbackTicket ticket = m_host.device.AskReadbackTicketOf(queries, false);
        if (WaitForAnswer(ticket, m_host.clock) == CReadbackTicket::Outcome::Answered)
            m_strSweepReadback = ticket.Answer();
    }
    if (m_strSweepReadback.empty())
        return false;

    p.m_nSweepIndex = p.SpectrumResStartInt;
    const int length = SweepLength();
    if (p.RepeatMeasLoops > length)
        p.RepeatMeasLoops = length;
    if (p.m_nSweepIndex < 0 || p.m_nSweepIndex >= length)
        p.m_nSweepIndex = 0;
    if (p.m_nSweepIndex < p.RepeatMeasLoops + p.SpectrumResStartInt)
        SendSweepPeakingTime();
    m_host.device.SendRequest(REQ_READBACK_STANDARD);
    return true;
}

void CRepeatRun::SendSweepPeakingTime()
{
    const bool clock80 = m_host.deviceData.bClock80MHz != 0;
    const int index = m_host.profile.m_nSweepIndex;
    const std::string peaking = m_peakingTimes.PeakingTimeText(clock80, index);
    const std::string flatTop = m_peakingTimes.FlatTopText(clock80, index, kSweepFlatTop);
    m_strSweepReadback = ReplaceCommandValue("TPEA", m_strSweepReadback, peaking);
    m_strSweepReadback = ReplaceCommandValue("TFLA", m_strSweepReadback, flatTop);
    // Without the read-back the device keeps its peaking time.
    if (m_strSweepReadback.empty())
        return;
    m_host.device.SendTextRequest(REQ_CONFIG_TEXT, m_strSweepReadback);
    m_host.clock.Wait(kStepWaitMs);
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
        return false;
    }
    return p.m_bRepeatRunning != 0;
}

std::string CRepeatRun::SequenceFileName()
{
    // The name comes from the settings alone: the spectrum is not read.
    const CLogSpectrum none;
    const CSProfile& p = m_host.profile;
    return CSpectrumLog(p, m_host.deviceData, none).MakeSequenceFileName(static_cast<unsigned>(p.m_nRepeatStep));
}

bool CRepeatRun::Record(const std::string& fileName)
{
    // A row is only written for a file that is there to be found.
    if (!m_host.spectra.SaveLiveSpectrum(fileName))
        return false;
    const CLogSpectrum live = m_host.spectra.DescribeLiveSpectrum();
    CSpectrumLog(m_host.profile, m_host.deviceData, live).LogRepeatSpectrumTest(fileName);
    return true;
}

void CRepeatRun::EndRun()
{
    CSProfile& p = m_host.profile;
    p.RepeatMeasEnable = 0;
    p.m_bRepeatRunning = 0;
    p.m_nRepeatStep = 0;
    p.m_nSweepIndex = 0;
    p.m_bResolutionTest = 0;
}

void CRepeatRun::FailAscRun(CAscRunState& asc, const std::string& reason)
{
    asc.failure = reason;
    asc.state = ASC_STATE_FAILED;
    asc.running = 0;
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
        FailAscRun(p.m_ascRun, CStringFormatter::Format("Sample %d of %d could not be saved as %s; the run was "
                                                        "stopped.",
                                                        step, loops, fileName.c_str()));
    else
        AfxMessageBox(CStringFormatter::Format("The repeat run was stopped at step %d of %d: the spectrum could "
                                               "not be saved as %s.",
                                               step, loops, fileName.c_str()),
                      MB_ICONHAND | MB_TOPMOST);
}

void CRepeatRun::OnAcquisitionComplete()
{
    CSProfile& p = m_host.profile;
    CAscRunState& asc = p.m_ascRun;
    if (!p.m_bRepeatRunning)
        return;
    // The end of an acquisition a procedure that is no run started.
    if (m_host.acquisitions.heldByProcedure.IsSet())
        return;
    if (!p.RepeatMeasEnable) {
        p.m_bRepeatRunning = 0;
        p.m_nRepeatStep = 0;
        return;
    }
    if (m_bSettingUp) {
        m_bEndedDuringSetUp = true;
        return;
    }
    const CProcedureAcquisitions::Flag::Scope stepping(m_host.acquisitions.runStepping);
    const unsigned runId = m_runId;

    p.m_nRepeatStep += 1;
    const std::string fileName = SequenceFileName();
    if (p.m_bResolutionTest && ChangesPeakingTime()) {
        m_host.clock.Wait(kStepWaitMs);
        if (!Record(fileName)) {
            EndAsNotSaved(fileName);
            return;
        }
        p.m_nSweepIndex += 1;
        if (p.m_nSweepIndex < GetRepeatStepCount())
            SendSweepPeakingTime();
        else if (p.m_nRepeatStep < p.RepeatMeasLoops)
            p.m_nRepeatStep = p.RepeatMeasLoops; // the sweep list is used up
    } else {
        if (!Record(fileName)) {
            EndAsNotSaved(fileName);
            return;
        }
        if (p.m_nRepeatStep < p.RepeatMeasLoops && asc.running) {
            // A time-out is left to the dialog's next tick, which ends the
            // procedure; so is a stopped procedure.
            if (!WaitForNextAscSample())
                return;
            if (static_cast<std::size_t>(p.m_nRepeatStep) < asc.sampleCommands.size()) {
                asc.state = ASC_STATE_RUNNING;
                SendAscSampleCommand(asc.sampleCommands[static_cast<std::size_t>(p.m_nRepeatStep)]);
            }
        }
    }

    m_host.display.FullHorizontalRange();
    m_host.device.UpdateDataFromMca();
    m_host.clock.Wait(kStepWaitMs);

    const int pause = DelayMs(p.RepeatMeasDelay);
    const bool moreCommands =
        p.m_nRepeatStep >= 0 && static_cast<std::size_t>(p.m_nRepeatStep) < asc.sampleCommands.size();
    if (asc.running && moreCommands) {
        const int remembered = asc.state;
        asc.state = ASC_STATE_ACQUISITION_DELAY;
        m_host.clock.Wait(pause);
        asc.state = remembered;
    } else if (!asc.running) {
        m_host.clock.Wait(pause);
    }

    // A newer run owns the state now.
    if (runId != m_runId)
        return;
    if (p.m_nRepeatStep >= p.RepeatMeasLoops) {
        EndRun();
        if (asc.running) {
            asc.state = ASC_STATE_DONE;
            asc.running = 0;
        }
        return;
    }
    if (!StillRunning(runId))
        return;
    // Delete Data clears the active spectrum: the live one, not a file the
    // operator looked at during the pause.
    m_host.spectra.ShowLiveSpectrum();
    m_host.device.Clear();
    m_host.clock.Wait(kStepWaitMs);
    if (!StillRunning(runId))
        return;
    m_host.device.StartStopAcquisition(false);
}

void CRepeatRun::RequestNextAscSample()
{
    m_host.profile.m_ascRun.state = ASC_STATE_REQUEST_NEXT_SAMPLE;
    m_host.device.SendRequest(REQ_AUX_NEXT_SAMPLE);
}

bool CRepeatRun::WaitForNextAscSample()
{
    CAscRunState& asc = m_host.profile.m_ascRun;
    m_host.beeper.Beep(110, 200);
    RequestNextAscSample();
    asc.roundsLeft = kNextSamplePasses;
    asc.state = ASC_STATE_WAITING_FOR_SAMPLE;
    for (int i = 0; i < kNextSamplePasses; ++i) {
        asc.roundsLeft = kNextSamplePasses - i;
        m_host.clock.Wait(500);
        m_host.clock.Wait(400);
        m_host.device.SendRequest(REQ_STATUS);
        m_host.clock.Wait(100);
        if (m_host.status.AscSampleReady) {
            asc.roundsLeft = 0;
            asc.state = ASC_STATE_SAMPLE_READY;
            return true;
        }
        if (!asc.running) {
            asc.roundsLeft = 0;
            return false;
        }
    }
    asc.roundsLeft = 0;
    asc.timedOut = 1;
    return false;
}

void CRepeatRun::SendAscSampleCommand(const std::string& command)
{
    SendDeviceCommandText(m_host, command);
}
