#include "device/Acquisition.h"

#include "core/DeviceDataRecord.h"
#include "core/SProfile.h"
#include "device/Acq.h"
#include "device/DeviceModelName.h"
#include "device/DppConstants.h"
#include "platform/Clock.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

using acqsession::AnyPresetDone;
using acqsession::DeviceWarning;
using acqsession::PlainNotice;
using acqsession::kDefaultDataPeriod;
using acqsession::kMaxDataPeriod;
using acqsession::kMinDataPeriod;

CAcquisition::CAcquisition(CSessionParts& parts) : m_parts(parts) {}

CAcquisition::~CAcquisition() = default;

LRESULT CAcquisition::WindowProc(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_TIMER && wParam == m_timerData.id && m_timerData.running) {
        OnDataTimer();
    } else if (msg == WM_DEVICE_NEWS && !m_news.empty()) {
        // Told outside the queue's step: what a procedure does next (save a
        // step, start the next) asks the device in turn.
        const CDeviceNews news = std::move(m_news.front());
        m_news.pop_front();
        m_parts.Tell(news);
    }
    return 0;
}

void CAcquisition::TellLater(CDeviceNews news)
{
    news.serial = static_cast<int>(m_parts.units.Serial());
    news.unit = m_parts.units.Epoch();
    m_news.push_back(std::move(news));
    PostMessage(WM_DEVICE_NEWS, 0, 0);
}

int CAcquisition::Status() const
{
    return m_parts.acq.m_acqStatus;
}

bool CAcquisition::AcquiringNow() const
{
    return m_parts.acq.m_acqStatus == ACQ_ACQUIRING;
}

UINT CAcquisition::DataPeriod()
{
    CSProfile* p = m_parts.profile;
    UINT period = p ? static_cast<UINT>(p->data_refresh) : kDefaultDataPeriod;
    if (period < kMinDataPeriod || period > kMaxDataPeriod) {
        period = kDefaultDataPeriod;
        if (p)
            p->data_refresh = kDefaultDataPeriod;
    }
    return period;
}

void CAcquisition::StartTimer()
{
    m_timerData.period = DataPeriod();
    m_timerData.Start(*this);
}

void CAcquisition::StopDataTimer()
{
    m_timerData.Stop(*this);
    m_bPollDue = false;
}

// ---------------------------------------------------------------------------
// What the panes say

std::string CAcquisition::HeldStatusText() const
{
    const CUnitTracker::Held& held = m_parts.units.HeldData();
    const std::string serial = std::to_string(held.serial);
    switch (held.reason) {
    case CUnitTracker::Told::Restarted:
        return "The device restarted: the live spectrum keeps the data S/N " + serial + " counted before";
    case CUnitTracker::Told::ClearedElsewhere:
        return "The device was cleared, not by this program: the live spectrum keeps the data S/N " + serial
               + " counted before";
    default:
        return "Another device answers: the live spectrum keeps the data of S/N " + serial;
    }
}

std::string CAcquisition::StatusText() const
{
    const bool connected = m_parts.Connected();
    if (m_parts.notResponding && connected)
        return kNotRespondingText;
    // Said while it is the news: the operator's next command is.
    if (m_parts.units.Holding() && connected && m_bHeldNews)
        return HeldStatusText();
    if (m_bFinalSpectrumMissing && Status() == ACQ_STOPPED)
        return kFinalSpectrumMissingText;
    switch (Status()) {
    case ACQ_UNKNOWN: return "Acquisition status unknown";
    case ACQ_DISCONNECTED: return "Dpp device disconnected...";
    // Nothing started or stopped when a device that did not respond
    // answers again.
    case ACQ_STOPPED: return m_parts.answeredAgain ? kAnswersAgainStoppedText : "Acquisition stopped...";
    case ACQ_ACQUIRING: return m_parts.answeredAgain ? kAnswersAgainAcquiringText : "Acquisition started...";
    default: return std::string();
    }
}

void CAcquisition::ShowNotResponding()
{
    if (m_parts.notResponding && m_parts.Connected())
        m_parts.Windows().OperatorMessage(kNotRespondingText);
}

void CAcquisition::AnsweredAgain()
{
    // The panes show the state it reports (nothing started or stopped).
    m_parts.answeredAgain = true;
    m_parts.Windows().OperatorMessage(StatusText());
    m_parts.Windows().StateChanged();
}

// ---------------------------------------------------------------------------
// The operator's commands

void CAcquisition::OperatorStartStop()
{
    QueueOperatorCommand(OperatorCommand::StartStop);
}

void CAcquisition::OperatorClear()
{
    QueueOperatorCommand(OperatorCommand::Clear);
}

bool CAcquisition::AcquiresAfterQueued() const
{
    // What the operator's commands leave, those under way included: the
    // last start or stop among them (a stop under way leaves the
    // acquisition stopped, whatever the device showed meanwhile), else the
    // acquisition as shown.
    for (auto it = m_pendingOps.rbegin(); it != m_pendingOps.rend(); ++it)
        if (!it->Ended() && it->command != PendingOp::Clear)
            return it->command == PendingOp::Start;
    return AcquiringNow();
}

bool CAcquisition::RefusedWhileNotConnected(const std::string& name)
{
    // Nothing goes to a device that is not there, and the data shown stay
    // as they are.
    if (m_parts.Connected())
        return false;
    m_parts.Windows().OperatorMessage(NotConnectedText(name));
    return true;
}

void CAcquisition::QueueOperatorCommand(OperatorCommand command)
{
    CDeviceQueue& queue = m_parts.queue;
    const std::string name = command == OperatorCommand::StartStop ? "Start/Stop Acquisition" : "Delete Data";
    if (RefusedWhileNotConnected(name))
        return;
    m_pendingOps.erase(std::remove_if(m_pendingOps.begin(), m_pendingOps.end(),
                                      [](const PendingOp& op) { return op.Ended(); }),
                       m_pendingOps.end());
    // Decided now, as the operator sees it: a stop of the acquisition under
    // way (or of the one the commands before it start), else a start.
    const bool stop = command == OperatorCommand::StartStop && AcquiresAfterQueued();
    // A stop is never refused: the acquisition would go on against the
    // operator's word. (The one that goes as soon as the link is free waits
    // in no line.)
    const auto waiting = static_cast<std::size_t>(std::count_if(
        m_pendingOps.begin(), m_pendingOps.end(), [](const PendingOp& op) { return !op.urgent && !*op.begun; }));
    if (!stop && waiting >= kMaxOperatorCommands) {
        m_parts.Windows().OperatorMessage(name + " was not carried out: the program is still waiting for the device.");
        return;
    }
    // What runs now beside a poll is the device's answer the command waits
    // for.
    const bool waits = !queue.Idle() && !(queue.RunningName() == "Poll" && queue.Waiting() == 0);
    // A stop of the acquisition under way goes as soon as the link is free,
    // with nothing of the operator's waiting before it, nor a start under
    // way (whose request would go after it).
    const bool urgent =
        stop && std::none_of(m_pendingOps.begin(), m_pendingOps.end(), [](const PendingOp& op) {
            return !*op.begun || op.command == PendingOp::Start;
        });
    if (waits && !urgent)
        m_parts.Windows().OperatorMessage(name + " follows once the device has answered...");
    const PendingOp::Command pending =
        command == OperatorCommand::Clear ? PendingOp::Clear : (stop ? PendingOp::Stop : PendingOp::Start);
    const unsigned unit = m_parts.units.Epoch();
    auto begun = std::make_shared<bool>(false);
    m_pendingOps.push_back({pending, urgent, begun, nullptr});
    CDeviceJob job(name);
    job.ForUnit(unit, pending == PendingOp::Stop);
    job.Do([begun](CDeviceJob&) { *begun = true; });
    if (command == OperatorCommand::Clear)
        AddClearSteps(job);
    else
        AddOperatorStartStop(job, stop);
    const CJobHandle handle = urgent ? queue.AddUrgent(std::move(job)) : queue.Add(std::move(job));
    // Waiting or under way until its job has ended or was dropped.
    for (PendingOp& op : m_pendingOps)
        if (op.begun == begun)
            op.job = handle;
}

void CAcquisition::AddOperatorStartStop(CDeviceJob& job, bool stop)
{
    job.Do([this, stop](CDeviceJob& j) {
        // The operator's start or stop is the news now.
        m_bHeldNews = false;
        if (!stop && m_parts.units.Holding()) {
            // A new acquisition would put the connected unit's data in the
            // place of the lost unit's.
            RefuseStartWhileHeld();
            j.End();
            return;
        }
        UpdateState();
        if (stop)
            BeginStop(j);
        else
            BeginStart(j);
        j.Do([this, stop](CDeviceJob&) {
            TellToggleOutcome();
            // Counts from a new start, even on top of the stopped ones, are
            // not what a file saved before holds.
            if (!stop && AcquiringNow())
                if (CSpectrum* live = m_parts.Live())
                    live->NewAcquisition();
        });
    });
}

void CAcquisition::RefuseStartWhileHeld()
{
    m_parts.Windows().PostAnnouncement(DeviceWarning(
        m_parts.units.HeldDataText()
        + " Delete them (MCA/Delete Data and Reset Time, after saving them if you want to keep "
          "them) before a new acquisition, or connect again ("
        + std::string(kConnectAgainItem) + ")."));
}

std::vector<std::string> CAcquisition::DropCommandsOfUnit(unsigned unit, bool keepStops)
{
    // The commands' jobs dropped are ended: they count no more.
    return m_parts.queue.DropUnitJobs(unit, keepStops);
}

CDeviceJob CAcquisition::ToggleJob()
{
    CDeviceJob job("Start/Stop Acquisition");
    job.Do([this](CDeviceJob& j) {
        m_bHeldNews = false;
        // A procedure's start on a unit whose data are held is no start the
        // operator asked for: the procedure ends for the unit's loss, and
        // nothing asks the operator to delete data.
        if (m_parts.units.Holding() && !AcquiringNow()) {
            j.End();
            return;
        }
        UpdateState();
        const bool wasAcquiring = AcquiringNow();
        // Decided and begun in one step: nothing comes between.
        if (wasAcquiring)
            BeginStop(j);
        else
            BeginStart(j);
        j.Do([this](CDeviceJob&) { TellToggleOutcome(); });
    });
    return job;
}

void CAcquisition::Toggle()
{
    m_parts.queue.Add(ToggleJob());
}

void CAcquisition::StartStop(bool stop)
{
    CDeviceJob job(stop ? "Stop" : "Start");
    if (stop)
        AddStopSteps(job);
    else
        AddStartSteps(job);
    m_parts.queue.Add(std::move(job));
}

void CAcquisition::TellToggleOutcome()
{
    // The operator's start or stop is the news now, also when the device
    // answered again while it was carried out.
    m_parts.answeredAgain = false;
    UpdateState();
    const bool acquiring = AcquiringNow();
    CAcqSessionSeam& windows = m_parts.Windows();
    if (acquiring) {
        windows.OperatorMessage("Acquisition started...");
        if (!m_timerData.running)
            StartTimer();
    } else {
        windows.OperatorMessage(StatusText());
    }
    windows.StartStopFollows(acquiring);
    windows.AcquisitionChanged(acquiring);
    ShowNotResponding();
    if (!acquiring && m_bFinalSpectrumMissing) {
        if (m_parts.notResponding)
            windows.PostAnnouncement(DeviceWarning(
                "The device does not respond: it was told to stop, but its final spectrum did not come, and "
                "it may still be acquiring. The spectrum shown is the last one received, not the device's "
                "final one.\n\nWhen the device answers again, use MCA/Update Data From MCA (F4) to read it."));
        else
            windows.PostAnnouncement(DeviceWarning(
                "The device's final spectrum did not come after the stop: the spectrum shown is the last "
                "one received, not the device's final one.\n\nUse MCA/Update Data From MCA (F4) to read it "
                "again."));
    }
}

void CAcquisition::AddStartSteps(CDeviceJob& job)
{
    job.Do([this](CDeviceJob& j) { BeginStart(j); });
}

void CAcquisition::BeginStart(CDeviceJob& j)
{
    m_parts.answeredAgain = false;
    m_bHeldNews = false;
    if (!m_parts.Connected())
        return;
    CDeviceDataRecord& d = m_parts.state.deviceData;
    m_parts.acq.m_acqStatus = ACQ_ACQUIRING;
    m_bFinalSpectrumMissing = false;
    m_bEndDue = true;
    const unsigned acquisition = ++m_nAcquisition;
    // The device counts from the first start that reaches it: its time and
    // the unit tracker's mark are the first ask's.
    AskStart(j, StampingStart(m_parts.Marked(REQ_ENABLE_MCA, &CUnitTracker::Started)), acqsession::kAskAgain + 1,
             acquisition);
    // The last status predates the start: until the device's next one
    // tells otherwise, it is acquiring and no preset is reached.
    d.StatMcaEnabled = 1;
    d.PresetCountExpired = 0;
    d.PresetRtDone = 0;
    d.PresetLtDone = 0;
    d.MCSDone = 0;
    StartTimer();
    if (!m_timerData.running)
        m_parts.Windows().PostAnnouncement(PlainNotice("Data Timer Error"));
}

void CAcquisition::AskStart(CDeviceJob& job, CDeviceJob::Build build, int triesLeft, unsigned acquisition)
{
    job.Ask(REQ_ENABLE_MCA, std::move(build), [this, triesLeft, acquisition](CDeviceJob& j, const CAskOutcome& outcome) {
        CDeviceNews news;
        news.acquisition = acquisition;
        news.request = REQ_ENABLE_MCA;
        if (outcome.Brought() && outcome.reply) {
            m_parts.units.StartAnswered(outcome.reply->arrivedMicros);
            news.kind = CDeviceNews::Kind::Started;
            TellLater(news);
            return;
        }
        if (outcome.Refused()) {
            news.kind = CDeviceNews::Kind::Refused;
            news.deviceWord = outcome.DeviceWord();
            TellLater(news);
            return;
        }
        // Lost on the way, or its reply was (or it came damaged): asked
        // again, unless a stop comes first (the operator's goes before the
        // next step of this job). A device that had it acquires already,
        // and a second start changes nothing on it.
        const auto wanted = [this, acquisition] {
            return m_parts.Connected() && AcquiringNow() && acquisition == m_nAcquisition;
        };
        if (m_parts.AskAgain(outcome, triesLeft) && wanted()) {
            const CDeviceJob::Build again = m_parts.Request(REQ_ENABLE_MCA);
            AskStart(j, [wanted, again] { return wanted() && again(); }, triesLeft - 1, acquisition);
            return;
        }
        // Never answered while it was still wanted: the device may never
        // have had it.
        if (wanted()) {
            news.kind = CDeviceNews::Kind::GivenUp;
            news.deviceWord = outcome.DeviceWord();
            TellLater(news);
        }
    });
}

void CAcquisition::AddStopSteps(CDeviceJob& job)
{
    job.Do([this](CDeviceJob& j) { BeginStop(j); });
}

void CAcquisition::BeginStop(CDeviceJob& j)
{
    m_parts.answeredAgain = false;
    m_bHeldNews = false;
    m_parts.acq.m_acqStatus = ACQ_STOPPED;
    m_bEndDue = false;
    m_parts.Windows().StateChanged();
    StopDataTimer();
    // The device is told to stop whether or not this program was
    // polling it, and whether or not it responds. Only a whole spectrum
    // that shows the device stopped is its final one, and the stop is
    // complete once it is in. (Data held for a lost unit are not the
    // connected one's.)
    m_bFinalSpectrumMissing = false;
    const CUnitTracker& units = m_parts.units;
    if (m_parts.Connected() && !units.Holding()) {
        // A reply lost on the way is owed its full time before the next try.
        m_nFinalReadUntilMicros = platform::MonotonicMicros() + kFinalReadForMicros
                                  + m_parts.channel.OwedMicros(m_parts.ReplyBytes(REQ_SPECTRUM_STATUS));
        AddFinalReadSteps(j, kFinalReadTries);
        // Found restarted, or another unit, meanwhile: what F4 would read
        // is not the stopped acquisition's, and that loss is told apart.
        j.Do([this](CDeviceJob&) {
            m_bFinalSpectrumMissing = m_parts.Connected() && !m_bStoppedSpectrumCame && !m_parts.units.Holding();
        });
    } else if (m_parts.Connected() && units.HeldData().reason == CUnitTracker::Told::ClearedElsewhere) {
        // Its counts are not the live data's: it is only told to stop.
        j.Ask(REQ_DISABLE_MCA, m_parts.Request(REQ_DISABLE_MCA));
    }
    j.Do([this](CDeviceJob&) {
        m_parts.state.deviceData.StatMcaEnabled = 0;
        m_parts.acq.m_acqStatus = ACQ_STOPPED;
        m_parts.Windows().AcquisitionChanged(false);
    });
}

void CAcquisition::AddFinalReadSteps(CDeviceJob& job, int triesLeft)
{
    job.Ask(REQ_DISABLE_MCA, m_parts.Marked(REQ_DISABLE_MCA, &CUnitTracker::Stopping));
    job.Do([this](CDeviceJob&) { m_bStoppedSpectrumCame = false; });
    job.Ask(
        REQ_SPECTRUM_STATUS, m_parts.Request(REQ_SPECTRUM_STATUS),
        [this, triesLeft](CDeviceJob& j, const CAskOutcome&) {
            // Also while the device does not respond: replies may be lost on
            // the way while it still hears requests, and it must not count on
            // unseen.
            if (m_bStoppedSpectrumCame || !m_parts.Connected() || m_parts.units.Holding() || triesLeft <= 1
                || platform::MonotonicMicros() >= m_nFinalReadUntilMicros)
                return;
            AddFinalReadSteps(j, triesLeft - 1);
        },
        m_parts.ReplyOptions(REQ_SPECTRUM_STATUS));
}

void CAcquisition::Clear(bool onlyWhileAcquiring)
{
    CDeviceJob job("Delete Data");
    if (onlyWhileAcquiring)
        job.Do([this](CDeviceJob& j) {
            if (Status() != ACQ_ACQUIRING)
                j.End();
        });
    AddClearSteps(job);
    m_parts.queue.Add(std::move(job));
}

void CAcquisition::SetReleaseHeld(std::function<void(CDeviceJob&)> release)
{
    m_releaseHeld = std::move(release);
}

void CAcquisition::AddClearSteps(CDeviceJob& job)
{
    job.Do([this](CDeviceJob& j) {
        // A finished acquisition (stopped at its preset, as the device said
        // last before the clear): its preset flags go with a second clear.
        const CDeviceDataRecord& before = m_parts.state.deviceData;
        const bool finished = m_parts.Connected() && !before.StatMcaEnabled && AnyPresetDone(before);
        // The operator gives up the data of a unit that no longer answers.
        if (m_releaseHeld)
            m_releaseHeld(j);
        j.Do([this](CDeviceJob&) {
            m_parts.answeredAgain = false;
            m_bHeldNews = false;
            m_bFinalSpectrumMissing = false;
            CSpectraList& list = m_parts.spectraList;
            const int remembered = list.m_nActive;
            list.SetActive(0);
            m_parts.acq.ClearData();
            list.SetActive(remembered);
            // Its time goes with its counts: until the device's spectrum
            // after the clear comes, the live spectrum holds the moment of
            // the clear.
            if (CSpectrum* live = m_parts.Live()) {
                CSingleLock<CCriticalLock> lock(live->m_lock);
                live->m_dAccumulationTime = 0;
                live->m_dRealTime = 0;
                live->m_dLiveTime = 0;
            }
            // No status describes the cleared counts.
            m_liveRecord.reset();
        });
        AddClearRequest(j);
        AddPollStep(j, REQ_SPECTRUM_STATUS);
        j.Do([this, finished](CDeviceJob& k) {
            m_parts.Windows().StateChanged();
            const bool acquiring = UpdateState() == ACQ_ACQUIRING;
            CAcqSessionSeam& windows = m_parts.Windows();
            windows.OperatorMessage(StatusText());
            windows.StartStopFollows(acquiring);
            windows.AcquisitionChanged(acquiring);
            ShowNotResponding();
            if (finished && m_parts.Connected()) {
                k.Pause(200);
                AddClearRequest(k);
                k.Pause(200);
                k.Ask(REQ_READBACK_STANDARD, m_parts.Request(REQ_READBACK_STANDARD), {},
                      CAskOptions::For(ReadbackPurpose::Values));
                k.Pause(200);
            }
        });
    });
}

CDeviceJob::Build CAcquisition::StampingStart(CDeviceJob::Build build)
{
    // The device counts from the moment the request reaches it, not from
    // when its reply comes (or is given up): the start time is taken as it
    // goes.
    return [this, build = std::move(build)] {
        if (!build())
            return false;
        CDeviceDataRecord& d = m_parts.state.deviceData;
        d.strStartTime = StartTimeNow();
        d.bStartTimePending = 1;
        m_parts.Windows().SpectraChanged();
        return true;
    };
}

void CAcquisition::AddClearRequest(CDeviceJob& job)
{
    const CDeviceJob::Build clear =
        StampingStart(m_parts.Marked(REQ_SPECTRUM_STATUS_CLEAR, &CUnitTracker::Cleared));
    CAskOptions options = m_parts.ReplyOptions(REQ_SPECTRUM_STATUS_CLEAR);
    // Its reply, the spectrum it read before clearing, shows the device
    // before the clear.
    options.showsBefore = true;
    job.Ask(
        REQ_SPECTRUM_STATUS_CLEAR,
        [this, clear] {
            if (!clear())
                return false;
            m_bClearedSpectrumDue = true;
            m_nFromBefore = 0;
            return true;
        },
        {}, options);
}

void CAcquisition::StatusFromBefore()
{
    // The next poll asks for a status alone: the spectrum's own reply may
    // still come, and must not be taken for the next spectrum's.
    m_bProbeNext = true;
    // Twice in a row from before the clear: the clear did not happen.
    if (++m_nFromBefore < 2 || !m_parts.units.ClearUnconfirmed() || !m_parts.Connected())
        return;
    if (m_nClearResends >= kClearResends) {
        // Sent again, and still the counts from before: they are the
        // device's, and the operator is told that they were not cleared.
        m_parts.units.DropClearMark();
        m_nFromBefore = 0;
        m_parts.Windows().OperatorMessage(kNotClearedText);
        return;
    }
    ++m_nClearResends;
    m_nFromBefore = 0;
    CDeviceJob job("Delete Data again");
    AddClearRequest(job);
    m_parts.queue.AddUrgent(std::move(job));
}

void CAcquisition::UpdateDataFromMca()
{
    if (RefusedWhileNotConnected("Update Data From MCA"))
        return;
    CDeviceJob job("Update Data From MCA");
    job.Do([this](CDeviceJob&) {
        // The operator's (or a run's) read is the news now.
        m_parts.answeredAgain = false;
    });
    AddPollStep(job, REQ_SPECTRUM_STATUS);
    job.Do([this](CDeviceJob&) { m_parts.Windows().StateChanged(); });
    m_parts.queue.Add(std::move(job));
}

void CAcquisition::AddPollStep(CDeviceJob& job, int kind)
{
    CAskOptions options;
    options.replyBytes = m_parts.ReplyBytes(kind);
    job.Ask(kind, m_parts.Request(kind), {}, options);
}

void CAcquisition::ToggleDeltaMode()
{
    BYTE& delta = m_parts.state.deviceData.bDeltaMode;
    delta = delta ? 0 : 1;
}

void CAcquisition::SetDeltaMode(bool on)
{
    m_parts.state.deviceData.bDeltaMode = on ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Polling

void CAcquisition::OnDataTimer()
{
    if (!m_parts.Connected())
        return;
    // Asked only when nothing else waits: a poll never comes between the
    // steps of a command.
    if (!m_parts.queue.Idle()) {
        m_bPollDue = true;
        return;
    }
    Poll();
}

void CAcquisition::QueueIdle()
{
    if (m_bPollDue && m_timerData.running && m_parts.Connected())
        Poll();
}

void CAcquisition::Poll()
{
    m_bPollDue = false;
    const bool delta = m_parts.state.deviceData.bDeltaMode != 0;
    int kind = delta ? REQ_SPECTRUM_STATUS_CLEAR : REQ_SPECTRUM_STATUS;
    // A spectrum's reply that did not come, or one out of its place, may
    // yet come: a status alone is asked first, which it cannot answer.
    if (std::exchange(m_bProbeNext, false) || m_parts.channel.LateReplyPossible(RPL_SPECTRUM))
        kind = REQ_STATUS;
    CDeviceJob job("Poll");
    CAskOptions options;
    options.replyBytes = m_parts.ReplyBytes(kind);
    job.Ask(kind, m_parts.Request(kind),
            [this, kind](CDeviceJob&, const CAskOutcome& outcome) {
                // In DELTA mode each read clears the device: the next reply
                // is judged from this one's.
                if (kind == REQ_SPECTRUM_STATUS_CLEAR && outcome.Brought() && outcome.request && outcome.reply) {
                    m_parts.units.Cleared(outcome.request->sentMicros);
                    m_parts.units.ClearAnswered(outcome.reply->arrivedMicros);
                }
            },
            options);
    m_parts.queue.Add(std::move(job));
}

// ---------------------------------------------------------------------------
// The state

int CAcquisition::UpdateState()
{
    CAcq& acq = m_parts.acq;
    if (!m_parts.Connected()) {
        acq.m_acqStatus = ACQ_DISCONNECTED;
        return acq.m_acqStatus;
    }
    const CDeviceDataRecord& d = m_parts.state.deviceData;
    const int before = acq.m_acqStatus;
    // Statuses may show the device enabled with its preset reached more than
    // once: each finishes again (the device is told to stop once more), but
    // only the first ends the acquisition: a second end would count a
    // procedure's step that was never measured.
    bool completed = false;
    bool finish = false;
    if (d.AcqMode == 1) {
        if (d.MCSDone && d.StatMcaEnabled) {
            completed = std::exchange(m_bEndDue, false);
            finish = true;
        }
        acq.m_acqStatus = !d.MCSDone && d.StatMcaEnabled ? ACQ_ACQUIRING : ACQ_STOPPED;
    } else if (d.StatMcaEnabled && !AnyPresetDone(d)) {
        acq.m_acqStatus = ACQ_ACQUIRING;
    } else {
        if (d.StatMcaEnabled) {
            completed = std::exchange(m_bEndDue, false);
            finish = true;
        } else if (d.bPresetTimeSet && before != ACQ_STOPPED && d.dPresetTime <= d.dAccumulationTime) {
            completed = std::exchange(m_bEndDue, false);
            finish = true;
        }
        acq.m_acqStatus = ACQ_STOPPED;
    }
    if (finish)
        Finish();
    // Whoever started it hears, and decides what its end means.
    if (completed && acq.m_acqStatus == ACQ_STOPPED) {
        CDeviceNews news;
        news.kind = CDeviceNews::Kind::PresetReached;
        news.acquisition = m_nAcquisition;
        TellLater(news);
    }
    return acq.m_acqStatus;
}

void CAcquisition::Finish()
{
    // The device is told to stop and its settings are read back, as soon
    // as the link is free; once, however often the record says it is due
    // before the device has heard.
    if (m_parts.queue.Has("Finish"))
        return;
    CDeviceJob job("Finish");
    job.Ask(REQ_DISABLE_MCA, m_parts.Marked(REQ_DISABLE_MCA, &CUnitTracker::Stopping));
    job.Pause(20);
    job.Ask(REQ_READBACK_STANDARD, m_parts.Request(REQ_READBACK_STANDARD), {}, CAskOptions::For(ReadbackPurpose::Values));
    m_parts.queue.AddUrgent(std::move(job));
}

void CAcquisition::ReadFinalSpectrum()
{
    StopDataTimer();
    CDeviceJob job("Final spectrum");
    job.Do([this](CDeviceJob& j) {
        // Started again (or disconnected) meanwhile: its counts are not the
        // ended acquisition's.
        if (!m_parts.Connected() || Status() != ACQ_STOPPED) {
            j.End();
            return;
        }
        m_parts.answeredAgain = false;
    });
    // The final spectrum is what a run saves: asked again when lost.
    m_parts.AskUntilAnswered(job, REQ_SPECTRUM_STATUS, m_parts.ReplyOptions(REQ_SPECTRUM_STATUS),
                             kStepSpectrumTries);
    job.Do([this](CDeviceJob&) { m_parts.Windows().StateChanged(); });
    m_parts.queue.AddUrgent(std::move(job));
}

void CAcquisition::RefreshState()
{
    const int state = UpdateState();
    const bool acquiring = state == ACQ_ACQUIRING;
    CAcqSessionSeam& windows = m_parts.Windows();
    windows.OperatorMessage(StatusText());
    windows.ConnectedChanged(state != ACQ_DISCONNECTED);
    windows.AcquisitionChanged(acquiring);
    // The start/stop item says what it does next, also when the device
    // ended the acquisition by itself.
    windows.StartStopFollows(acquiring);
    windows.StateChanged();
}

// ---------------------------------------------------------------------------
// What the device answered

void CAcquisition::StatusTaken(bool withSpectrum, bool stoppedSpectrum)
{
    m_nFromBefore = 0;
    m_nClearResends = 0;
    if (!withSpectrum)
        return;
    // A device that has stopped counts no more: this spectrum is its final
    // one.
    if (stoppedSpectrum && m_parts.Connected()) {
        m_bStoppedSpectrumCame = true;
        m_bFinalSpectrumMissing = false;
    }
}

void CAcquisition::StoreSpectrum(const PACKET_IN& packet, int channels)
{
    m_bClearedSpectrumDue = false;
    if (!m_parts.Connected()) {
        UpdateState();
        CAcqSessionSeam& windows = m_parts.Windows();
        windows.OperatorMessage(StatusText());
        windows.ConnectedChanged(false);
        windows.AcquisitionChanged(false);
        return;
    }
    CAcq& acq = m_parts.acq;
    CSpectraList& list = m_parts.spectraList;
    CSpectrum* live = m_parts.Live();
    const int n = std::min(channels, CAcq::kBufferChannels);
    acq.m_nChannels = n;
    if (!live)
        return;
    {
        // Decoded straight into the acquisition's buffer, whose counts are
        // then converted while they are still in the cache.
        static_assert(CAcq::kBufferChannels >= static_cast<int>(DPP_MAX_CHANNELS));
        CSingleLock<CCriticalLock> lock(live->m_lock);
        live->m_nChannels = n;
        if (n > 0)
            CDppProtocol::DecodeSpectrumCounts(packet, acq.m_buffer, CAcq::kBufferChannels);
        live->m_dTotalCounts = acq.CopyToChannelData(live->m_pData, n);
    }
    FillSpectrumTimes(live);
    // Taken with the counts, from the status of the same reply.
    m_liveRecord = m_parts.state.deviceData;
    live->CalculateRois();
    {
        // The live spectrum, the others and a new vertical range each mark
        // the spectra for the display thread: one batch keeps that thread
        // from building the display points more than once an update.
        CSpectraList::CRefreshBatch batch(list);
        // The regions were reckoned on the counts already in place.
        acq.UpdateLiveSpectrum(n);
    }
    m_parts.state.deviceData.bStartTimePending = 0;
    m_parts.Windows().SpectrumStored();
}

void CAcquisition::FillSpectrumTimes(CSpectrum* spectrum)
{
    if (!spectrum)
        return;
    const CDeviceDataRecord& d = m_parts.state.deviceData;
    CSingleLock<CCriticalLock> lock(spectrum->m_lock);
    std::snprintf(spectrum->m_szStartTime, sizeof spectrum->m_szStartTime, "%s", d.strStartTime.c_str());
    // The spectrum names the device that measured it (its file keeps the
    // number beside the device's status).
    spectrum->m_nSerialNumber = d.nSerialNumber;
    // The preset acquisition time in force, whole seconds (0: none).
    spectrum->m_nPresetTime =
        d.bPresetTimeSet ? static_cast<int>(std::lround(std::clamp(d.dPresetTime, 0.0, 2147483647.0))) : 0;
    spectrum->m_dAccumulationTime = d.dAccumulationTime;
    spectrum->m_dRealTime = d.dRealTime;
    if (m_parts.DeviceType() == MODEL_ORVELD) {
        spectrum->m_dLiveTime = d.dLiveTime;
    } else {
        // The dead time as shown, two decimals; a blank text counts as 0.
        const double deadTime = std::strtod(d.strDeadTime.c_str(), nullptr);
        spectrum->m_dLiveTime = (1.0 - deadTime / 100.0) * d.dAccumulationTime;
    }
}

void CAcquisition::FollowHeldUnit(bool enabled, const DPP_STATUS& status)
{
    // Followed until it stops: this program starts nothing on it (its data
    // are not the live data's), and a status asked before the operator's
    // stop does not start it again.
    if (!AcquiringNow())
        return;
    CDeviceDataRecord& d = m_parts.state.deviceData;
    d.StatMcaEnabled = status.StatMcaEnabled;
    d.PresetCountExpired = status.PresetCountExpired;
    d.PresetRtDone = status.PresetRtDone;
    d.PresetLtDone = status.PresetLtDone;
    d.MCSDone = status.MCSDone;
    if (!enabled) {
        // It has stopped (or was stopped): nothing more to follow.
        StopDataTimer();
        m_parts.acq.m_acqStatus = ACQ_STOPPED;
    }
}

void CAcquisition::HeldUnitStopped()
{
    StopDataTimer();
    m_parts.state.deviceData.StatMcaEnabled = 0;
    m_parts.acq.m_acqStatus = ACQ_STOPPED;
}

void CAcquisition::HeldUnitBack(bool enabled)
{
    if (enabled && !m_timerData.running)
        StartTimer();
}

void CAcquisition::ResumePolling()
{
    if (!m_timerData.running)
        StartTimer();
}

void CAcquisition::LinkClosed()
{
    m_bFinalSpectrumMissing = false;
    m_bClearedSpectrumDue = false;
    m_bPollDue = false;
    m_bProbeNext = false;
    m_pendingOps.clear();
    m_nFromBefore = 0;
    m_nClearResends = 0;
    m_bHeldNews = false;
    m_parts.answeredAgain = false;
}
