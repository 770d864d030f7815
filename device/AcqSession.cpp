// The acquisition session: its rooms wired together, its messages, what the
// link brings routed to the room it belongs to, every status judged by the
// unit tracker, data held for the operator, and the watch on a device that
// does not answer. Connecting is in AcqSessionConnect.cpp, the connection
// dialog's search in AcqSessionConnector.cpp.
#include "device/AcqSession.h"

#include "core/DeviceDataRecord.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "device/Acq.h"
#include "device/AcqSessionSeam.h"
#include "device/CountRate.h"
#include "device/DeviceModelName.h"
#include "device/DppConstants.h"
#include "device/LinkTypes.h"
#include "device/PendingConfig.h"
#include "platform/Clock.h"
#include "platform/Deferred.h"
#include "platform/UsbBackend.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

#include <algorithm>
#include <cstring>
#include <utility>

using acqsession::DeviceWarning;
using acqsession::PlainNotice;

namespace {

// The messages of the session's handle that its listener hears of, with
// the name of their handler and whether their numbers say something.
struct TracedMessage {
    UINT msg;
    const char* handler;
    bool numbers;
};
constexpr TracedMessage kTracedMessages[] = {
    {WM_SERIAL_DATA, "OnSerialData", true},
    {WM_SOCKET_DATA, "OnSocketData", true},
    {WM_DEVICECHANGE, "OnDeviceChange", true},
    {WM_SERIAL_LINK_LOST, "OnSerialLinkLost", true},
    {WM_SEND_CONFIGURATION, "OnSendConfiguration", false},
    {WM_READBACK_CONFIGURATION, "OnReadbackConfiguration", false},
    {WM_READBACK_SCA, "OnReadbackSca", false},
    {WM_READBACK_SETTING, "OnReadbackSetting", false},
    {WM_REQUEST_DIAGNOSTICS, "OnRequestDiagnostics", false},
    {WM_WRITE_DEVICE_NOTES, "OnWriteDeviceNotes", false},
    {WM_READ_DEVICE_NOTES, "OnReadDeviceNotes", false},
    {WM_SAVE_DEVICE_SPECTRUM, "OnSaveDeviceSpectrum", false},
    {WM_ARM_SCOPE_TRIGGER, "OnArmScopeTrigger", false},
    {WM_SCOPE_POLL, "OnScopePoll", false},
};

} // namespace

// ---------------------------------------------------------------------------
// What the rooms share

CAcqSessionSeam& CSessionParts::Windows() const
{
    static CAcqSessionSeam none;
    return seam ? *seam : none;
}

bool CSessionParts::Tell(CDeviceNews news) const
{
    if (news.serial == 0)
        news.serial = static_cast<int>(units.Serial());
    if (news.unit == 0)
        news.unit = units.Epoch();
    return newsHearer && newsHearer->Hear(news);
}

int CSessionParts::DeviceType() const
{
    return profile ? profile->device_type : 0;
}

CSpectrum* CSessionParts::Live() const
{
    return spectraList.m_nCount > 0 ? spectraList.m_apSpectra[0] : nullptr;
}

CDeviceJob::Build CSessionParts::Request(int kind) const
{
    CDeviceState& s = state;
    return [&s, kind] { return s.packetBuilder.BuildRequest(s.packetIo.m_txPacket, kind) != 0; };
}

CDeviceJob::Build CSessionParts::TextRequest(int kind, std::string text) const
{
    CDeviceState& s = state;
    // The request takes its data from the pending configuration text.
    return [&s, kind, text = std::move(text)] {
        s.strPendingConfig = text;
        return s.packetBuilder.BuildRequest(s.packetIo.m_txPacket, kind) != 0;
    };
}

CDeviceJob::Build CSessionParts::DataRequest(int kind, std::string bytes) const
{
    CDeviceState& s = state;
    return [&s, kind, bytes = std::move(bytes)] {
        return s.packetBuilder.BuildDataRequest(s.packetIo.m_txPacket, kind,
                                                reinterpret_cast<const BYTE*>(bytes.data()), bytes.size())
               != 0;
    };
}

CDeviceJob::Build CSessionParts::Marked(int kind, void (CUnitTracker::*mark)(std::int64_t)) const
{
    return Marking(Request(kind), mark);
}

CDeviceJob::Build CSessionParts::Marking(CDeviceJob::Build build, void (CUnitTracker::*mark)(std::int64_t)) const
{
    CUnitTracker& tracker = units;
    return [build = std::move(build), &tracker, mark] {
        if (!build())
            return false;
        (tracker.*mark)(platform::MonotonicMicros());
        return true;
    };
}

std::size_t CSessionParts::ReplyBytes(int kind) const
{
    switch (kind) {
    case REQ_SPECTRUM_STATUS:
    case REQ_SPECTRUM_STATUS_CLEAR: {
        // The spectrum the device sent last, or its largest.
        const int channels = acq.m_nChannels > 0 ? acq.m_nChannels : static_cast<int>(DPP_MAX_CHANNELS);
        return DPP_FRAME_OVERHEAD + static_cast<std::size_t>(channels) * DPP_BYTES_PER_CHANNEL + DPP_STATUS_SIZE;
    }
    case REQ_SCOPE_DATA:
    case REQ_SCOPE_DATA_REARM: return DPP_FRAME_OVERHEAD + DPP_SCOPE_TRACE_SIZE;
    case REQ_MISC_DATA: return DPP_FRAME_OVERHEAD + DPP_MISC_DATA_SIZE;
    case REQ_READBACK_FULL:
    case REQ_READBACK_STANDARD:
    case REQ_READBACK_PENDING:
    case REQ_READBACK_SCA: return DPP_FRAME_OVERHEAD + DPP_MAX_REQUEST_DATA;
    case REQ_DIAGNOSTIC_DATA: return DPP_FRAME_OVERHEAD + 256;
    default: return DPP_FRAME_OVERHEAD + DPP_STATUS_SIZE;
    }
}

bool CSessionParts::AskAgain(const CAskOutcome& outcome, int tries) const
{
    // Not when the device refused it, nor when it never went (the link
    // cannot carry it), nor to a device found not responding: its silence
    // has outlasted the asks.
    return !outcome.answered && outcome.sent && tries > 1 && Connected() && !notResponding;
}

void CSessionParts::AskUntilAnswered(CDeviceJob& job, int kind, CAskOptions options, int tries,
                                     std::function<void(const CAskOutcome&)> done)
{
    job.Ask(
        kind, Request(kind),
        [this, kind, options, tries, done = std::move(done)](CDeviceJob& j, const CAskOutcome& outcome) {
            // Lost, or damaged on the way (the device said so): asked again.
            if (AskAgain(outcome, tries)) {
                AskUntilAnswered(j, kind, options, tries - 1, done);
                return;
            }
            if (done)
                done(outcome);
        },
        options);
}

// ---------------------------------------------------------------------------
// The session

CAcqSession::CAcqSession(CAcq& acq, CSpectraList& spectraList, CSProfile* const& profile)
    : m_pProfile(profile),
      m_state(profile),
      m_channel(m_state, *this),
      m_queue(*this),
      m_parts{acq, spectraList, profile, m_state, m_channel, m_queue, m_units, m_pSeam, m_pReadbackHandler,
              m_pNewsHearer},
      m_acquisition(m_parts),
      m_readbacks(m_parts, m_acquisition, *this)
{
    // Without a usable USB library every USB connect fails; RS-232 and UDP
    // still work.
    if (!platform::UsbLibraryAvailable())
        m_state.usbLink.SetWinUsbMissing();
    m_state.usbLink.SetNotifyWindow(GetSafeHwnd());
    // The links fail where no box may wait for the operator (a connect, a
    // search, a reply being handled): the session announces it instead.
    m_state.socketLink.SetErrorReport(
        [this](const std::string& text) { m_parts.Windows().PostAnnouncement(PlainNotice(text)); });
    m_state.serialLink.SetErrorReport([this](const std::string& text) {
        m_parts.Windows().PostAnnouncement({text, AnnouncementKind::Error, false, "DppComm Error"});
    });
    m_acquisition.SetReleaseHeld([this](CDeviceJob& job) { ReleaseLiveData(&job); });
    m_queue.SetIdleHandler([this] { m_acquisition.QueueIdle(); });
}

CAcqSession::~CAcqSession()
{
    m_queue.SetIdleHandler({});
    m_queue.Clear();
}

void CAcqSession::SetSeam(CAcqSessionSeam* seam)
{
    m_pSeam = seam;
    m_parts.acq.SetSeam(seam);
}

LRESULT CAcqSession::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (LRESULT result = 0; HandleSearchMessage(msg, wParam, lParam, result))
        return result;
    if (m_pSeam) {
        for (const TracedMessage& traced : kTracedMessages) {
            if (traced.msg == msg) {
                m_pSeam->MessageHandled(traced.handler, traced.numbers, traced.numbers ? wParam : 0,
                                        traced.numbers ? lParam : 0);
                break;
            }
        }
    }
    switch (msg) {
    case WM_TIMER:
        if (wParam == m_timerWatchdog.id && m_timerWatchdog.running)
            OnWatchdogTimer();
        return 0;
    case WM_SERIAL_DATA:
        return m_channel.OnSerialByte(wParam, lParam);
    case WM_SOCKET_DATA:
        m_channel.OnSocketReadable();
        return 0;
    case WM_DEVICECHANGE:
        return OnDeviceChange(wParam, lParam);
    case WM_SERIAL_LINK_LOST:
        return OnSerialLinkLost(wParam, lParam);
    case WM_SEND_CONFIGURATION:
        // A text that came with the message is the configuration to send
        // (wParam 1: a whole one); without one, the pending text goes by its
        // flags.
        if (const std::string* text = CurrentMessageText()) {
            CPendingConfig pending(m_state.strPendingConfig, m_state.bPendingConfigFull, m_state.bPendingConfigPartial);
            if (wParam)
                pending.SetFull(*text);
            else
                pending.SetPartial(*text);
        }
        m_readbacks.SendPendingConfiguration();
        return 0;
    case WM_READBACK_CONFIGURATION:
        m_readbacks.ReadBackConfiguration();
        return 0;
    case WM_READBACK_SCA:
        m_readbacks.ReadBackSca();
        return 0;
    case WM_READBACK_SETTING:
        if (const std::string* text = CurrentMessageText())
            m_state.strPendingConfig = *text;
        m_readbacks.ReadBackPendingSetting();
        return 0;
    case WM_REQUEST_DIAGNOSTICS:
        m_readbacks.RequestDiagnostics();
        return 0;
    case WM_WRITE_DEVICE_NOTES: {
        // The notes come by value; a pointer into another object's buffer
        // could be rewritten before the message is handled.
        const std::string* text = CurrentMessageText();
        m_readbacks.WriteDeviceNotes(text ? *text : std::string());
        return 0;
    }
    case WM_READ_DEVICE_NOTES:
        m_readbacks.ReadDeviceNotes();
        return 0;
    case WM_SAVE_DEVICE_SPECTRUM:
        SaveDeviceSpectrum(std::string(), {});
        return 0;
    case WM_ARM_SCOPE_TRIGGER:
        m_readbacks.ArmScopeTrigger();
        return 0;
    case WM_SCOPE_POLL:
        m_readbacks.PollScope();
        return 0;
    case WM_MODEL_CHANGED:
        OnModelChanged();
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Simple state

bool CAcqSession::IsConnected() const
{
    return m_state.bConnected != 0;
}

int CAcqSession::LinkType() const
{
    return m_state.nLinkType;
}

int CAcqSession::ConnState() const
{
    return m_state.nConnState;
}

int CAcqSession::AcqStatus() const
{
    return m_acquisition.Status();
}

DWORD CAcqSession::ReplyWindowMs() const
{
    return static_cast<DWORD>((m_channel.WindowMicros() + 999) / 1000);
}

std::string CAcqSession::UsbDriverInfo(BYTE selector)
{
    CDppUsb& usb = m_state.usbLink;
    return usb.GetDriverInfo(nullptr, DPP_USB_SETUP_CLASS_GUID, usb.m_nSelectedDevice - 1, 0, selector);
}

void CAcqSession::ChooseLink(int linkType)
{
    m_state.nLinkType = static_cast<BYTE>(linkType);
}

void CAcqSession::BeginUnconnected()
{
    m_state.bConnected = 0;
    m_state.deviceData.StatMcaEnabled = 0;
}

void CAcqSession::ForgetFoundLinks()
{
    for (int& found : m_state.bLinkConnected)
        found = 0;
}

void CAcqSession::ResetForMainWindow()
{
    ForgetFoundLinks();
    UpdateAcquisitionState();
    m_state.bNoiseTestActive = 0;
    m_state.strReadbackText.clear();
    m_state.dppStatus.AscEnabled = 0;
}

void CAcqSession::ClearDiagnostics()
{
    m_state.bDiagnosticsReady = 0;
    m_state.strDiagnosticsText.clear();
}

void CAcqSession::SetSlowThreshold(double percent, BYTE step)
{
    m_state.deviceData.dSlowThreshold = percent;
    m_state.deviceData.nSlowThresholdStep = step;
}

void CAcqSession::SetNoiseTestActive(bool active)
{
    m_state.bNoiseTestActive = active ? 1 : 0;
}

void CAcqSession::SetGainStep(double step)
{
    m_state.deviceData.dGainStep = step;
}

void CAcqSession::SetGainText(const std::string& text)
{
    m_state.deviceData.strGainA = text;
}

void CAcqSession::PrepareSetup()
{
    m_state.deviceData.bClock80MHzForSetup = m_state.deviceData.bClock80MHz;
}

void CAcqSession::MarkFastThresholdPending()
{
    m_state.dppStatus.FastThresholdDone = 0;
    m_state.deviceData.bFastThresholdDone = 0;
}

void CAcqSession::SetAscEnabled(bool enabled)
{
    m_state.dppStatus.AscEnabled = enabled ? 1 : 0;
}

void CAcqSession::SetScopeSelection(int index)
{
    m_state.deviceData.nScopeSelection = index;
}

void CAcqSession::AcknowledgeReadbackValues()
{
    m_state.deviceData.bReadbackValuesReady = 0;
}

void CAcqSession::TakeReadbackReply(const CReadbackReply& reply)
{
    m_state.deviceData = reply.record;
    if (reply.text)
        m_state.strReadbackText = *reply.text;
    if (reply.saveText)
        m_state.strReadbackSaveText = *reply.saveText;
    if (reply.taken)
        m_state.bReadbackTaken = 1;
}

void CAcqSession::SetSetupModel(int model)
{
    m_state.deviceData.nModelCode = model;
}

void CAcqSession::SetSetupClock80MHz(bool on)
{
    m_state.deviceData.bClock80MHzForSetup = on ? 1 : 0;
}

void CAcqSession::SetHvPolarity(bool positive)
{
    m_state.deviceData.bHvPositive = positive ? 1 : 0;
}

void CAcqSession::SetInputPolarity(bool positive)
{
    m_state.deviceData.bInputPositive = positive ? 1 : 0;
}

void CAcqSession::SetOptionCodeForSetup(BYTE optionCode)
{
    m_state.dppStatus.OptionCode = optionCode;
}

void CAcqSession::SetPowerBoardForSetup(bool present)
{
    m_state.dppStatus.KB7Present = present ? 1 : 0;
}

void CAcqSession::SetExtendedGainsForSetup(bool present)
{
    m_state.dppStatus.ExtendedGainTQ4 = present ? 1 : 0;
}

void CAcqSession::SetScopeWindow(HWND window)
{
    m_state.pScopeWnd = window;
}

void CAcqSession::SetScopeNoiseRunStarted(std::function<bool()> started)
{
    m_readbacks.SetScopeNoiseRunStarted(std::move(started));
}

// ---------------------------------------------------------------------------
// Requests

void CAcqSession::Start()
{
    if (UpdateAcquisitionState() != ACQ_ACQUIRING)
        ToggleAcquisition();
}

void CAcqSession::Stop()
{
    if (UpdateAcquisitionState() == ACQ_ACQUIRING)
        ToggleAcquisition();
}

namespace {

// Requests whose effect on the device's counts is not known here: a
// configuration (a new channel count clears them) or a packet of the
// caller's own.
bool MayClear(int kind)
{
    return kind == REQ_CONFIG_TEXT || kind == REQ_CONFIG_TEXT_FILTERED || kind == REQ_RAW_PACKET;
}

} // namespace

void CAcqSession::AskOne(int kind, CDeviceJob::Build build)
{
    // A read-back nobody asked for by name refreshes the record's values.
    CAskOptions options = m_parts.ReplyOptions(kind);
    if (CLinkChannel::RepliesTo(kind) == RPL_CONFIG_READBACK)
        options.purpose = ReadbackPurpose::Values;
    if (MayClear(kind))
        build = m_parts.Marking(std::move(build), &CUnitTracker::MayHaveCleared);
    CDeviceJob job("Request");
    job.Ask(kind, std::move(build), {}, options);
    m_queue.Add(std::move(job));
}

void CAcqSession::SendRequest(int kind)
{
    AskOne(kind, m_parts.Request(kind));
}

void CAcqSession::SendTextRequest(int kind, const std::string& text)
{
    AskOne(kind, m_parts.TextRequest(kind, text));
}

void CAcqSession::SendConfiguration(const std::string& commands, bool full)
{
    m_state.strPendingConfig = commands;
    (full ? m_state.bPendingConfigFull : m_state.bPendingConfigPartial) = 1;
    m_readbacks.SendPendingConfiguration();
}

void CAcqSession::PostConfiguration(const std::string& commands, bool full)
{
    PostMessageText(WM_SEND_CONFIGURATION, full ? 1 : 0, 0, commands);
}

void CAcqSession::EnqueueConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered)
{
    m_readbacks.EnqueueConfiguration(parts, std::move(answered));
}

void CAcqSession::PostReadBackSetting(const std::string& queries)
{
    PostMessageText(WM_READBACK_SETTING, 0, 0, queries);
}

CReadbackTicket CAcqSession::AskReadbackTicket(int kind, bool takeValues)
{
    return m_readbacks.AskTicket(kind, takeValues);
}

CReadbackTicket CAcqSession::AskReadbackTicketOf(const std::string& queries, bool takeValues)
{
    return m_readbacks.AskTicket(REQ_READBACK_PENDING, takeValues, queries);
}

void CAcqSession::AskReadback(int kind, bool takeValues, ReadbackDone done)
{
    m_readbacks.AskThen(kind, takeValues, std::string(), std::move(done));
}

void CAcqSession::AskReadbackOf(const std::string& queries, bool takeValues, ReadbackDone done)
{
    m_readbacks.AskThen(REQ_READBACK_PENDING, takeValues, queries, std::move(done));
}

void CAcqSession::WhenCarriedOut(std::function<void()> then)
{
    // Posted first: what a Post* call put on this handle before is queued
    // by the time this job is, and goes before it.
    platform::PostCall([this, life = std::weak_ptr<int>(m_life), then = std::move(then)] {
        // The session went first, its queue with it: nothing more is
        // carried out, as for a job dropped when the link goes.
        if (life.expired()) {
            then();
            return;
        }
        auto told = std::make_shared<bool>(false);
        auto tell = [then, told] {
            if (!std::exchange(*told, true))
                platform::PostCall(then);
        };
        CDeviceJob job("Carried out");
        job.Do([tell](CDeviceJob&) { tell(); });
        job.OnDropped(tell);
        m_queue.Add(std::move(job));
    });
}

void CAcqSession::PostReadDeviceNotes()
{
    PostMessage(WM_READ_DEVICE_NOTES, 0, 0);
}

void CAcqSession::PostWriteDeviceNotes(const std::string& notes)
{
    PostMessageText(WM_WRITE_DEVICE_NOTES, 0, 0, notes);
}

bool CAcqSession::ExtractSubString(std::string& out, const char* text, int index, char separator)
{
    out.clear();
    if (!text || index < 0)
        return false;
    const char* start = text;
    for (int i = 0; i < index; ++i) {
        start = std::strchr(start, separator);
        if (!start)
            return false;
        ++start;
    }
    const char* end = std::strchr(start, separator);
    out.assign(start, end ? end : start + std::strlen(start));
    return true;
}

// ---------------------------------------------------------------------------
// The link's news

bool CAcqSession::Send(int kind, std::size_t replyBytes)
{
    return m_channel.Send(kind, replyBytes);
}

bool CAcqSession::SendProbe()
{
    return m_parts.Request(REQ_STATUS)() && Send(REQ_STATUS, m_parts.ReplyBytes(REQ_STATUS));
}

void CAcqSession::Heard() {}

void CAcqSession::Ready()
{
    m_queue.LinkReady();
}

void CAcqSession::Unanswered(const CLinkChannel::Request& request)
{
    const bool lost = WatchLoss(request);
    m_queue.Unanswered(request);
    // Told once the queue has taken the request's end: what works with the
    // device ends after the step it is in.
    if (lost) {
        // The message pane says it; whatever works with the device says
        // what became of it.
        CDeviceNews news;
        news.kind = CDeviceNews::Kind::NotResponding;
        m_parts.Tell(news);
    }
    // Nothing else would show whether the device is there: its status is
    // asked.
    if (m_nSilentLosses > 0 && !m_parts.notResponding && IsConnected() && m_queue.Idle()) {
        CDeviceJob probe("Is the device there");
        probe.Ask(REQ_STATUS, m_parts.Request(REQ_STATUS));
        m_queue.Add(std::move(probe));
    }
}

void CAcqSession::Answered(const CLinkChannel::Request& request, const CLinkChannel::Reply& reply)
{
    m_nSilentLosses = 0;
    const bool back = std::exchange(m_parts.notResponding, false);
    const CDeviceJob::Step* step = m_queue.CurrentStep();
    const CAskOptions options = step ? step->options : CAskOptions{};
    CAskOutcome outcome;
    outcome.request = &request;
    outcome.reply = &reply;
    outcome.answered = true;
    outcome.status = Dispatch(request, reply, options);
    // A reply too short for what its kind carries told nothing.
    const PACKET_IN& packet = *reply.packet;
    if ((outcome.status == StatusVerdict::None && (reply.kind & (RPL_STATUS | RPL_SPECTRUM)))
        || (reply.kind == RPL_MISC_DATA && packet.LEN < DPP_MISC_DATA_SIZE)
        || ((reply.kind & (RPL_SCOPE_DATA | RPL_SCOPE_DATA_REARM)) && packet.LEN < DPP_SCOPE_TRACE_SIZE))
        outcome.answered = false;
    // An error acknowledge in place of the reply: a request that reached the
    // device damaged is as good as lost (it may be asked again); one it
    // refused has that for its answer.
    if (reply.kind == RPL_ACK && packet.PID2 != DPP_ACK_OK) {
        outcome.errorAck = packet.PID2;
        if (outcome.Damaged())
            outcome.answered = false;
    }
    if (back)
        m_acquisition.AnsweredAgain();
    // The reply was another request's, come late: this request's own is
    // still owed, and its step waits for it.
    if (m_channel.InFlight())
        return;
    m_queue.Answered(outcome);
    // Told once the reply is handled; the window's box comes after the
    // handling has returned, and further replies go on meanwhile.
    TellHeldData();
}

StatusVerdict CAcqSession::Dispatch(const CLinkChannel::Request& request, const CLinkChannel::Reply& reply,
                                    const CAskOptions& options)
{
    const PACKET_IN& packet = *reply.packet;
    switch (reply.kind) {
    case RPL_STATUS: return OnStatus(packet, request, reply, options);
    case RPL_SPECTRUM: return OnSpectrum(packet, request, reply, options);
    case RPL_CONFIG_READBACK: m_readbacks.OnReadback(reply.readback, request.kind, options); break;
    case RPL_MISC_DATA:
        if (packet.LEN >= DPP_MISC_DATA_SIZE)
            m_readbacks.OnMiscData(packet);
        break;
    case RPL_DIAGNOSTIC_DATA: m_readbacks.OnDiagnostics(packet); break;
    case RPL_CALIBRATION_DATA: m_readbacks.OnCalibration(packet); break;
    case RPL_SCOPE_DATA:
    case RPL_SCOPE_DATA_REARM:
        if (packet.LEN >= DPP_SCOPE_TRACE_SIZE)
            m_readbacks.OnScopeTrace(packet.DATA, reply.kind == RPL_SCOPE_DATA_REARM);
        break;
    case RPL_ACK: m_readbacks.OnAcknowledge(packet.PID2, request.kind); break;
    default: break;
    }
    return StatusVerdict::None;
}

StatusVerdict CAcqSession::OnStatus(const PACKET_IN& packet, const CLinkChannel::Request& request,
                                    const CLinkChannel::Reply& reply, const CAskOptions& options)
{
    DPP_STATUS incoming = m_state.dppStatus;
    if (!CDppStatus::SetRawStatus(packet, 0, &incoming))
        return StatusVerdict::None;
    return TakeStatus(incoming, request, reply, options, 0);
}

StatusVerdict CAcqSession::OnSpectrum(const PACKET_IN& packet, const CLinkChannel::Request& request,
                                      const CLinkChannel::Reply& reply, const CAskOptions& options)
{
    // The counts, and the status after them, must all be in the reply.
    const int n = CDppProtocol::SpectrumCountsIn(packet, static_cast<int>(DPP_MAX_CHANNELS));
    if (n == 0)
        return StatusVerdict::None;
    StatusVerdict verdict = StatusVerdict::Taken;
    if (CDppProtocol::SpectrumHasStatus(packet.PID2)) {
        DPP_STATUS incoming = m_state.dppStatus;
        if (!CDppStatus::SetRawStatus(packet, static_cast<std::size_t>(n) * DPP_BYTES_PER_CHANNEL, &incoming))
            return StatusVerdict::None;
        verdict = TakeStatus(incoming, request, reply, options, n);
    } else if (options.showsBefore) {
        verdict = StatusVerdict::FromBefore;
    }
    // Counts whose status was not taken are not the device's now.
    if (verdict == StatusVerdict::Taken && !m_units.Holding())
        m_acquisition.StoreSpectrum(packet, n);
    m_acquisition.RefreshState();
    return verdict;
}

CUnitTracker::Status CAcqSession::TrackerStatus(const DPP_STATUS& incoming, const CLinkChannel::Request& request,
                                                const CLinkChannel::Reply& reply, int channels) const
{
    const CDeviceDataRecord& d = m_state.deviceData;
    CUnitTracker::Status s;
    s.serial = incoming.SerialNumber;
    s.type = incoming.DeviceType;
    s.accumulation = incoming.AccumulationTime;
    s.enabled = incoming.StatMcaEnabled != 0;
    s.finished = incoming.PresetCountExpired || incoming.PresetRtDone || incoming.PresetLtDone || incoming.MCSDone
                 || (d.bPresetTimeSet && d.dPresetTime <= incoming.AccumulationTime);
    s.channels = channels;
    s.sentMicros = request.sentMicros;
    s.arrivedMicros = reply.arrivedMicros;
    return s;
}

StatusVerdict CAcqSession::TakeStatus(DPP_STATUS& incoming, const CLinkChannel::Request& request,
                                      const CLinkChannel::Reply& reply, const CAskOptions& options, int channels)
{
    using Kind = CUnitTracker::Verdict::Kind;
    CDppStatus::DecodeStatus(&incoming);
    m_bStatusSeen = true;
    m_parts.lastStatusMicros = reply.arrivedMicros;
    // The clear's own reply: the device as it was before the clear. From
    // another unit it is a surprise like any status: the clear went to a
    // unit this program did not know was there.
    const bool sameUnit = incoming.SerialNumber == m_units.Serial() && incoming.DeviceType == m_units.Type();
    if (options.showsBefore && (!m_units.Known() || m_units.Holding() || sameUnit)) {
        m_units.ClearAnswered(reply.arrivedMicros);
        return StatusVerdict::FromBefore;
    }
    const CUnitTracker::Status s = TrackerStatus(incoming, request, reply, channels);
    if (m_units.Holding()) {
        // Its counts are held, not its oscilloscope: the held unit itself,
        // restarted or cleared elsewhere, still gives the traces its
        // trigger brings. Another unit answering in its place gives none.
        const CUnitTracker::Held& held = m_units.HeldData();
        if (incoming.ScopeDataReady && static_cast<int>(s.serial) == held.serial && s.type == held.type &&
            (held.reason == CUnitTracker::Told::Restarted || held.reason == CUnitTracker::Told::ClearedElsewhere)) {
            m_state.dppStatus.ScopeDataReady = 1;
            m_readbacks.ScopeDataReady();
        }
        switch (m_units.JudgeWhileHeld(s)) {
        case CUnitTracker::WhileHeld::LeftAside:
            TellAnotherUnitWhileHeld(s);
            return StatusVerdict::Held;
        case CUnitTracker::WhileHeld::Follow:
            m_acquisition.FollowHeldUnit(s.enabled, incoming);
            return StatusVerdict::Held;
        case CUnitTracker::WhileHeld::LostCountsToo:
            // The lost unit answers again, but it lost its counts meanwhile:
            // they are gone from it all the same.
            HoldLiveData(m_units.ReasonWentBack(s), s, incoming);
            return StatusVerdict::Held;
        case CUnitTracker::WhileHeld::Back:
            // The lost unit itself answers again, its counts whole: its data
            // go on, polled again while it acquires.
            ReleaseLiveData(nullptr);
            m_acquisition.HeldUnitBack(s.enabled);
            break;
        }
    }
    const CUnitTracker::Verdict verdict = m_units.Judge(s);
    switch (verdict.kind) {
    case Kind::FromBefore:
        // Another request's reply, come late: this one's is still to come.
        m_channel.StillOwed(request);
        m_acquisition.StatusFromBefore();
        return StatusVerdict::FromBefore;
    case Kind::AskAgain:
        // Most likely another request's reply, come late: this one's own
        // is waited out before a request it could answer goes.
        if (m_units.PendingWentBack())
            m_channel.StillOwed(request);
        // Nothing of it is taken before a fresh status confirms it.
        if (!m_queue.Has("Confirm")) {
            CDeviceJob confirm("Confirm");
            confirm.Ask(REQ_STATUS, m_parts.Request(REQ_STATUS));
            m_queue.AddUrgent(std::move(confirm));
        }
        return StatusVerdict::Surprise;
    case Kind::Tell:
        HoldLiveData(verdict.told, s, incoming);
        return StatusVerdict::Held;
    case Kind::Take:
        break;
    }
    m_units.Take(s);
    m_readbacks.ConfirmConfiguration(incoming.SerialNumber);
    static_cast<DPP_STATUS&>(m_state.dppStatus) = incoming;
    UpdateStatusValues(m_state.dppStatus);
    TakeModelFromStatus();
    m_readbacks.ScopeDataReady();
    m_acquisition.StatusTaken(channels > 0, channels > 0 && !incoming.StatMcaEnabled);
    return StatusVerdict::Taken;
}

void CAcqSession::UpdateStatusValues(const DPP_STATUS& status)
{
    CDeviceDataRecord& d = m_state.deviceData;
    d.bFastThresholdDone = status.FastThresholdDone;
    d.nSerialNumber = static_cast<int>(status.SerialNumber);
    d.dFastCount = status.FastCount;
    d.dSlowCount = status.SlowCount;
    d.dGpCount = status.GpCount;
    d.nFpgaVersion = status.FpgaVersion;
    d.nFirmwareVersion = status.FirmwareVersion;
    d.nFirmwareBuild = status.FirmwareBuild;
    d.dAccumulationTime = status.AccumulationTime;
    d.dRealTime = status.RealTime;
    d.dLiveTime = status.LiveTime;
    d.dHighVoltage = status.HighVoltage;
    d.strHighVoltage = CStringFormatter::Format("%.0fV", status.HighVoltage);
    d.dDetectorTemp = status.DetectorTemp;
    if (status.DeviceType == DPP_TYPE_TQ4G || status.DeviceType == DPP_TYPE_WK5)
        d.strDetectorTemp =
            status.DetectorTemp > 0 ? CStringFormatter::Format("%.1fK", status.DetectorTemp) : std::string();
    else
        d.strDetectorTemp = CStringFormatter::Format("%.0fK", status.DetectorTemp);
    d.nBoardTemp = static_cast<int>(status.BoardTemp);
    d.strBoardTemp = CStringFormatter::Format("%d\xB0"
                                              "C",
                                              d.nBoardTemp);
    d.StatMcaEnabled = status.StatMcaEnabled;
    d.MCSDone = status.MCSDone;
    d.PresetCountExpired = status.PresetCountExpired;
    d.PresetRtDone = status.PresetRtDone;
    d.PresetLtDone = status.PresetLtDone;
    d.bClock80MHz = status.FpgaClock80MHz;
    d.bStatusB36Bit0 = status.Status36Bit0;
    const double deadTime = CCountRate().GetDeadTimePercent(status.FastCount, status.AccumulationTime, status.SlowCount);
    d.strDeadTime = deadTime > 0 ? CStringFormatter::Format("%.2f%%", deadTime) : std::string("      ");
    d.bTQ4G = status.DeviceType == DPP_TYPE_TQ4G;
    d.bKB7Present = status.KB7Present;
    d.bKB7B38Bit6 = status.Kb7StatusBit6;
}

void CAcqSession::TakeModelFromStatus()
{
    const int model = m_state.dppStatus.DeviceType + DPP_MODEL_CODE_OFFSET;
    m_state.deviceData.nModelCode = model;
    CSProfile* profile = m_pProfile;
    if (!profile)
        return;
    const std::string name = DeviceModelName(static_cast<unsigned>(model));
    if (profile->device_type == model && profile->strDeviceModelName == name)
        return;
    profile->device_type = model;
    profile->strDeviceModelName = name;
    if (!m_bModelChangePosted) {
        m_bModelChangePosted = true;
        PostMessage(WM_MODEL_CHANGED, 0, 0);
    }
}

void CAcqSession::OnModelChanged()
{
    m_bModelChangePosted = false;
    // The rows, their units and the live time follow the model named now.
    m_parts.Windows().ModelChanged();
    if (!IsConnected() || m_parts.DeviceType() != MODEL_ORVELD)
        return;
    // Its pulse-amplitude calibration gives the axis its unit, as at a
    // connect that knew the model.
    m_readbacks.RequestPaCalibration(false);
}

// ---------------------------------------------------------------------------
// Data held for the operator

void CAcqSession::HoldLiveData(CUnitTracker::Told reason, const CUnitTracker::Status& status,
                               const DPP_STATUS& incoming)
{
    // Not taken over silently: what is shown stays the lost unit's, named as
    // its own, until the operator decides. A save keeps the configuration
    // last read from that unit and its status as its last status left them.
    // The status kept is the one that came with the counts held (none after
    // Delete Data, until the device's spectrum after the clear came).
    m_readbacks.Hold(m_acquisition.LiveRecord(), m_units.Serial());
    const unsigned givenFor = m_units.Epoch();
    m_units.Hold(reason, status, incoming.DeviceType + DPP_MODEL_CODE_OFFSET);
    m_nTellHeld = m_units.HeldData().serial;
    // What the operator asked of the unit whose data are held is not done
    // to the one answering now (nor to it, counting afresh), but a stop of a
    // unit that acquires on after another program's clear still goes.
    const bool acquiresOn = reason == CUnitTracker::Told::ClearedElsewhere;
    for (std::string& name : m_acquisition.DropCommandsOfUnit(givenFor, acquiresOn))
        m_droppedForHeld.push_back(std::move(name));
    m_acquisition.HeldNews();
    // A unit cleared from elsewhere acquires on: it is still shown as it
    // is, and polled; its counts only stay the ones this program had.
    if (reason == CUnitTracker::Told::ClearedElsewhere) {
        m_acquisition.FollowHeldUnit(status.enabled, incoming);
        return;
    }
    m_acquisition.HeldUnitStopped();
    // Nothing polls the held unit, but the device is still asked as before:
    // whether it answers, and which unit it is.
    m_nLastProbeMicros = platform::MonotonicMicros();
    m_timerWatchdog.Start(*this);
}

void CAcqSession::ReleaseLiveData(CDeviceJob* job)
{
    m_nOtherToldWhileHeld = 0;
    // The operator decided (or the lost unit is back): the unit answering
    // is followed from its next status on.
    const bool wasHeld = m_units.Holding();
    if (!wasHeld)
        return;
    m_units.Release();
    m_readbacks.ReleaseHeld();
    m_nTellHeld = 0;
    m_droppedForHeld.clear();
    if (!job)
        return;
    m_units.FollowNext();
    m_readbacks.ForgetUnit();
    if (IsConnected()) {
        // The unit answering now runs a configuration of its own (another
        // unit's, or one it started with): it is read before it is shown.
        CDeviceJob& j = *job;
        j.Ask(REQ_READBACK_STANDARD, m_parts.Request(REQ_READBACK_STANDARD),
              [this](CDeviceJob& k, const CAskOutcome& outcome) {
                  if (!outcome.answered && outcome.sent && IsConnected())
                      k.Ask(REQ_READBACK_STANDARD, m_parts.Request(REQ_READBACK_STANDARD), {},
                            CAskOptions::For(ReadbackPurpose::Values));
              },
              CAskOptions::For(ReadbackPurpose::Values));
    }
}

std::string CAcqSession::DroppedCommandsText(const std::vector<std::string>& names, int serial)
{
    if (names.empty())
        return std::string();
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return "\n\n" + std::string(names.size() == 1 ? "This command was" : "These commands were")
           + " given for S/N " + std::to_string(serial) + " and not carried out: " + list + ".";
}

namespace {

// The times a status went back between, in as many decimals as tell them
// apart (to the millisecond the device counts in): a unit restarted a few
// milliseconds after this program's clear is not said to have gone back
// from 0.0 s to 0.0 s.
std::string GoneBackBetweenText(double before, double after)
{
    std::string from;
    std::string to;
    for (int decimals = 1; decimals <= 3; ++decimals) {
        from = CStringFormatter::Format("%.*f", decimals, before);
        to = CStringFormatter::Format("%.*f", decimals, after);
        if (from != to)
            break;
    }
    return "from " + from + " s to " + to + " s";
}

// Where the data of a unit no longer followed stay, and the ways out.
std::string KeptDataText(int serial)
{
    return "The live spectrum keeps the data of S/N " + std::to_string(serial)
           + " until you delete them (MCA/Delete Data and Reset Time) or connect again ("
           + CAcquisition::kConnectAgainItem + "); saving them keeps them too.";
}

std::string AnotherDeviceText(const std::string& now, int nowSerial, const std::string& was)
{
    return "Another device answers in place of the one whose data are shown: " + now + " S/N "
           + std::to_string(nowSerial) + " (it was " + was + ").";
}

} // namespace

void CAcqSession::TellHeldData()
{
    const int lost = std::exchange(m_nTellHeld, 0);
    if (lost == 0 || !m_units.Holding()) {
        // Told with the data they were given for, or not at all.
        m_droppedForHeld.clear();
        return;
    }
    const CUnitTracker::Held held = m_units.HeldData();
    CAcqSessionSeam& windows = m_parts.Windows();
    const std::string dropped = DroppedCommandsText(std::exchange(m_droppedForHeld, {}), lost);
    // A restarted unit whose data held nothing (the live spectrum counts
    // nothing) leaves nothing to keep: it is followed from here on, its
    // settings read, and nothing asks the operator to delete data.
    const bool nothingKept = held.reason == CUnitTracker::Told::Restarted && !LiveHoldsCounts();
    if (nothingKept) {
        CDeviceJob follow("Follow the restarted unit");
        ReleaseLiveData(&follow);
        m_queue.Add(std::move(follow));
        m_acquisition.UpdateState();
    } else if (held.reason == CUnitTracker::Told::Restarted) {
        // What the restarted unit holds now is what the panes show.
        CDeviceJob read("Read the restarted unit");
        read.Ask(REQ_READBACK_STANDARD, m_parts.Request(REQ_READBACK_STANDARD), {},
                 CAskOptions::For(ReadbackPurpose::Values));
        m_queue.Add(std::move(read));
    }
    // The panes say it as soon as the box does.
    const bool acquiring = m_acquisition.Status() == ACQ_ACQUIRING;
    windows.OperatorMessage(m_acquisition.StatusText());
    windows.AcquisitionChanged(acquiring);
    windows.StartStopFollows(acquiring);
    windows.StateChanged();
    const std::string was = DeviceModelName(static_cast<unsigned>(m_parts.DeviceType())) + " S/N " + std::to_string(lost);
    const std::string kept = nothingKept
                                 ? (dropped.empty() ? std::string() : dropped.substr(2))
                                 : KeptDataText(lost) + dropped;
    // Counts made since this program's clear: how much is not known.
    // What went back, and since when: the counts held are those since this
    // program's clear when there was one (how many, when no status after it
    // came).
    const std::string wentBack =
        held.accumulationBefore < 0
            ? was + (held.sinceClear ? " answers with nothing counted since this program cleared it"
                                     : " answers stopped with nothing counted since this program started it")
            : was + " answers with its accumulation time gone back "
                  + GoneBackBetweenText(held.accumulationBefore, held.accumulationAfter)
                  + (held.sinceClear ? " since this program cleared it" : "");
    const std::string gone = held.sinceClear ? ", and the counts it had since the clear are gone from it."
                                             : ", and the counts it had are gone from it.";
    // Whoever works with the device hears what happened; one that tells it
    // in its own message leaves the session nothing to add.
    CDeviceNews news;
    news.serial = lost;
    switch (held.reason) {
    case CUnitTracker::Told::Restarted:
        news.kind = CDeviceNews::Kind::Restarted;
        news.text = wentBack
                    + (held.sinceClear || held.accumulationBefore < 0
                           ? ": the device was restarted"
                           : ", though this program did not clear it: the device was restarted")
                    + gone;
        break;
    case CUnitTracker::Told::ClearedElsewhere:
        news.kind = CDeviceNews::Kind::ClearedElsewhere;
        news.acquisition = m_acquisition.AcquisitionNumber();
        if (m_units.HeldChannelsChanged())
            news.text = was + " answers with its data cleared and its channel count changed from "
                        + std::to_string(held.channelsBefore) + " to " + std::to_string(held.channelsAfter)
                        + ", though this program did not change them: another program or the device itself did" + gone;
        else
            news.text = wentBack
                        + " while it acquires on: its data were cleared, not by this program (another program or the "
                          "device itself did)"
                        + gone;
        break;
    default: {
        news.kind = CDeviceNews::Kind::OtherUnit;
        news.text = AnotherDeviceText(DeviceModelName(static_cast<unsigned>(held.replacingModel)),
                                      held.replacingSerial, was);
        break;
    }
    }
    news.advice = kept;
    if (!m_parts.Tell(news))
        windows.PostAnnouncement(DeviceWarning(kept.empty() ? news.text : news.text + "\n\n" + kept));
}

void CAcqSession::TellAnotherUnitWhileHeld(const CUnitTracker::Status& status)
{
    const CUnitTracker::Held& held = m_units.HeldData();
    const int serial = static_cast<int>(status.serial);
    // The held unit itself, or the one told already (the one the data were
    // held for when another unit answered).
    if ((serial == held.serial && status.type == held.type) || serial == m_nOtherToldWhileHeld ||
        (held.reason == CUnitTracker::Told::OtherUnit && serial == held.replacingSerial))
        return;
    m_nOtherToldWhileHeld = serial;
    // Whatever keeps the device as the program shows it (the oscilloscope)
    // stops taking it for the held unit, and the operator is told once.
    CDeviceNews news;
    news.kind = CDeviceNews::Kind::OtherUnit;
    news.serial = serial;
    news.text = AnotherDeviceText(DeviceModelName(static_cast<unsigned>(status.type + DPP_MODEL_CODE_OFFSET)), serial,
                                  DeviceModelName(static_cast<unsigned>(m_parts.DeviceType())) + " S/N " +
                                      std::to_string(held.serial));
    news.advice = KeptDataText(held.serial);
    if (!m_parts.Tell(news))
        m_parts.Windows().PostAnnouncement(DeviceWarning(news.text + "\n\n" + news.advice));
}

bool CAcqSession::LiveHoldsCounts() const
{
    const CSpectrum* live = m_parts.Live();
    if (!live)
        return false;
    CSingleLock<CCriticalLock> lock(live->m_lock);
    return live->m_dTotalCounts > 0;
}

// ---------------------------------------------------------------------------
// Watching the device

bool CAcqSession::DeviceSilent() const
{
    if (!IsConnected())
        return false;
    // The device is given up only after requests went unanswered for
    // seconds, long after a device that turned slow would have answered the
    // first; silent meanwhile, it does not answer now.
    if (m_parts.notResponding || m_nSilentLosses > 0)
        return true;
    if (!m_channel.InFlight())
        return false;
    const CLinkChannel::Request& request = m_channel.Current();
    return m_channel.LastHeardMicros() < request.sentMicros
           && platform::MonotonicMicros() - request.sentMicros > request.windowMicros;
}

DWORD CAcqSession::NoReplyLimitMs() const
{
    // Several seconds, and on a link whose replies take long never less
    // than a request owed its reply and one more asked after it.
    const std::int64_t asks = m_channel.OwedMicros() + 2 * m_channel.WindowMicros();
    return static_cast<DWORD>(std::max<std::int64_t>(kSilentForMs, (asks + 999) / 1000));
}

DWORD CAcqSession::ReplyWaitMs()
{
    return std::max<DWORD>({kMinSearchWaitMs, 3 * m_acquisition.DataPeriod(), 2 * ReplyWindowMs()});
}

void CAcqSession::FollowConnectionWithWatchdog()
{
    if (!IsConnected()) {
        m_timerWatchdog.Stop(*this);
        m_parts.notResponding = false;
        return;
    }
    // From now on a silence counts.
    m_nWatchFromMicros = platform::MonotonicMicros();
    m_nSilentLosses = 0;
    if (!m_parts.notResponding && !m_units.Holding())
        m_timerWatchdog.Stop(*this);
}

bool CAcqSession::WatchLoss(const CLinkChannel::Request& request)
{
    if (!IsConnected() || m_parts.notResponding)
        return false;
    // Something came since the request went: the device responds.
    const std::int64_t now = platform::MonotonicMicros();
    const std::int64_t heard = std::max(m_channel.LastHeardMicros(), m_nWatchFromMicros);
    if (heard >= request.sentMicros) {
        m_nSilentLosses = 0;
        return false;
    }
    // A request lost in silence may be a datagram lost on a busy network
    // while the device answers: a device that answers one request in two
    // still answers. It does not respond only once it has been silent
    // through several asks over several seconds (a link whose reads fail at
    // once, USB's, makes its asks quickly; the seconds count there).
    ++m_nSilentLosses;
    if (m_nSilentLosses < kSilentAsks || now - heard < static_cast<std::int64_t>(NoReplyLimitMs()) * 1000)
        return false;
    m_parts.notResponding = true;
    m_parts.answeredAgain = false;
    m_nLastProbeMicros = now;
    m_parts.Windows().OperatorMessage(kNotRespondingText);
    m_parts.Windows().StateChanged();
    m_timerWatchdog.Start(*this);
    return true;
}

void CAcqSession::OnWatchdogTimer()
{
    const bool holding = m_units.Holding();
    if (!IsConnected() || (!m_parts.notResponding && !holding)) {
        m_timerWatchdog.Stop(*this);
        return;
    }
    // Nothing else asks the device while the data timer is off: ask it now
    // and then, so that its return is seen (while data are held, as often
    // as the data timer asked it).
    const std::int64_t now = platform::MonotonicMicros();
    const std::int64_t every = m_parts.notResponding ? kProbeEveryMs : m_acquisition.DataPeriod();
    if (!IsPolling() && m_queue.Idle() && now - m_nLastProbeMicros >= every * 1000) {
        m_nLastProbeMicros = now;
        SendRequest(REQ_STATUS);
    }
}
