// The acquisition session: sending requests over the chosen link, putting
// replies back together and dispatching them, acquisition control with the
// data timer, the device notes, USB arrival and removal, connecting, and the
// requests other windows make of the device, as calls and as messages.
#include "device/AcqSession.h"

#include "core/DeviceDataRecord.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "core/WaitTimer.h"
#include "device/Acq.h"
#include "device/AcqSessionSeam.h"
#include "device/CountRate.h"
#include "device/DeviceModelName.h"
#include "device/DppComm.h"
#include "device/DppPacketBuilder.h"
#include "device/DppPacketIo.h"
#include "device/DppSocket.h"
#include "device/DppUsb.h"
#include "device/LinkTypes.h"
#include "device/NetFinder.h"
#include "device/PendingConfig.h"
#include "device/RepeatRunListener.h"
#include "platform/Clock.h"
#include "platform/UsbBackend.h"
#include "platform/UsbDeviceWatch.h"
#include "platform/Wait.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

constexpr int kDefaultDataPeriod = 1000;
constexpr UINT kMinDataPeriod = 500;
constexpr UINT kMaxDataPeriod = 20000;
// The scope poll waits this long for the trigger's acknowledge, then this
// long before it asks for the trace.
constexpr double kScopeAckWaitMicros = 10000;
constexpr double kScopeSettleMicros = 500;
// The device's misc data are waited for this long before its notes are
// written.
constexpr DWORD kNotesReadWaitMs = 500;
// Status requests while waiting for the device's first status after a
// connect, and the wait after each.
constexpr int kFirstStatusTries = 20;
constexpr DWORD kFirstStatusWaitMs = 500;
// The device's configuration is read back within this time for a file or a
// printout.
constexpr DWORD kReadbackWaitMs = 500;
// A status or read-back whose reply did not come while connecting is asked
// for again this many times, each waiting this long for its reply.
constexpr int kConnectRepeats = 3;
constexpr DWORD kConnectReplyWaitMs = 500;
// After a stop the device is told again to stop and asked for its spectrum
// until a whole one comes that shows it stopped: this many times, each
// waiting this long for the reply (over a serial line, to the end of a reply
// that is coming in).
constexpr int kFinalReadTries = 10;
constexpr DWORD kFinalReplyWaitMs = 500;
// Datagrams taken at one notice of the UDP socket: a whole reply of 8,192
// channels and then some.
constexpr int kDatagramsPerNotice = 32;
// A spectrum of 8,192 channels with its status at 115,200 baud.
constexpr DWORD kLongestSerialReplyMs = 2200;
// Well under the 2 ms that a 24 KiB spectrum takes on a 100 Mbit/s link.
constexpr UINT kRestOfReplyMs = 1;
// From a poll's request to the first look for its spectrum.
constexpr UINT kSpectrumGatherMs = 2;

bool AnyPresetDone(const CDeviceDataRecord& d)
{
    return d.PresetCountExpired || d.PresetRtDone || d.PresetLtDone;
}

// The local time as "%m/%d/%Y %H:%M:%S".
std::string NowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
    return text;
}

// A zero-ended text of at most `size` bytes.
std::string FieldText(const BYTE* bytes, std::size_t size)
{
    const auto* begin = reinterpret_cast<const char*>(bytes);
    const void* zero = std::memchr(begin, 0, size);
    return std::string(begin, zero ? static_cast<const char*>(zero) : begin + size);
}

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

// Pumps until done() or the time is up; a reply coming in over a slow line
// is waited for to its end (a request sent after the wait would throw it
// away).
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs, const std::function<bool()>& replyComing)
{
    const DWORD start = platform::TickCountMs();
    while (!done()) {
        if (CWaitTimer::IsElapsed(start, timeoutMs) && !replyComing())
            break;
        platform::PumpWait(1);
    }
    return done();
}

// What the operator must know of the device and its data, above whatever
// window is open.
CAnnouncement DeviceWarning(std::string text)
{
    return {std::move(text), AnnouncementKind::Warning, true, {}};
}

// A failure told as it stands, without an icon.
CAnnouncement PlainNotice(std::string text)
{
    return {std::move(text), AnnouncementKind::Plain, false, {}};
}

} // namespace

CAcqSession::CAcqSession(CAcq& acq, CSpectraList& spectraList, CSProfile* const& profile)
    : m_acq(acq), m_spectraList(spectraList), m_pProfile(profile), m_state(profile)
{
    // Without a usable USB library every USB connect fails; RS-232 and UDP
    // still work.
    if (!platform::UsbLibraryAvailable())
        m_state.usbLink.SetWinUsbMissing();
    m_state.usbLink.SetNotifyWindow(GetSafeHwnd());
    // The links fail where no box may wait for the operator (a connect, a
    // search, a reply being handled): the session announces it instead.
    m_state.socketLink.SetErrorReport(
        [this](const std::string& text) { Windows().PostAnnouncement(PlainNotice(text)); });
    m_state.serialLink.SetErrorReport([this](const std::string& text) {
        Windows().PostAnnouncement({text, AnnouncementKind::Error, false, "DppComm Error"});
    });
}

CAcqSession::~CAcqSession() = default;

void CAcqSession::SetSeam(CAcqSessionSeam* seam)
{
    m_pSeam = seam;
    m_acq.SetSeam(seam);
}

CAcqSessionSeam& CAcqSession::Windows() const
{
    static CAcqSessionSeam none;
    return m_pSeam ? *m_pSeam : none;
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
        OnTimer(static_cast<UINT>(wParam));
        return 0;
    case WM_SERIAL_DATA:
        return OnSerialData(wParam, lParam);
    case WM_SOCKET_DATA:
        return OnSocketData(wParam, lParam);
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
        SendPendingConfiguration();
        return 0;
    case WM_READBACK_CONFIGURATION:
        ReadBackConfiguration();
        return 0;
    case WM_READBACK_SCA:
        ReadBackSca();
        return 0;
    case WM_READBACK_SETTING:
        if (const std::string* text = CurrentMessageText())
            m_state.strPendingConfig = *text;
        ReadBackPendingSetting();
        return 0;
    case WM_REQUEST_DIAGNOSTICS:
        RequestDiagnostics();
        return 0;
    case WM_WRITE_DEVICE_NOTES: {
        // The notes come by value; a pointer into another object's buffer
        // could be rewritten before the message is handled.
        const std::string* text = CurrentMessageText();
        WriteDeviceNotes(text ? *text : std::string());
        return 0;
    }
    case WM_READ_DEVICE_NOTES:
        ReadDeviceNotes();
        return 0;
    case WM_SAVE_DEVICE_SPECTRUM:
        SaveDeviceSpectrum(std::string());
        return 0;
    case WM_ARM_SCOPE_TRIGGER:
        ArmScopeTrigger();
        return 0;
    case WM_SCOPE_POLL:
        PollScope();
        return 0;
    case WM_MODEL_CHANGED:
        OnModelChanged();
        return 0;
    case WM_ACQUISITION_COMPLETE:
        OnAcquisitionCompletePosted();
        return 0;
    case WM_OPERATOR_COMMANDS:
        OnOperatorCommandsPosted();
        return 0;
    case WM_CONFIG_PART_ANSWERED:
        if (m_bConfigAnswerPosted) {
            m_bConfigAnswerPosted = 0;
            // A configuration the device took makes a refusal shown before
            // stale.
            if (wParam == DPP_ACK_OK && !m_strShownRefusal.empty()) {
                Windows().OperatorMessageStale(m_strShownRefusal);
                m_strShownRefusal.clear();
            }
            m_configQueue.OnAcknowledge(static_cast<BYTE>(wParam));
        }
        return 0;
    default:
        return 0;
    }
}

bool CAcqSession::ScopeWindowOpen() const
{
    return m_state.pScopeWnd && ::IsWindow(m_state.pScopeWnd);
}

int CAcqSession::DeviceType() const
{
    return m_pProfile ? m_pProfile->device_type : 0;
}

void CAcqSession::Wait(DWORD ms)
{
    const BusyScope busy(*this);
    CWaitTimer().Wait(ms);
}

void CAcqSession::StartTimer(CTimerRecord& timer)
{
    timer.Start(*this);
}

void CAcqSession::StopTimer(CTimerRecord& timer)
{
    timer.Stop(*this);
}

// ---------------------------------------------------------------------------
// Operations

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

void CAcqSession::SetDeltaMode(bool on)
{
    m_state.deviceData.bDeltaMode = on ? 1 : 0;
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

int CAcqSession::AcqStatus() const
{
    return m_acq.m_acqStatus;
}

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

// ---------------------------------------------------------------------------
// The operator's commands while the session waits

CAcqSession::BusyScope::BusyScope(CAcqSession& session) : m_session(session)
{
    ++m_session.m_nBusy;
}

CAcqSession::BusyScope::~BusyScope()
{
    if (--m_session.m_nBusy == 0 && !m_session.m_operatorCommands.empty()
        && !std::exchange(m_session.m_bOperatorCommandsPosted, true))
        m_session.PostMessage(WM_OPERATOR_COMMANDS, 0, 0);
}

void CAcqSession::OperatorStartStop()
{
    RunOrQueue(OperatorCommand::StartStop);
}

void CAcqSession::OperatorClear()
{
    RunOrQueue(OperatorCommand::Clear);
}

void CAcqSession::RunOrQueue(OperatorCommand command)
{
    if (m_nBusy == 0 && m_operatorCommands.empty()) {
        RunOperatorCommand(command);
        return;
    }
    const std::string name = command == OperatorCommand::StartStop ? "Start/Stop Acquisition" : "Delete Data";
    if (m_operatorCommands.size() >= kMaxOperatorCommands) {
        Windows().OperatorMessage(name + " was not carried out: the program is still waiting for the device.");
        return;
    }
    m_operatorCommands.push_back(command);
    Windows().OperatorMessage(name + " follows once the device has answered...");
    // Queued behind commands of a wait that has ended already.
    if (m_nBusy == 0 && !std::exchange(m_bOperatorCommandsPosted, true))
        PostMessage(WM_OPERATOR_COMMANDS, 0, 0);
}

void CAcqSession::OnOperatorCommandsPosted()
{
    m_bOperatorCommandsPosted = false;
    // Handled inside a wait of the session: that wait's end posts again.
    while (m_nBusy == 0 && !m_operatorCommands.empty()) {
        const OperatorCommand command = m_operatorCommands.front();
        m_operatorCommands.pop_front();
        RunOperatorCommand(command);
    }
}

void CAcqSession::RunOperatorCommand(OperatorCommand command)
{
    if (command == OperatorCommand::Clear) {
        Clear();
        return;
    }
    const bool wasAcquiring = m_acq.m_acqStatus == ACQ_ACQUIRING;
    ToggleAcquisition();
    // Counts from a new start, even on top of the stopped ones, are not
    // what a file saved before holds.
    CSpectraList& list = m_spectraList;
    if (!wasAcquiring && m_acq.m_acqStatus == ACQ_ACQUIRING && list.m_nCount > 0 && list.m_apSpectra[0])
        list.m_apSpectra[0]->NewAcquisition();
}

void CAcqSession::SendConfiguration(const std::string& commands, bool full)
{
    m_state.strPendingConfig = commands;
    (full ? m_state.bPendingConfigFull : m_state.bPendingConfigPartial) = 1;
    SendPendingConfiguration();
}

void CAcqSession::PostConfiguration(const std::string& commands, bool full)
{
    PostMessageText(WM_SEND_CONFIGURATION, full ? 1 : 0, 0, commands);
}

void CAcqSession::EnqueueConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered)
{
    m_configQueue.Enqueue(parts, std::move(answered));
}


void CAcqSession::ClearPendingConfiguration()
{
    CPendingConfig(m_state.strPendingConfig, m_state.bPendingConfigFull, m_state.bPendingConfigPartial).Clear();
    m_state.bReadbackTaken = 0;
    // A reply to a read-back asked before is not the one the next asker
    // waits for.
    for (Ticket t : m_textTickets)
        m_ledger.Abandon(t);
    m_textTickets.clear();
}

bool CAcqSession::TakeReadback(std::string& text) const
{
    if (!m_state.bReadbackTaken)
        return false;
    text = m_state.strReadbackText;
    return true;
}

void CAcqSession::PostReadBackSetting(const std::string& queries)
{
    PostMessageText(WM_READBACK_SETTING, 0, 0, queries);
}

bool CAcqSession::TakeDiagnostics(std::string& text) const
{
    if (!m_state.bDiagnosticsReady)
        return false;
    text = m_state.strDiagnosticsText;
    return true;
}

void CAcqSession::PostReadDeviceNotes()
{
    PostMessage(WM_READ_DEVICE_NOTES, 0, 0);
}

void CAcqSession::PostWriteDeviceNotes(const std::string& notes)
{
    PostMessageText(WM_WRITE_DEVICE_NOTES, 0, 0, notes);
}

void CAcqSession::SaveDeviceSpectrum(const std::string& path)
{
    CSpectraList& list = m_spectraList;
    CSpectrum* live = list.m_nCount > 0 ? list.m_apSpectra[0] : nullptr;
    if (!live)
        return;
    if (!path.empty())
        live->m_header.m_strPath = path;
    live->SaveAs(FALSE);
}

void CAcqSession::SetScopeWindow(HWND window)
{
    m_state.pScopeWnd = window;
}

void CAcqSession::SetScopeNoiseRunStarted(std::function<bool()> started)
{
    m_scopeNoiseRunStarted = std::move(started);
}

void CAcqSession::SetRepeatRunListener(CRepeatRunListener* listener)
{
    m_pRepeatListener = listener;
}

CAcqSession::ReplyCounts CAcqSession::Replies() const
{
    return {m_nReplyCount, m_nStatusCount, m_nReadbackCount, m_nCalibrationCount, m_nAckCount, m_nLeftAside};
}

bool CAcqSession::WaitForStatus(DWORD timeoutMs)
{
    // A status that comes after the request went: after a lost one the
    // device's answer is taken for an earlier request than its own.
    const Ticket ticket = Send(REQ_STATUS, ReadbackPurpose::None);
    if (ticket == CRequestLedger::kNoTicket)
        return false;
    const BusyScope busy(*this);
    return PumpUntil([&] { return m_nLastStatusTicket >= ticket || m_ledger.Came(ticket); }, timeoutMs,
                     [this] { return SerialReplyComing(); });
}



bool CAcqSession::WaitForReply(Ticket ticket, DWORD timeoutMs)
{
    if (ticket == CRequestLedger::kNoTicket)
        return false;
    const BusyScope busy(*this);
    PumpUntil(
        [&] {
            m_ledger.Expire(platform::MonotonicMicros(), StatusLostAfterMicros());
            return !m_ledger.IsOpen(ticket);
        },
        timeoutMs, [this] { return SerialReplyComing(); });
    return m_ledger.Came(ticket);
}

bool CAcqSession::SerialReplyComing() const
{
    return m_state.nLinkType == LINK_RS232 && m_state.packetIo.SerialReplyInProgress(platform::MonotonicMicros());
}

CAcqSession::Ticket CAcqSession::AskUntilAnswered(int kind, ReadbackPurpose purpose, DWORD firstWaitMs)
{
    const BusyScope busy(*this);
    std::vector<Ticket> asked{Send(kind, purpose)};
    const auto answered = [&] {
        const auto it = std::find_if(asked.begin(), asked.end(), [this](Ticket t) { return m_ledger.WasAnswered(t); });
        return it == asked.end() ? CRequestLedger::kNoTicket : *it;
    };
    const auto waitForAny = [&](DWORD ms) {
        PumpUntil([&] { return answered() != CRequestLedger::kNoTicket || std::none_of(asked.begin(), asked.end(), [this](Ticket t) {
                                   return m_ledger.IsOpen(t);
                               }); },
                  ms, [this] { return SerialReplyComing(); });
    };
    waitForAny(firstWaitMs);
    for (int i = 0; i < kConnectRepeats && answered() == CRequestLedger::kNoTicket && IsConnected(); ++i) {
        asked.push_back(Send(kind, purpose));
        waitForAny(RepeatWaitMs());
    }
    // A reply still on its way is not this asker's any more.
    for (Ticket t : asked)
        m_ledger.Abandon(t);
    return answered();
}

void CAcqSession::AskAgainUntilAnswered(int kind, const Ticket& last, Ticket since)
{
    for (int i = 0; i < kConnectRepeats && last <= since && IsConnected(); ++i) {
        SendRequest(kind);
        const BusyScope busy(*this);
        // A reply to any of the asks since counts.
        PumpUntil([&] { return last > since; }, RepeatWaitMs(), [this] { return SerialReplyComing(); });
    }
}

DWORD CAcqSession::RepeatWaitMs()
{
    // The asks share the time polling waits for an answer: a device whose
    // replies take that long is still heard.
    return std::max<DWORD>(kConnectReplyWaitMs, NoReplyLimitMs() / (kConnectRepeats + 1));
}

std::optional<CDeviceFileBlock> CAcqSession::ReadConfigurationForFile()
{
    // The block names the unit and channel count of the record its status
    // lines were made from: the file's data must be of the same.
    const auto of = [](std::string text, const CDeviceDataRecord& record) {
        return CDeviceFileBlock{std::move(text), record.nSerialNumber, record.nChannelCount};
    };
    const BusyScope busy(*this);
    CDeviceState& p = m_state;
    p.strReadbackSaveText.clear();
    m_strFileLacksWhy.clear();
    if (m_nHeldSerial != 0) {
        // The live spectrum being saved was measured by a unit that no
        // longer answers (or before it lost its counts): it keeps that
        // unit's configuration as last read from it and its status, never
        // what answers now.
        if (m_strHeldConfiguration.empty() || !m_pReadbackHandler) {
            m_strFileLacksWhy = "The spectrum file was saved without the device's configuration and status: S/N "
                                + std::to_string(m_nHeldSerial)
                                + ", which measured the data, does not answer now, and its configuration had not "
                                  "been read.";
            return std::nullopt;
        }
        return of(m_pReadbackHandler->FileBlock(m_strHeldConfiguration, m_heldRecord), m_heldRecord);
    }
    if (!IsConnected()) {
        Wait(kReadbackWaitMs);
        return std::nullopt;
    }
    // A poll while the reply is owed would throw it away (over the serial
    // line the reassembly starts anew, over UDP a reply of several
    // datagrams is dropped): the polls wait until it is in.
    struct HoldPolls {
        bool& held;
        const bool was;
        ~HoldPolls() { held = was; }
    } hold{m_bPollsHeld, m_bPollsHeld};
    m_bPollsHeld = true;
    // Since Delete Data no spectrum has come: the live spectrum holds the
    // moment of the clear and the record the status before it. The device's
    // spectrum after the clear is read first, so that the file's counts,
    // times and status are of one moment.
    if (m_bClearedSpectrumDue) {
        if (p.nLinkType == LINK_RS232)
            WaitForOwedSerialReply();
        if (WaitForEarlierEpochStatuses(NoReplyLimitMs())) {
            const Ticket ticket = Send(REQ_SPECTRUM_STATUS, ReadbackPurpose::None);
            const BusyScope waiting(*this);
            PumpUntil([&] { return !m_bClearedSpectrumDue || !StillOpen(ticket); }, NoReplyLimitMs(),
                      [this] { return SerialReplyComing(); });
        }
        if (m_bClearedSpectrumDue) {
            m_strFileLacksWhy = "The spectrum file was saved without the device's configuration and status: the "
                                "device's spectrum after Delete Data did not come, and the status it answered "
                                "last is from before it.";
            return std::nullopt;
        }
    }
    auto ask = [this, &p]() -> std::optional<std::string> {
        // A spectrum coming in on the serial line is let in first.
        if (p.nLinkType == LINK_RS232)
            WaitForOwedSerialReply();
        const Ticket answered = AskUntilAnswered(REQ_READBACK_FULL, ReadbackPurpose::File, kReadbackWaitMs);
        return TakeReadbackAnswer(answered);
    };
    std::optional<std::string> block = ask();
    // A repeat run asks twice.
    if (m_pProfile && m_pProfile->m_bRepeatRunning && IsConnected())
        if (std::optional<std::string> again = ask())
            block = std::move(again);
    if (!block || !m_pReadbackHandler) {
        if (IsConnected())
            m_strFileLacksWhy = kFileLacksDeviceText;
        return std::nullopt;
    }
    // Made now, of the record the live spectrum's last counts came with:
    // nothing is handled between this and the file's writing.
    return of(m_pReadbackHandler->FileBlock(*block, m_state.deviceData), m_state.deviceData);
}

std::optional<std::string> CAcqSession::ReadConfigurationForPrint()
{
    // Only a read-back asked for this printout counts: an earlier one (or
    // none at all while not connected) is never taken for the device's
    // configuration now.
    const Ticket ticket = Send(REQ_READBACK_FULL, ReadbackPurpose::Print);
    if (ticket == CRequestLedger::kNoTicket) {
        Wait(kReadbackWaitMs);
        return std::nullopt;
    }
    WaitForReply(ticket, kReadbackWaitMs);
    m_ledger.Abandon(ticket);
    return TakeReadbackAnswer(ticket);
}

std::optional<std::string> CAcqSession::TakeReadbackAnswer(Ticket ticket)
{
    const auto it = m_readbackAnswers.find(ticket);
    if (it == m_readbackAnswers.end())
        return std::nullopt;
    std::string text = std::move(it->second);
    m_readbackAnswers.erase(it);
    return text;
}

// ---------------------------------------------------------------------------
// Sending and framing

// Sends what the transmit packet holds over the chosen link. Over USB the
// reply is handled before this returns.
void CAcqSession::SendTransmitPacket()
{
    CDppPacketIo& io = m_state.packetIo;
    if (m_nUnansweredSinceMicros == 0) {
        m_nUnansweredSinceMicros = platform::MonotonicMicros();
        if (IsConnected() && !m_timerWatchdog.running)
            StartTimer(m_timerWatchdog);
    }
    switch (m_state.nLinkType) {
    case LINK_RS232:
        io.ResetSerial();
        io.SendSerial(io.m_txPacket, m_state.serialLink);
        break;
    case LINK_USB:
        if (io.SendUsb(io.m_txPacket, m_state.usbLink, io.m_rxBuffer))
            HandleReceivedPacket(io.m_rxBuffer, static_cast<std::size_t>(io.m_nUsbReceived));
        break;
    case LINK_ETHERNET:
        io.ResetUdp(m_state.socketLink);
        io.SendUdp(io.m_txPacket, m_state.socketLink);
        break;
    default:
        break;
    }
}

CAcqSession::Ticket CAcqSession::Record(int kind, ReadbackPurpose purpose, std::shared_ptr<CReadbackWaiter> waiter,
                                        bool takeValues)
{
    // A read-back's query is what the packet carries: its reply answers
    // those keys.
    std::string query;
    m_ledger.Expire(platform::MonotonicMicros(), StatusLostAfterMicros());
    if (CRequestLedger::RepliesTo(kind) == RPL_CONFIG_READBACK) {
        const BYTE* packet = m_state.packetIo.m_txPacket;
        const std::size_t length = std::min<std::size_t>(packet[4] * 256u + packet[5], DPP_MAX_REQUEST_DATA);
        query.assign(reinterpret_cast<const char*>(packet + 6), length);
    }
    const std::int64_t now = platform::MonotonicMicros();
    // Its asker waits as long as the ledger does before it takes the
    // request as lost.
    if (waiter)
        waiter->lostAtMicros = now + StatusLostAfterMicros();
    return m_ledger.Sent(kind, now, purpose, query, std::move(waiter), takeValues);
}

CAcqSession::Ticket CAcqSession::Send(int kind, ReadbackPurpose purpose, std::shared_ptr<CReadbackWaiter> waiter,
                                      bool takeValues)
{
    if (!IsConnected())
        return CRequestLedger::kNoTicket;
    if (!m_state.packetBuilder.BuildRequest(m_state.packetIo.m_txPacket, kind))
        return CRequestLedger::kNoTicket;
    // In the ledger before it goes: over USB the reply is handled inside
    // the send.
    const Ticket ticket = Record(kind, purpose, std::move(waiter), takeValues);
    SendTransmitPacket();
    return ticket;
}

void CAcqSession::SendRequest(int kind)
{
    // A read-back nobody asked for by name refreshes the record's values.
    const bool readback = CRequestLedger::RepliesTo(kind) == RPL_CONFIG_READBACK;
    Send(kind, readback ? ReadbackPurpose::Values : ReadbackPurpose::None);
}

void CAcqSession::SendTextRequest(int kind, const std::string& text)
{
    // The request takes its data from the pending configuration text.
    m_state.strPendingConfig = text;
    SendRequest(kind);
}

void CAcqSession::SendRequestWithData(int kind, const BYTE* data, std::size_t size)
{
    if (!IsConnected())
        return;
    if (!m_state.packetBuilder.BuildDataRequest(m_state.packetIo.m_txPacket, kind, data, size))
        return;
    Record(kind, ReadbackPurpose::None);
    SendTransmitPacket();
}

LRESULT CAcqSession::OnSerialData(WPARAM byte, LPARAM count)
{
    bool frame = false;
    if (m_state.packetIo.StoreSerialByte(static_cast<BYTE>(byte), static_cast<int>(count), &frame) < 0)
        return -1;
    // A long reply on a slow line is a device answering, byte by byte.
    NoteDeviceAnswered();
    if (frame)
        FrameSerialBytes();
    return 0;
}

void CAcqSession::FrameSerialBytes()
{
    CDppPacketIo& io = m_state.packetIo;
    if (io.FrameSerial()) {
        const int received = std::min(io.m_nSerialReceived, static_cast<int>(DPP_RX_BUFFER_SIZE));
        HandleReceivedPacket(io.m_rxBuffer, static_cast<std::size_t>(received));
    }
}

LRESULT CAcqSession::OnSocketData(WPARAM, LPARAM)
{
    CDppSocket& socket = m_state.socketLink;
    CDppPacketIo& io = m_state.packetIo;
    // A reply comes as a burst of datagrams: those already waiting are
    // taken now, each as if it had its own notice, which costs more than
    // the datagram. A bounded number, so that a flood cannot hold the
    // thread; the rest bring their own notice.
    const HWND owner = socket.GetOwner();
    bool answered = false;
    for (int taken = 0; taken < kDatagramsPerNotice && socket.GetOwner() == owner; ++taken) {
        // Read where the socket took it from the system: the reassembly
        // copies it once, into the reply.
        const BYTE* datagram = nullptr;
        const int n = socket.ReceiveReplyView(datagram);
        if (n == SOCKET_ERROR && socket.GetLastError() != EACCES)
            break; // nothing more waiting (or the socket has gone)
        if (n > 0) {
            NoteDeviceAnswered();
            answered = true;
        }
        if (io.AcceptDatagram(datagram, n, socket) == CDppPacketIo::UdpResult::Complete) {
            // Ready for the next reply before this one is handled: a handler
            // that waits may see further replies arrive.
            const int received = socket.m_nUdpReceived;
            CDppPacketIo::EndUdpReply(socket);
            socket.ResumeNotices();
            const bool more = socket.HasTaken();
            HandleReceivedPacket(io.m_rxBuffer, static_cast<std::size_t>(received));
            // With every datagram taken so far read, the notice (back on
            // since the reply was read whole) tells of any that came after:
            // asking the system once more would only hear that none waits.
            if (!more && !socket.HasTaken())
                break;
        }
    }
    // The device sends the rest of a reply that has come in part right
    // after it; waking for each of its datagrams costs more than reading
    // them. The rest is read when a moment has passed; a reply whose rest
    // does not come waits for notices again (a datagram may be lost).
    if (answered && socket.m_bUdpInPacket && socket.GetOwner() == owner)
        socket.GatherFor(kRestOfReplyMs);
    return 0;
}

void CAcqSession::HandleReceivedPacket(const BYTE* buffer, std::size_t available)
{
    ++m_nReplyCount;
    NoteDeviceAnswered();
    const bool back = m_bNotResponding != 0;
    m_bNotResponding = 0;
    CDppProtocol& parser = m_state.packetParser;
    // A reply that arrives while a handler waits does not change what that
    // handler is reading: it is parsed elsewhere. Only the bytes a reply
    // brings are written, not the whole record.
    const int depth = m_nHandling;
    if (depth > 0 && m_nestedPackets.size() < static_cast<std::size_t>(depth))
        m_nestedPackets.push_back(std::make_unique<PACKET_IN>());
    PACKET_IN& packet = depth == 0 ? m_state.packetIo.m_packetIn : *m_nestedPackets[static_cast<std::size_t>(depth - 1)];
    parser.ParsePacket(buffer, available, &packet);
    const DPP_PARSE_RESULT result = parser.GetParseResult();
    // A damaged reply answers nothing that can be told: its request stays
    // open until it is lost.
    Match match;
    std::string readback;
    if (result.ReplyKind != RPL_ERROR) {
        if (result.ReplyKind == RPL_CONFIG_READBACK)
            readback = ReadbackRaw(packet);
        const std::size_t size = std::min<std::size_t>(available, packet.LEN + std::size_t{8});
        const CRequestLedger::Reply reply{result.ReplyKind, packet.PID2, buffer, size, &readback};
        match = m_ledger.Answer(reply, platform::MonotonicMicros(), StatusLostAfterMicros());
    }
    // A copy, a reply nobody asked for, or one whose asker has gone.
    const bool leftAside = result.ReplyKind != RPL_ERROR && match.outcome != CRequestLedger::Outcome::Answered;
    ++m_nHandling;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_nHandling};
    if (leftAside)
        ++m_nLeftAside;
    else if (result.ReplyKind == RPL_CONFIG_READBACK)
        OnConfigReadback(readback, match.request);
    else
        DispatchPacket(packet, result, match);
    if (back) {
        // The device answers again: the panes show the state it reports
        // (nothing started or stopped).
        m_bAnsweredAgain = true;
        Windows().OperatorMessage(AcqStatusText());
        Windows().StateChanged();
    }
    // Told once the reply is handled; the window's box comes after the
    // handling has returned, and further replies go on meanwhile.
    TellHeldData();
    if (m_nHandling == 1)
        AskDeferredSpectrum();
}

// ---------------------------------------------------------------------------
// Dispatch and the reply handlers

void CAcqSession::DispatchPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result, const Match& match)
{
    switch (result.ReplyKind) {
    case RPL_STATUS: OnStatusPacket(packet, result, match); break;
    case RPL_SPECTRUM: OnSpectrumPacket(packet, result, match); break;
    case RPL_SCOPE_DATA: OnScopePacket(packet, result); break;
    case RPL_MISC_DATA: OnMiscDataPacket(packet, result, match.request); break;
    case RPL_SCOPE_DATA_REARM: OnScopeRearmPacket(packet, result); break;
    case RPL_DIAGNOSTIC_DATA: OnDiagnosticPacket(packet, result); break;
    case RPL_CALIBRATION_DATA: OnCalibrationPacket(packet, result); break;
    case RPL_ACK: OnAckPacket(packet.PID2, match.request); break;
    case RPL_ERROR: OnErrorPacket(packet, result); break;
    default: break;
    }
}

void CAcqSession::OnStatusPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result, const Match& match)
{
    DPP_STATUS incoming = m_state.dppStatus;
    if (!CDppStatus::SetRawStatus(packet, 0, &incoming)) {
        OnErrorPacket(packet, result);
        return;
    }
    if (OlderThanTheClear(match))
        return;
    TakeStatus(incoming, match, 0);
}

bool CAcqSession::OlderThanTheClear(const Match& match)
{
    // The device as it was before this program deleted its data: neither
    // its counts nor its times and status are the live data's now.
    if (match.request.epoch >= m_nClearEpoch)
        return false;
    ++m_nStatusCount;
    ++m_nLeftAside;
    return true;
}

bool CAcqSession::TakeStatus(DPP_STATUS& incoming, const Match& match, int channels)
{
    CDppStatus::DecodeStatus(&incoming);
    m_bStatusSeen = 1;
    ++m_nStatusCount;
    m_nLastStatusTicket = std::max(m_nLastStatusTicket, match.request.ticket);
    const bool sentSinceStart = match.request.afterMark;
    if (HoldLostUnitsData(incoming, match, channels))
        return false;
    m_unit = {true, incoming.SerialNumber, incoming.DeviceType, incoming.AccumulationTime, match.request.epoch,
              channels > 0 ? channels : m_unit.channels};
    ConfirmConfiguration();
    static_cast<DPP_STATUS&>(m_state.dppStatus) = incoming;
    // A status the device sent before this program's start or clear of the
    // acquisition that runs says nothing of how far that one has got: it
    // must not end it.
    const std::array<int, 7> state = StateValues();
    UpdateStatusValues(m_state.dppStatus);
    if (!sentSinceStart && m_bEndDue && m_acq.m_acqStatus == ACQ_ACQUIRING)
        KeepStateValues(state);
    TakeModelFromStatus();
    RequestScopeTrace();
    return true;
}

void CAcqSession::TakeModelFromStatus()
{
    CDeviceState& p = m_state;
    const int model = p.dppStatus.DeviceType + DPP_MODEL_CODE_OFFSET;
    p.deviceData.nModelCode = model;
    CSProfile* profile = m_pProfile;
    if (!profile)
        return;
    const std::string name = DeviceModelName(static_cast<unsigned>(model));
    if (profile->device_type == model && profile->strDeviceModelName == name)
        return;
    profile->device_type = model;
    profile->strDeviceModelName = name;
    if (!m_bModelChangePosted) {
        m_bModelChangePosted = 1;
        PostMessage(WM_MODEL_CHANGED, 0, 0);
    }
}

void CAcqSession::OnModelChanged()
{
    m_bModelChangePosted = 0;
    // The rows, their units and the live time follow the model named now.
    Windows().ModelChanged();
    if (!IsConnected() || DeviceType() != MODEL_ORVELD)
        return;
    // Its pulse-amplitude calibration gives the axis its unit, as at a
    // connect that knew the model.
    if (m_state.nLinkType == LINK_RS232)
        WaitForOwedSerialReply();
    RequestPaCalibration(false);
}

void CAcqSession::OnSpectrumPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result, const Match& match)
{
    // The counts, and the status after them, must all be in the reply.
    const int n = CDppProtocol::SpectrumCountsIn(packet, static_cast<int>(DPP_MAX_CHANNELS));
    if (n == 0) {
        OnErrorPacket(packet, result);
        return;
    }
    if (OlderThanTheClear(match))
        return;
    bool stopped = false;
    bool taken = true;
    if (CDppProtocol::SpectrumHasStatus(packet.PID2)) {
        DPP_STATUS incoming = m_state.dppStatus;
        if (CDppStatus::SetRawStatus(packet, static_cast<std::size_t>(n) * DPP_BYTES_PER_CHANNEL, &incoming)) {
            taken = TakeStatus(incoming, match, n);
            stopped = taken && !incoming.StatMcaEnabled;
        }
    }
    // Counts whose status was left aside are not the device's now.
    if (taken && m_nHeldSerial == 0) {
        StoreDeviceSpectrum(packet, static_cast<UINT>(n));
        m_bClearedSpectrumDue = false;
        // A device that has stopped counts no more: this spectrum is its
        // final one.
        if (stopped && IsConnected()) {
            m_bStoppedSpectrumCame = true;
            m_bFinalSpectrumMissing = 0;
        }
    }
    RefreshAcquisitionState();
}

void CAcqSession::OnScopePacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    if (packet.LEN < DPP_SCOPE_TRACE_SIZE) {
        OnErrorPacket(packet, result);
        return;
    }
    ForwardScopeData(packet.DATA, false);
}

void CAcqSession::OnScopeRearmPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    if (packet.LEN < DPP_SCOPE_TRACE_SIZE) {
        OnErrorPacket(packet, result);
        return;
    }
    ForwardScopeData(packet.DATA, true);
}

void CAcqSession::OnMiscDataPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result, const Request& request)
{
    if (packet.LEN < DPP_MISC_DATA_SIZE) {
        OnErrorPacket(packet, result);
        return;
    }
    m_strMiscText = FieldText(packet.DATA, DPP_MISC_TEXT_SIZE);
    m_strNotesText = FieldText(packet.DATA + DPP_MISC_NOTES_OFFSET, DPP_MISC_TEXT_SIZE);
    if (m_ledger.Answers(request, m_nMiscAwaited))
        m_bMiscAwaitedCame = true;
    if (m_ledger.Answers(request, m_nNotesTicket)) {
        m_nNotesTicket = CRequestLedger::kNoTicket;
        ParseDeviceNotes(m_strNotesText);
    }
}

void CAcqSession::OnDiagnosticPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    CDppStatus& status = m_state.dppStatus;
    const int type = DeviceType();
    // A reply shorter than the diagnostic layout is refused here.
    if (!CDppStatus::DecodeDiagnostics(packet, &status.m_diagnostics, type)) {
        OnErrorPacket(packet, result);
        return;
    }
    const CDppDiagnostics diagnostics = status.m_diagnostics;
    const bool vn2Text = type == MODEL_VN2 && (status.OptionCode == 8 || status.OptionCode == 9);
    m_state.strDiagnosticsText = vn2Text ? CDppStatus::GetDiagnosticTextVN2(diagnostics, type)
                                         : CDppStatus::GetDiagnosticTextTQ4(diagnostics, type);
    m_state.bDiagnosticsReady = 1;
}

std::string CAcqSession::ReadbackRaw(const PACKET_IN& packet)
{
    std::string raw;
    const std::size_t length = std::min<std::size_t>(packet.LEN, sizeof packet.DATA);
    raw.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        if (packet.DATA[i] != 0)
            raw += static_cast<char>(packet.DATA[i]);
    return raw;
}

void CAcqSession::OnConfigReadback(const std::string& raw, const Request& request)
{
    ++m_nReadbackCount;
    m_nLastReadbackTicket = std::max(m_nLastReadbackTicket, request.ticket);
    ReadbackPurpose purpose = request.purpose;
    // The asker's own answer (a copy of the handle: the asker may be gone
    // once it has been told).
    if (const std::shared_ptr<CReadbackWaiter> waiter = request.waiter)
        waiter->Answered(raw);
    if (purpose == ReadbackPurpose::Requester) {
        if (!request.takeValues)
            return;
        purpose = ReadbackPurpose::Values;
    }
    // While the live data are held, the record keeps the held unit's values:
    // what answers now does not describe them.
    if (m_nHeldSerial != 0 && purpose == ReadbackPurpose::Values)
        return;
    if (m_nHeldSerial == 0 && (request.kind == REQ_READBACK_FULL || request.kind == REQ_READBACK_STANDARD))
        RememberConfiguration(raw);
    // The read-back handler lives with the configuration, above the session.
    if (!m_pReadbackHandler)
        return;
    // What answers now is shown where it was asked for (a box, a window, a
    // printout), but the record stays the held unit's: its data are shown.
    std::optional<CDeviceDataRecord> held;
    if (m_nHeldSerial != 0 && purpose != ReadbackPurpose::Display)
        held = m_state.deviceData;
    m_pReadbackHandler->OnReadback(purpose, raw, *this);
    if (held)
        m_state.deviceData = *held;
    // What a file or a printout waits for is its own request's answer.
    if (purpose == ReadbackPurpose::File || purpose == ReadbackPurpose::Print) {
        constexpr std::size_t kKeptAnswers = 8;
        while (m_readbackAnswers.size() >= kKeptAnswers)
            m_readbackAnswers.erase(m_readbackAnswers.begin());
        // A file's block is made once the file is written, of the status its
        // counts came with: what the device said is kept raw.
        m_readbackAnswers[request.ticket] = purpose == ReadbackPurpose::File ? raw : m_state.strReadbackText;
    }
    Windows().ReadbackTaken();
}

void CAcqSession::OnCalibrationPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    ++m_nCalibrationCount;
    if (packet.LEN < 1) {
        OnErrorPacket(packet, result);
        return;
    }
    if (packet.DATA[0] != DPP_CALIBRATION_PRESENT)
        return;
    if (packet.LEN < DPP_CALIBRATION_DATA_SIZE) {
        OnErrorPacket(packet, result);
        return;
    }
    double values[DPP_CALIBRATION_VALUES];
    for (std::size_t i = 0; i < DPP_CALIBRATION_VALUES; ++i) {
        const double raw = packet.DATA[1 + 2 * i] * 256.0 + packet.DATA[2 + 2 * i];
        // Passed on rounded as the values are shown.
        const std::string text = (i == 0 || i == 2) ? CStringFormatter::Format("%4.1f", raw / 10.0)
                                                    : CStringFormatter::Format("%4.0f", raw);
        values[i] = std::strtod(text.c_str(), nullptr);
    }
    const int offset = CAutoCalibration::GroupOffset(m_state.deviceData.strGainA);
    if (offset >= 0)
        ApplyPaCalibration(offset, values);
}

void CAcqSession::OnAckPacket(BYTE code, const Request& request)
{
    // The scope's trace is asked for until one is ready: "no scope data"
    // says that none is yet, not that anything failed.
    const bool noTraceYet = code == DPP_ACK_NO_SCOPE_DATA;
    if (code == DPP_ACK_OK || noTraceYet) {
        if (code == DPP_ACK_OK && m_ledger.Answers(request, m_nScopeTriggerTicket))
            m_bAckSeen = 1;
        if (code == DPP_ACK_OK)
            ++m_nAckCount;
    } else {
        // The device refused the request: tell the operator, and a caller
        // waiting for the acknowledge sees none.
        const std::string text = CDppProtocol::RefusalText(code);
        Windows().OperatorMessage(text);
        m_strShownRefusal = text;
    }
    // A refusal answers a configuration part too: the next one may go, but
    // not from inside this handler. Over the serial line the bytes after this
    // one are handed over only once its handler has returned, so the part's
    // read-back, which waits for its reply, would wait for bytes that cannot
    // come.
    if (m_configQueue.Busy() && !m_bConfigAnswerPosted && m_ledger.Answers(request, m_nConfigPartTicket)) {
        StopTimer(m_timerConfigAck);
        m_bConfigAnswerPosted = 1;
        PostMessage(WM_CONFIG_PART_ANSWERED, code, 0);
    }
}

void CAcqSession::OnErrorPacket(const PACKET_IN&, const DPP_PARSE_RESULT&)
{
    // A damaged, short or unknown reply is dropped; the values it would have
    // changed keep what the last good reply left.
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

void CAcqSession::RequestScopeTrace()
{
    CDppStatus& status = m_state.dppStatus;
    if (!IsConnected() || !ScopeWindowOpen() || !status.ScopeDataReady)
        return;
    status.ScopeDataReady = 0;
    const bool rearm = m_pProfile && m_pProfile->ScopeAutoReArm;
    SendRequest(rearm ? REQ_SCOPE_DATA_REARM : REQ_SCOPE_DATA);
}

void CAcqSession::ForwardScopeData(const BYTE* trace, bool rearm)
{
    std::memcpy(m_state.scopeTrace.data(), trace, m_state.scopeTrace.size());
    m_bScopeDataReady = 1;
    if (IsConnected() && ScopeWindowOpen())
        Windows().ScopeTraceArrived(rearm);
}

void CAcqSession::StoreDeviceSpectrum(const PACKET_IN& packet, UINT channels)
{
    if (!IsConnected()) {
        UpdateAcquisitionState();
        Windows().OperatorMessage(AcqStatusText());
        Windows().ConnectedChanged(false);
        Windows().AcquisitionChanged(false);
        return;
    }
    CAcq& acq = m_acq;
    CSpectraList& list = m_spectraList;
    CSpectrum* live = list.m_nCount > 0 ? list.m_apSpectra[0] : nullptr;
    const int n = std::min(static_cast<int>(channels), CAcq::kBufferChannels);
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
    live->CalculateRois();
    {
        // The live spectrum, the others and a new vertical range each mark
        // the spectra for the display thread: one batch keeps that thread
        // from building the display points more than once an update.
        CSpectraList::CRefreshBatch batch(list);
        // The regions were reckoned on the counts already in place.
        acq.UpdateLiveSpectrum(n);
    }
    if (m_state.deviceData.bStartTimePending)
        m_state.deviceData.bStartTimePending = 0;
    Windows().SpectrumStored();
}

void CAcqSession::FillSpectrumTimes(CSpectrum* spectrum)
{
    if (!spectrum)
        return;
    const CDeviceDataRecord& d = m_state.deviceData;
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
    if (DeviceType() == MODEL_ORVELD) {
        spectrum->m_dLiveTime = d.dLiveTime;
    } else {
        // The dead time as shown, two decimals; a blank text counts as 0.
        const double deadTime = std::strtod(d.strDeadTime.c_str(), nullptr);
        spectrum->m_dLiveTime = (1.0 - deadTime / 100.0) * d.dAccumulationTime;
    }
}

// ---------------------------------------------------------------------------
// Acquisition control

UINT CAcqSession::DataPeriod()
{
    CSProfile* p = m_pProfile;
    UINT period = p ? static_cast<UINT>(p->data_refresh) : kDefaultDataPeriod;
    if (period < kMinDataPeriod || period > kMaxDataPeriod) {
        period = kDefaultDataPeriod;
        if (p)
            p->data_refresh = kDefaultDataPeriod;
    }
    return period;
}

void CAcqSession::ToggleAcquisition()
{
    const BusyScope busy(*this);
    if (m_nHeldSerial != 0 && m_acq.m_acqStatus != ACQ_ACQUIRING) {
        // A new acquisition would put the connected unit's data in the
        // place of the lost unit's.
        Windows().PostAnnouncement(DeviceWarning(
            HeldDataText()
            + " Delete them (MCA/Delete Data and Reset Time, after saving them if you want to keep "
              "them) before a new acquisition, or connect again (" + std::string(kConnectAgainItem) + ")."));
        return;
    }
    if (CSProfile* p = m_pProfile) {
        p->m_bRepeatRunning = 0;
        p->m_nRepeatStep = -1;
    }
    UpdateAcquisitionState();
    StartStopAcquisition(m_acq.m_acqStatus == ACQ_ACQUIRING);
    UpdateAcquisitionState();
    const bool acquiring = m_acq.m_acqStatus == ACQ_ACQUIRING;
    if (acquiring) {
        Windows().OperatorMessage("Acquisition started...");
        m_timerData.period = DataPeriod();
        StartTimer(m_timerData);
    } else {
        Windows().OperatorMessage(AcqStatusText());
    }
    Windows().StartStopFollows(acquiring);
    Windows().AcquisitionChanged(acquiring);
    ShowNotResponding();
    if (!acquiring && m_bFinalSpectrumMissing) {
        if (m_bNotResponding)
            Windows().PostAnnouncement(DeviceWarning(
                "The device does not respond: it was told to stop, but its final spectrum did not come, and "
                "it may still be acquiring. The spectrum shown is the last one received, not the device's "
                "final one.\n\nWhen the device answers again, use MCA/Update Data From MCA (F4) to read it."));
        else
            Windows().PostAnnouncement(DeviceWarning(
                "The device's final spectrum did not come after the stop: the spectrum shown is the last "
                "one received, not the device's final one.\n\nUse MCA/Update Data From MCA (F4) to read it "
                "again."));
    }
}

bool CAcqSession::ReadFinalSpectrum()
{
    const bool serial = m_state.nLinkType == LINK_RS232;
    // Also while the device does not respond: replies may be lost on the way
    // while it still hears requests, and it must not count on unseen.
    for (int i = 0; i < kFinalReadTries && IsConnected() && m_nHeldSerial == 0; ++i) {
        // Over the serial line a request throws away the reply still coming
        // in, and with it the answer to the request before.
        if (serial)
            WaitForOwedSerialReply();
        SendRequest(REQ_DISABLE_MCA);
        if (serial)
            WaitForOwedSerialReply();
        else
            Wait(20);
        // A status owed from before a clear could be taken for this one's.
        if (!WaitForEarlierEpochStatuses(kFinalReplyWaitMs))
            continue;
        m_bStoppedSpectrumCame = false;
        const Ticket ticket = Send(REQ_SPECTRUM_STATUS, ReadbackPurpose::None);
        const BusyScope busy(*this);
        PumpUntil([&] { return m_bStoppedSpectrumCame || !StillOpen(ticket); }, kFinalReplyWaitMs,
                  [this] { return SerialReplyComing(); });
        if (m_bStoppedSpectrumCame)
            return true;
    }
    return false;
}

void CAcqSession::StartStopAcquisition(bool stop)
{
    CAcq& acq = m_acq;
    CDeviceDataRecord& d = m_state.deviceData;
    const int before = acq.m_acqStatus;
    m_bAnsweredAgain = false;
    if (stop) {
        acq.m_acqStatus = ACQ_STOPPED;
        m_bEndDue = false;
        Windows().StateChanged();
        StopTimer(m_timerData);
        // The device is told to stop whether or not this program was
        // polling it, and whether or not it responds. A spectrum asked for
        // before the stop may still come in, showing the device acquiring:
        // only a whole spectrum that shows the device stopped is its final
        // one, and the stop is complete once it is in. (Data held for a lost
        // unit are not the connected one's.)
        m_bFinalSpectrumMissing = 0;
        if (IsConnected() && m_nHeldSerial == 0)
            m_bFinalSpectrumMissing = ReadFinalSpectrum() ? 0 : 1;
        else if (IsConnected() && m_heldReason == HoldReason::ClearedElsewhere)
            // Its counts are not the live data's: it is only told to stop.
            SendRequest(REQ_DISABLE_MCA);
        d.StatMcaEnabled = 0;
        acq.m_acqStatus = ACQ_STOPPED;
        Windows().AcquisitionChanged(false);
    } else if (IsConnected()) {
        acq.m_acqStatus = ACQ_ACQUIRING;
        m_bFinalSpectrumMissing = 0;
        m_bEndDue = true;
        SendRequest(REQ_ENABLE_MCA);
        m_ledger.Mark();
        // The last status predates the start: until the device's next one
        // tells otherwise, it is acquiring and no preset is reached.
        d.StatMcaEnabled = 1;
        d.PresetCountExpired = 0;
        d.PresetRtDone = 0;
        d.PresetLtDone = 0;
        d.MCSDone = 0;
        m_timerData.period = DataPeriod();
        StartTimer(m_timerData);
        if (!m_timerData.running) {
            Windows().PostAnnouncement(PlainNotice("Data Timer Error"));
        } else {
            d.strStartTime = NowText();
            Windows().SpectraChanged();
            d.bStartTimePending = 1;
        }
    }
    const CSProfile* p = m_pProfile;
    if (!stop && IsConnected() && p && p->RepeatMeasEnable && before == ACQ_STOPPED
        && acq.m_acqStatus == ACQ_ACQUIRING) {
        SendRequest(REQ_READBACK_STANDARD);
        if (m_pRepeatListener)
            m_pRepeatListener->RepeatRunStarted();
    }
}

void CAcqSession::OnTimer(UINT id)
{
    if (id == m_timerData.id && m_timerData.running) {
        OnDataTimer();
    } else if (id == m_timerScopePoll.id && m_timerScopePoll.running) {
        OnScopePollTimer();
    } else if (id == m_timerWatchdog.id && m_timerWatchdog.running) {
        OnWatchdogTimer();
    } else if (id == m_timerConfigAck.id && m_timerConfigAck.running) {
        StopTimer(m_timerConfigAck);
        m_configQueue.OnTimeout();
    }
}

void CAcqSession::RequestSpectrumWithStatus()
{
    SendRequest(m_state.deviceData.bDeltaMode ? REQ_SPECTRUM_STATUS_CLEAR : REQ_SPECTRUM_STATUS);
    // The spectrum comes as a burst of datagrams right after the request:
    // it is read when the burst has had the time to come, not woken for at
    // its first datagram.
    if (m_state.nLinkType == LINK_ETHERNET && IsConnected())
        m_state.socketLink.GatherFor(kSpectrumGatherMs);
}

void CAcqSession::OnDataTimer()
{
    // Over RS-232 a large spectrum takes longer than the data period: a tick
    // while it comes in would throw it away, so that tick asks for nothing.
    // Nor while the rest of a reply cut short still comes: asked for now, a
    // spectrum would queue behind it and be cut short in turn, each tick
    // asking for the next one, and none would ever come whole.
    if (m_state.nLinkType == LINK_RS232) {
        const std::int64_t now = platform::MonotonicMicros();
        if (m_state.packetIo.SerialReplyInProgress(now) || m_state.packetIo.SerialStrayBytesComing(now))
            return;
    }
    if (m_bPollsHeld)
        return;
    // Asked now, its reply could be overtaken by a status still owed from
    // before a clear (and that one taken for this one's).
    m_ledger.Expire(platform::MonotonicMicros(), StatusLostAfterMicros());
    if (m_ledger.StatusOwedFromEarlierEpoch())
        return;
    RequestSpectrumWithStatus();
}

int CAcqSession::UpdateAcquisitionState()
{
    CAcq& acq = m_acq;
    if (!IsConnected()) {
        acq.m_acqStatus = ACQ_DISCONNECTED;
        return acq.m_acqStatus;
    }
    const CDeviceDataRecord& d = m_state.deviceData;
    const CSProfile* p = m_pProfile;
    const bool repeatRunning = p && p->RepeatMeasEnable && p->m_bRepeatRunning;
    const int before = acq.m_acqStatus;
    // Finishing: the device is told to stop and its settings are read back.
    // The state is set first, so that a reply handled during the wait does
    // not finish the same acquisition again.
    auto finish = [this, &acq] {
        acq.m_acqStatus = ACQ_STOPPED;
        SendRequest(REQ_DISABLE_MCA);
        Wait(20);
        SendRequest(REQ_READBACK_STANDARD);
    };
    // Statuses asked for before the device heard the stop still show it
    // enabled with its preset reached; one may be taken during the finish's
    // wait, another after it. Each finishes again (the device is told to stop
    // once more), but only the first ends the acquisition: a second end would
    // count a repeat step that was never measured and save the same counts
    // under the next step's name. The end is taken before the finish waits.
    auto takeEnd = [this] { return std::exchange(m_bEndDue, false); };
    bool completed = false;
    if (d.AcqMode == 1) {
        if (d.MCSDone && d.StatMcaEnabled) {
            completed = takeEnd();
            finish();
            acq.m_acqStatus = ACQ_STOPPED;
        } else {
            acq.m_acqStatus = !d.MCSDone && d.StatMcaEnabled ? ACQ_ACQUIRING : ACQ_STOPPED;
        }
    } else if (d.StatMcaEnabled && !AnyPresetDone(d)) {
        acq.m_acqStatus = ACQ_ACQUIRING;
    } else {
        if (d.StatMcaEnabled) {
            completed = takeEnd();
            finish();
        } else if (d.bPresetTimeSet && before != ACQ_STOPPED && d.dPresetTime <= d.dAccumulationTime) {
            completed = takeEnd() && repeatRunning;
            finish();
        }
        acq.m_acqStatus = ACQ_STOPPED;
    }
    if (completed && repeatRunning && acq.m_acqStatus == ACQ_STOPPED) {
        StopTimer(m_timerData);
        // The final spectrum and the repeat run's step wait for replies:
        // they are taken once the reply that showed the end has been
        // handled, since over a serial line no byte comes while its handler
        // runs.
        if (!m_bCompletePosted) {
            m_bCompletePosted = 1;
            PostMessage(WM_ACQUISITION_COMPLETE, 0, 0);
        }
    }
    return acq.m_acqStatus;
}

void CAcqSession::OnAcquisitionCompletePosted()
{
    if (!m_bCompletePosted)
        return;
    m_bCompletePosted = 0;
    // A start or a stop since the end was seen made it stale.
    const CSProfile* p = m_pProfile;
    if (!IsConnected() || m_acq.m_acqStatus != ACQ_STOPPED || !p || !p->RepeatMeasEnable
        || !p->m_bRepeatRunning)
        return;
    UpdateDataFromMca();
    if (m_pRepeatListener)
        m_pRepeatListener->RepeatAcquisitionEnded();
}

void CAcqSession::RefreshAcquisitionState()
{
    const int state = UpdateAcquisitionState();
    const bool acquiring = state == ACQ_ACQUIRING;
    Windows().OperatorMessage(AcqStatusText());
    Windows().ConnectedChanged(state != ACQ_DISCONNECTED);
    Windows().AcquisitionChanged(acquiring);
    // The start/stop item says what it does next, also when the device
    // ended the acquisition by itself.
    Windows().StartStopFollows(acquiring);
    Windows().StateChanged();
}

std::string CAcqSession::AcqStatusText() const
{
    if (m_bNotResponding && IsConnected())
        return kNotRespondingText;
    if (m_nHeldSerial != 0 && IsConnected()) {
        const std::string serial = std::to_string(m_nHeldSerial);
        switch (m_heldReason) {
        case HoldReason::Restarted:
            return "The device restarted: the live spectrum keeps the data S/N " + serial + " counted before";
        case HoldReason::ClearedElsewhere:
            return "The device was cleared, not by this program: the live spectrum keeps the data S/N " + serial
                   + " counted before";
        case HoldReason::OtherUnit:
            break;
        }
        return "Another device answers: the live spectrum keeps the data of S/N " + serial;
    }
    if (m_bFinalSpectrumMissing && m_acq.m_acqStatus == ACQ_STOPPED)
        return kFinalSpectrumMissingText;
    switch (m_acq.m_acqStatus) {
    case ACQ_UNKNOWN: return "Acquisition status unknown";
    case ACQ_DISCONNECTED: return "Dpp device disconnected...";
    // Nothing started or stopped when a device that did not respond
    // answers again.
    case ACQ_STOPPED: return m_bAnsweredAgain ? kAnswersAgainStoppedText : "Acquisition stopped...";
    case ACQ_ACQUIRING: return m_bAnsweredAgain ? kAnswersAgainAcquiringText : "Acquisition started...";
    default: return std::string();
    }
}

void CAcqSession::UpdateDataFromMca()
{
    if (IsConnected()) {
        // Over the serial line a request throws away the reply still to
        // come: a spectrum asked for just before would be lost, and the
        // rest of it would spoil this one's.
        if (m_state.nLinkType == LINK_RS232)
            WaitForOwedSerialReply();
        // Asked while a status from before a clear is still owed, its reply
        // could be overtaken by that one, and the counts from before the
        // clear taken for the device's now: it is asked for once those
        // have come or are lost.
        m_bSpectrumDeferred = true;
        AskDeferredSpectrum();
    }
    Windows().StateChanged();
}

void CAcqSession::AskDeferredSpectrum()
{
    if (!m_bSpectrumDeferred)
        return;
    if (!IsConnected()) {
        m_bSpectrumDeferred = false;
        return;
    }
    m_ledger.Expire(platform::MonotonicMicros(), StatusLostAfterMicros());
    if (m_ledger.StatusOwedFromEarlierEpoch() || SerialReplyComing()) {
        // Something is owed: the watchdog's ticks look again.
        if (!m_timerWatchdog.running)
            StartTimer(m_timerWatchdog);
        return;
    }
    m_bSpectrumDeferred = false;
    SendRequest(REQ_SPECTRUM_STATUS);
}

bool CAcqSession::WaitForEarlierEpochStatuses(DWORD timeoutMs)
{
    if (m_nHandling > 0)
        return !m_ledger.StatusOwedFromEarlierEpoch();
    const BusyScope busy(*this);
    return PumpUntil(
        [this] {
            m_ledger.Expire(platform::MonotonicMicros(), StatusLostAfterMicros());
            return !m_ledger.StatusOwedFromEarlierEpoch();
        },
        timeoutMs, [this] { return SerialReplyComing(); });
}

bool CAcqSession::StillOpen(Ticket ticket)
{
    m_ledger.Expire(platform::MonotonicMicros(), StatusLostAfterMicros());
    return m_ledger.IsOpen(ticket);
}

void CAcqSession::Clear()
{
    const BusyScope busy(*this);
    CDeviceDataRecord& d = m_state.deviceData;
    // The operator gives up the data of a unit that no longer answers.
    ReleaseLiveData(true);
    m_bAnsweredAgain = false;
    m_bFinalSpectrumMissing = 0;
    ClearAndReadSpectrum();
    d.strStartTime = NowText();
    d.bStartTimePending = 1;
    UpdateDataFromMca();
    const bool acquiring = UpdateAcquisitionState() == ACQ_ACQUIRING;
    Windows().OperatorMessage(AcqStatusText());
    Windows().StartStopFollows(acquiring);
    Windows().AcquisitionChanged(acquiring);
    ShowNotResponding();
    if (IsConnected() && !d.StatMcaEnabled && AnyPresetDone(d)) {
        // A finished acquisition: its preset flags go with a second clear.
        platform::SleepMs(200);
        SendRequest(REQ_SPECTRUM_STATUS_CLEAR);
        m_ledger.Mark();
        m_nClearEpoch = m_ledger.Epoch();
        Wait(200);
        SendRequest(REQ_READBACK_STANDARD);
        Wait(200);
    }
}

void CAcqSession::ClearAndReadSpectrum()
{
    CSpectraList& list = m_spectraList;
    const int remembered = list.m_nActive;
    list.SetActive(0);
    m_acq.ClearData();
    list.SetActive(remembered);
    // Its time goes with its counts: until the device's spectrum after the
    // clear comes, the live spectrum holds the moment of the clear.
    if (CSpectrum* live = list.m_nCount > 0 ? list.m_apSpectra[0] : nullptr) {
        CSingleLock<CCriticalLock> lock(live->m_lock);
        live->m_dAccumulationTime = 0;
        live->m_dRealTime = 0;
        live->m_dLiveTime = 0;
    }
    SendRequest(REQ_SPECTRUM_STATUS_CLEAR);
    // Its reply, and those of the requests before it, show the spectrum
    // before the clear.
    m_ledger.Mark();
    m_nClearEpoch = m_ledger.Epoch();
    m_bClearedSpectrumDue = IsConnected();
    if (IsConnected()) {
        Wait(20);
        if (m_state.nLinkType == LINK_RS232)
            Wait(100);
    }
}

void CAcqSession::RequestSpectrumClear()
{
    SendRequest(REQ_SPECTRUM_STATUS_CLEAR);
}

void CAcqSession::StopTimerAndRequestSpectrum()
{
    StopTimer(m_timerData);
    RequestSpectrumWithStatus();
}

void CAcqSession::StopDataTimer()
{
    StopTimer(m_timerData);
}

void CAcqSession::ToggleDeltaMode()
{
    BYTE& delta = m_state.deviceData.bDeltaMode;
    delta = delta ? 0 : 1;
}

void CAcqSession::KeepStateValues(const std::array<int, 7>& values)
{
    CDeviceDataRecord& d = m_state.deviceData;
    d.StatMcaEnabled = values[0];
    d.PresetCountExpired = values[1];
    d.PresetRtDone = values[2];
    d.PresetLtDone = values[3];
    d.MCSDone = values[5];
}

std::array<int, 7> CAcqSession::StateValues() const
{
    const CDeviceDataRecord& d = m_state.deviceData;
    return {d.StatMcaEnabled, d.PresetCountExpired, d.PresetRtDone, d.PresetLtDone,
            d.AcqMode,        d.MCSDone,            m_acq.m_acqStatus};
}

// ---------------------------------------------------------------------------
// Device notes

void CAcqSession::ReadDeviceNotes()
{
    m_nNotesTicket = Send(REQ_MISC_DATA, ReadbackPurpose::None);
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

void CAcqSession::ParseDeviceNotes(const std::string& text)
{
    static const char* const kTags[3] = {"<gen>", "<sys>", "<not>"};
    std::string parts[3];
    bool hasLine[3] = {false, false, false};
    bool tagged = false;
    std::string line;
    for (int index = 0; ExtractSubString(line, text.c_str(), index, '\n'); ++index) {
        if (line.size() <= 3)
            continue;
        for (int k = 0; k < 3; ++k) {
            if (line.compare(0, 5, kTags[k]) != 0)
                continue;
            if (hasLine[k])
                parts[k] += '\n';
            parts[k] += line.size() > 5 ? line.substr(5) : std::string();
            hasLine[k] = true;
            tagged = true;
            break;
        }
    }
    CSpectrum* active = m_spectraList.m_pActive;
    if (!tagged || !active)
        return;
    active->m_header.m_strGenNotes = parts[0];
    active->m_header.m_strSysNotes = parts[1];
    active->m_header.m_strNotes = parts[2];
}

void CAcqSession::WriteDeviceNotes(const std::string& notes)
{
    if (notes.empty())
        return;
    m_bMiscAwaitedCame = false;
    m_nMiscAwaited = Send(REQ_MISC_DATA, ReadbackPurpose::None);
    // Only a whole area read for this write has the title to write back.
    {
        const BusyScope busy(*this);
        PumpUntil([this] { return m_bMiscAwaitedCame; }, kNotesReadWaitMs, [this] { return SerialReplyComing(); });
    }
    const bool came = m_bMiscAwaitedCame;
    m_ledger.Abandon(m_nMiscAwaited);
    m_nMiscAwaited = CRequestLedger::kNoTicket;
    if (!came) {
        // Writing now would blank the title the device keeps beside the
        // notes.
        Windows().OperatorMessage("Device notes not written: the device did not answer.");
        return;
    }
    WriteMiscData(m_strMiscText, notes);
}

void CAcqSession::WriteMiscData(const std::string& first, const std::string& notes)
{
    BYTE block[DPP_MISC_DATA_SIZE] = {};
    std::memcpy(block, first.data(), std::min(first.size(), DPP_MISC_TEXT_SIZE));
    std::memcpy(block + DPP_MISC_NOTES_OFFSET, notes.data(), std::min(notes.size(), DPP_MISC_TEXT_SIZE));
    SendRequestWithData(REQ_WRITE_MISC_DATA, block, sizeof block);
}

std::string CAcqSession::BuildTestNote()
{
    return std::string();
}

void CAcqSession::WriteTestNote()
{
    WriteMiscData("VN2 ATE Test", BuildTestNote());
}

// ---------------------------------------------------------------------------
// USB device change and the links

LRESULT CAcqSession::OnDeviceChange(WPARAM event, LPARAM data)
{
    CDppUsb& usb = m_state.usbLink;
    if (!CDppUsb::IsOwnDeviceEvent(UsbDeviceNotice::Current(data), usb.m_strDevicePath))
        return TRUE;
    CAcqSessionSeam& windows = Windows();
    if (event == DBT_DEVICEARRIVAL) {
        windows.LinkDescribed("");
        windows.LinkDescribed("Device Connected. Reconnecting to device.");
        ReconnectUsb();
        m_state.bLinkConnected[LINK_USB] = usb.m_bConnected;
        const std::string text = usb.m_bConnected ? "WinUSB" : "WinUSB - DPP not found.";
        CheckConnection();
        windows.ConnectedChanged(IsConnected());
        windows.LinkDescribed(text);
        RefreshAcquisitionState();
    } else if (event == DBT_DEVICEREMOVECOMPLETE) {
        windows.LinkDescribed("");
        windows.LinkDescribed("USB device removal detected.");
        // The handles of the gone device are closed, so that nothing of it
        // stays claimed and the arrival opens it afresh.
        usb.m_bConnected = 0;
        usb.Close();
        m_state.bLinkConnected[LINK_USB] = 0;
        m_state.nConnState = CONN_NONE;
        CheckConnection();
        windows.ConnectedChanged(IsConnected());
        windows.LinkDescribed("Device Removed");
        windows.ConnectionChanged();
        RefreshAcquisitionState();
        windows.PostAnnouncement(
            DeviceWarning("The USB device " + usb.m_strDevicePath
                          + " has been removed: the program is not connected to it.\n\n"
                            "It is connected again when it is plugged back in, or use MCA/Connect (F2)."));
    }
    return TRUE;
}

void CAcqSession::CloseAllLinks()
{
    // What was queued for the device that goes is not sent to the next, and
    // nothing is owed by it.
    m_configQueue.Clear();
    m_ledger.Forget();
    StopTimer(m_timerWatchdog);
    m_nUnansweredSinceMicros = 0;
    m_bNotResponding = 0;
    // A new connect takes the unit it finds, with its data.
    ReleaseLiveData(false);
    m_unit = {};
    m_strUnitConfiguration.clear();
    m_strReadConfiguration.clear();
    m_nUnitConfigurationSerial = 0;
    m_bWentBackOnce = false;
    m_bFinalSpectrumMissing = 0;
    m_bSpectrumDeferred = false;
    m_bClearedSpectrumDue = false;
    m_bAnsweredAgain = false;
    CloseUsbDevice();
    // Joins the serial reader, so that no byte arrives after this.
    m_state.serialLink.ClosePort();
    if (m_state.socketLink.IsOpen())
        m_state.socketLink.CloseSocket();
}

void CAcqSession::ReconnectUsb()
{
    CDppUsb& usb = m_state.usbLink;
    usb.Connect(usb.m_nSelectedDevice - 1);
}

int CAcqSession::GetUsbDeviceSerial()
{
    CDppUsb& usb = m_state.usbLink;
    CloseUsbDevice();
    m_state.bLinkConnected[LINK_USB] = 0;
    if (usb.Connect(usb.m_nSelectedDevice - 1) == 1)
        m_state.nLinkType = LINK_USB;
    if (!usb.m_bConnected) {
        m_state.bLinkConnected[LINK_USB] = 0;
        return 0;
    }
    m_state.bLinkConnected[LINK_USB] = 1;
    const std::vector<BYTE> reply = ProbeUsbDevice();
    CNetFinder finder;
    if (reply.empty() || !finder.ParseIdentityPacket(reply.data(), reply.size()))
        return 0;
    char link[64];
    std::snprintf(link, sizeof link, "USB Device %d of %d", usb.m_nSelectedDevice, usb.m_nDeviceCount);
    const std::string entry = CNetFinder::GetLinkEntryText(finder.m_entries[0], link);
    const std::size_t mark = entry.find(NETFINDER_SERIAL_MARK);
    if (mark == std::string::npos || CNetFinder::RefusesConnection(entry))
        return 0;
    const std::size_t start = mark + std::strlen(NETFINDER_SERIAL_MARK);
    const std::size_t end = entry.find("\r\n", start);
    return std::atoi(entry.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
}

void CAcqSession::ConnectUsbBySerial(int serial)
{
    CDppUsb& usb = m_state.usbLink;
    CAcqSessionSeam& windows = Windows();
    m_state.nLinkType = LINK_USB;
    const int count = CountUsbDevices();
    for (int number = 1; number <= count; ++number) {
        usb.m_nSelectedDevice = number;
        if (GetUsbDeviceSerial() != serial)
            continue;
        const std::string text = usb.m_bConnected ? "WinUSB" : "";
        CheckConnection();
        windows.ConnectedChanged(IsConnected());
        if (IsConnected()) {
            windows.WholeSpectrumDue();
            SendRequest(REQ_SPECTRUM_STATUS);
            windows.LinkDescribed(text);
        } else {
            windows.LinkDescribed("Set Communications");
        }
        return;
    }
    // No unit has that serial number: none stays connected, so that the
    // program never works with another unit than the one asked for.
    CloseUsbDevice();
    m_state.bLinkConnected[LINK_USB] = 0;
    CheckConnection();
    windows.ConnectedChanged(IsConnected());
    windows.LinkDescribed("WinUSB - DPP S/N " + std::to_string(serial) + " not found.");
}

int CAcqSession::CheckConnection()
{
    CDeviceState& p = m_state;
    if (p.nLinkType >= LINK_TYPE_COUNT) {
        p.bConnected = 0;
        return 0;
    }
    p.bConnected = p.bLinkConnected[p.nLinkType];
    if (!p.bConnected)
        m_configQueue.Clear();
    if (p.bConnected) {
        SendRequest(REQ_STATUS);
        Wait(500);
    }
    // The model comes from a status that really arrived; before the first
    // one, the model remembered in the profile stays. A status that comes
    // later brings its model with it.
    if (m_bStatusSeen)
        TakeModelFromStatus();
    p.nConnState = p.bConnected + 2 * p.nLinkType;
    FollowConnectionWithWatchdog();
    Windows().ConnectionChanged();
    Windows().PostConnectionChanged();
    return p.bConnected;
}

// ---------------------------------------------------------------------------
// Connecting

void CAcqSession::ConnectChosenLink()
{
    const BusyScope busy(*this);
    const HWND owner = GetSafeHwnd();
    CDeviceState& dev = m_state;
    CSProfile* p = m_pProfile;
    std::string status = "Select Communications";
    switch (dev.nLinkType) {
    case LINK_RS232:
        if (dev.bLinkConnected[LINK_RS232]) {
            CDppComm& serial = dev.serialLink;
            platform::SleepMs(100);
            if (serial.IsOpen())
                serial.ClosePort();
            platform::SleepMs(100);
            if (!serial.IsOpen()) {
                const int port = p ? p->ComPort : 1;
                const int baud = p ? p->baud_rate : 115200;
                if (serial.OpenPort(owner, port, baud, 'N', 8, 1, EV_RXCHAR, DPP_SERIAL_TX_BUFFER))
                    serial.StartReaderThread();
            }
            platform::SleepMs(100);
            if (serial.IsOpen()) {
                char text[32];
                std::snprintf(text, sizeof text, "RS232 - COM%d", serial.GetPortNumber());
                status = text;
            } else {
                // Found, but the port cannot be had again: not connected.
                dev.bLinkConnected[LINK_RS232] = 0;
            }
            platform::SleepMs(100);
        }
        break;
    case LINK_USB:
        if (dev.usbLink.m_bConnected)
            status = "WinUSB";
        break;
    case LINK_ETHERNET:
        if (dev.bLinkConnected[LINK_ETHERNET]) {
            status = "IP " + dev.strNetDeviceText;
            CDppSocket& socket = dev.socketLink;
            socket.CloseSocket();
            if (!socket.OpenSocket(owner))
                dev.bLinkConnected[LINK_ETHERNET] = 0;
            socket.m_nOwnerKind = SOCKET_OWNER_MAIN_WINDOW;
        }
        break;
    default:
        break;
    }

    CheckConnection();
    Windows().ConnectedChanged(IsConnected());
    if (IsConnected()) {
        if (p && p->device_type == MODEL_ORVELD)
            RequestPaCalibration(false);
        m_nConnectMark = m_ledger.LastTicket();
        SendRequest(REQ_SPECTRUM_STATUS);
        Windows().LinkDescribed(status);
    } else {
        Windows().LinkDescribed("Set Communications");
    }
}

void CAcqSession::ResumeAfterConnect()
{
    const BusyScope busy(*this);
    CDeviceState& dev = m_state;
    CDeviceDataRecord& d = dev.deviceData;
    CAcq& acq = m_acq;

    if (IsConnected()) {
        Windows().WholeSpectrumDue();
        // The connect asked for the spectrum: over the serial line it is let
        // in before the next request, which would throw it away.
        if (dev.nLinkType == LINK_RS232)
            WaitForOwedSerialReply();
        SendRequest(REQ_READBACK_STANDARD);
        if (dev.nLinkType == LINK_RS232 || dev.nLinkType == LINK_ETHERNET) {
            // Over USB every reply is handled inside its request.
            Wait(dev.nLinkType == LINK_RS232 ? 500 : 200);
            SendRequest(REQ_STATUS);
            Wait(100);
            SendRequest(REQ_READBACK_STANDARD);
            Wait(100);
        }
        // A reply lost on the way would leave another model's name and
        // settings shown for the whole run, and the state below would be
        // taken from no status at all.
        AskAgainUntilAnswered(REQ_STATUS, m_nLastStatusTicket, m_nConnectMark);
        AskAgainUntilAnswered(REQ_READBACK_STANDARD, m_nLastReadbackTicket, m_nConnectMark);
    }

    Wait(200);
    UpdateAcquisitionState();
    Wait(200);
    const int earlier = acq.m_acqStatus;

    if (IsConnected()) {
        if (CSProfile* p = m_pProfile)
            p->CurrentInterface = dev.nLinkType;
        if (acq.m_acqStatus == ACQ_ACQUIRING) {
            // The device was acquiring already: this program polls it again.
            UpdateDataFromMca();
            StartStopAcquisition(false);
        } else if (acq.m_acqStatus == ACQ_STOPPED) {
            UpdateDataFromMca();
            Wait(200);
            UpdateDataFromMca();
            Wait(200);
        }
    } else {
        acq.m_acqStatus = ACQ_DISCONNECTED;
    }

    if (!IsConnected()) {
        // Not connected, and the windows say so.
        RefreshAcquisitionState();
        return;
    }
    const int state = acq.m_acqStatus;
    if (state != earlier || (state == ACQ_ACQUIRING && !m_timerData.running)) {
        Wait(200);
        UpdateDataFromMca();
        Wait(200);
    } else if (state == ACQ_STOPPED && d.nSerialNumber == 0) {
        // No status has come yet: ask for one a while, showing that the
        // program is busy.
        Windows().WaitBegins("Reading spectrum...please wait");
        for (int i = 0; i < kFirstStatusTries && d.nSerialNumber == 0; ++i) {
            SendRequest(REQ_STATUS);
            Wait(kFirstStatusWaitMs);
        }
        Windows().WaitEnds();
        if (d.nSerialNumber != 0) {
            if (d.StatMcaEnabled) {
                SendRequest(REQ_READBACK_STANDARD);
                Wait(100);
                if (d.StatMcaEnabled && UpdateAcquisitionState() == ACQ_ACQUIRING) {
                    UpdateDataFromMca();
                    StartStopAcquisition(false);
                }
            } else {
                UpdateDataFromMca();
                Wait(200);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Requests for other windows

void CAcqSession::SendPendingConfiguration()
{
    CDeviceState& p = m_state;
    if (!IsConnected())
        return;
    // The pending text is taken now; its parts then wait their turn in the
    // queue, so a sender may put its next text there at once.
    std::vector<ConfigPart> parts;
    if (const std::optional<ConfigPart> pending =
            CPendingConfig(p.strPendingConfig, p.bPendingConfigFull, p.bPendingConfigPartial).Take()) {
        std::vector<std::string> dropped;
        for (const std::string& text : ConfigParts::SplitConfigText(pending->text, dropped))
            parts.push_back({text, pending->bFull});
        if (!dropped.empty())
            Windows().OperatorMessage("A configuration command longer than 512 characters was not sent.");
    }
    if (parts.empty()) {
        // Nothing to send: the settings are read back all the same.
        ReadBackAfterSend();
        return;
    }
    EnqueueConfiguration(parts);
}

void CAcqSession::ReadBackAfterSend()
{
    if (!IsConnected())
        return;
    Wait(100);
    // The next request goes only once this reply is in (or has had its
    // time): over the serial line a request starts the reply reassembly
    // anew, and the tail of a read-back still arriving would then spoil the
    // next answer.
    const Ticket ticket = Send(REQ_READBACK_STANDARD, ReadbackPurpose::Values);
    Wait(20);
    WaitForReply(ticket, kReadbackWaitMs);
    RequestPaCalibration(true);
}

bool CAcqSession::SendConfigPart(const ConfigPart& part)
{
    if (m_state.nLinkType == LINK_RS232)
        WaitForOwedSerialReply();
    if (!IsConnected())
        return false;
    const int kind = part.bFull ? REQ_CONFIG_TEXT_FILTERED : REQ_CONFIG_TEXT;
    if (!m_state.packetBuilder.BuildConfigRequest(m_state.packetIo.m_txPacket, kind, part.text))
        return false;
    // Only the acknowledge that answers this part is its answer.
    m_nConfigPartTicket = Record(kind, ReadbackPurpose::None);
    SendTransmitPacket();
    return true;
}

// Over the serial line a request starts the reply reassembly anew: a part
// sent while the reply to an earlier request is owed or still coming in
// would spoil that reply and its own acknowledge. A reply that has not
// begun is given a bounded time; one coming in, until it ends or stalls.
void CAcqSession::WaitForOwedSerialReply()
{
    // Inside a reply's handler no further byte is handed over until it
    // returns: waiting could only stall.
    if (m_nHandling > 0)
        return;
    const BusyScope busy(*this);
    const DWORD start = platform::TickCountMs();
    const CDppPacketIo& io = m_state.packetIo;
    while (IsConnected()) {
        const std::int64_t now = platform::MonotonicMicros();
        const bool owed = m_nUnansweredSinceMicros != 0 && !CWaitTimer::IsElapsed(start, kReadbackWaitMs);
        // The rest of a reply cut short ends within the longest reply's time;
        // a line that keeps sending is not waited for longer.
        const bool stray = io.SerialStrayBytesComing(now) && !CWaitTimer::IsElapsed(start, kLongestSerialReplyMs);
        if (!owed && !stray && !io.SerialReplyInProgress(now))
            break;
        platform::PumpWait(1);
    }
}

void CAcqSession::SetAckTimeout(int ms)
{
    // A new part is in flight: an answer posted for one before it is stale.
    m_bConfigAnswerPosted = 0;
    StopTimer(m_timerConfigAck);
    if (ms > 0) {
        m_timerConfigAck.period = static_cast<UINT>(ms);
        StartTimer(m_timerConfigAck);
    }
}

void CAcqSession::ConfigPartDone(const ConfigPart&, bool)
{
    // Also after a time-out: the device may have taken the part and only its
    // answer got lost.
    ReadBackAfterSend();
}

void CAcqSession::AskTextReadback(int kind, ReadbackPurpose purpose)
{
    const Ticket ticket = Send(kind, purpose);
    if (ticket == CRequestLedger::kNoTicket)
        return;
    constexpr std::size_t kKeptAsks = 16;
    if (m_textTickets.size() >= kKeptAsks)
        m_textTickets.erase(m_textTickets.begin());
    m_textTickets.push_back(ticket);
}

void CAcqSession::ReadBackConfiguration()
{
    AskTextReadback(REQ_READBACK_FULL, ReadbackPurpose::Text);
}

void CAcqSession::ShowConfigurationReadBack()
{
    // The reply opens the "DPP Configuration" box.
    Send(REQ_READBACK_FULL, ReadbackPurpose::Display);
}

void CAcqSession::ReadBackPendingSetting()
{
    AskTextReadback(REQ_READBACK_PENDING, ReadbackPurpose::Text);
}

void CAcqSession::ReadBackSca()
{
    AskTextReadback(REQ_READBACK_SCA, ReadbackPurpose::Sca);
}

CReadbackTicket CAcqSession::AskReadbackTicket(int kind, bool takeValues)
{
    auto waiter = std::make_shared<CReadbackWaiter>();
    if (Send(kind, ReadbackPurpose::Requester, waiter, takeValues) == CRequestLedger::kNoTicket)
        return {};
    return CReadbackTicket(std::move(waiter));
}

CReadbackTicket CAcqSession::AskReadbackTicketOf(const std::string& queries, bool takeValues)
{
    // The request takes its data from the pending configuration text.
    m_state.strPendingConfig = queries;
    return AskReadbackTicket(REQ_READBACK_PENDING, takeValues);
}

void CAcqSession::AskReadback(int kind, ReadbackAnswer answer, bool takeValues)
{
    // Nobody holds a ticket: the answer goes to the callback when it comes.
    auto waiter = std::make_shared<CReadbackWaiter>();
    waiter->answer = std::move(answer);
    Send(kind, ReadbackPurpose::Requester, std::move(waiter), takeValues);
}

void CAcqSession::AskReadbackOf(const std::string& queries, ReadbackAnswer answer, bool takeValues)
{
    // The request takes its data from the pending configuration text.
    m_state.strPendingConfig = queries;
    AskReadback(REQ_READBACK_PENDING, std::move(answer), takeValues);
}

void CAcqSession::RequestDiagnostics()
{
    if (!IsConnected())
        return;
    m_state.strDiagnosticsText.clear();
    m_state.bDiagnosticsReady = 0;
    SendRequest(REQ_DIAGNOSTIC_DATA);
}

void CAcqSession::RequestMiscData()
{
    SendRequest(REQ_MISC_DATA);
}

void CAcqSession::SendFilteredConfiguration()
{
    SendRequest(REQ_CONFIG_TEXT_FILTERED);
}

void CAcqSession::ArmScopeTrigger()
{
    SendRequest(REQ_ARM_SCOPE_TRIGGER);
}

void CAcqSession::PollScope()
{
    if (!IsConnected() || !ScopeWindowOpen() || !m_state.bNoiseTestActive)
        return;
    m_bAckSeen = 0;
    m_nScopeTriggerTicket = Send(REQ_AUX_SCOPE_TRIGGER, ReadbackPurpose::None);
    const std::int64_t start = platform::MonotonicMicros();
    // Over RS-232 and UDP the acknowledge is handled inside this loop.
    while (!m_bAckSeen && ElapsedMicroseconds(start) < kScopeAckWaitMicros) {
    }
    WaitMicroseconds(kScopeSettleMicros);
    SendRequest(REQ_SCOPE_DATA_REARM);
}

void CAcqSession::OnScopePollTimer()
{
    if (!IsConnected() || !ScopeWindowOpen() || !m_state.bNoiseTestActive || m_bScopePollBusy)
        return;
    m_bScopePollBusy = 1;
    if (m_scopeNoiseRunStarted && m_scopeNoiseRunStarted())
        PollScope();
    m_bScopePollBusy = 0;
}

void CAcqSession::ArmScopePoll()
{
    m_bScopePollBusy = 0;
    StartTimer(m_timerScopePoll);
}

void CAcqSession::DisarmScopePoll()
{
    StopTimer(m_timerScopePoll);
}

double CAcqSession::WaitMicroseconds(double microseconds)
{
    const std::int64_t start = platform::MonotonicMicros();
    double elapsed;
    do {
        elapsed = static_cast<double>(platform::MonotonicMicros() - start);
        platform::PumpPending();
    } while (elapsed < microseconds);
    return elapsed;
}

double CAcqSession::ElapsedMicroseconds(std::int64_t startMicros)
{
    const double elapsed = static_cast<double>(platform::MonotonicMicros() - startMicros);
    platform::PumpPending();
    return elapsed;
}

// ---------------------------------------------------------------------------
// Watching the device

DWORD CAcqSession::NoReplyLimitMs()
{
    return std::max<DWORD>(kMinNoReplyLimitMs, 3 * DataPeriod());
}

std::int64_t CAcqSession::StatusLostAfterMicros()
{
    return (static_cast<std::int64_t>(NoReplyLimitMs()) + static_cast<std::int64_t>(kLongestSerialReplyMs)) * 1000;
}

void CAcqSession::FollowConnectionWithWatchdog()
{
    if (!IsConnected()) {
        StopTimer(m_timerWatchdog);
        m_nUnansweredSinceMicros = 0;
        m_bNotResponding = 0;
        return;
    }
    // The watchdog wakes the program only while a request waits for its
    // answer or the device is silent.
    const bool watching = m_nUnansweredSinceMicros != 0 || m_bNotResponding;
    if (watching && !m_timerWatchdog.running)
        StartTimer(m_timerWatchdog);
    else if (!watching)
        StopTimer(m_timerWatchdog);
}

void CAcqSession::NoteDeviceAnswered()
{
    m_nUnansweredSinceMicros = 0;
    if (!m_bNotResponding && !m_bSpectrumDeferred)
        StopTimer(m_timerWatchdog);
}

void CAcqSession::OnWatchdogTimer()
{
    if (!IsConnected())
        return;
    AskDeferredSpectrum();
    const std::int64_t now = platform::MonotonicMicros();
    if (m_bNotResponding) {
        // Nothing else asks the device while the data timer is off: ask it
        // now and then, so that its return is seen.
        if (!m_timerData.running && now - m_nLastProbeMicros >= kProbeEveryMs * 1000) {
            m_nLastProbeMicros = now;
            SendRequest(REQ_STATUS);
        }
        return;
    }
    if (m_nUnansweredSinceMicros == 0) {
        if (!m_bSpectrumDeferred)
            StopTimer(m_timerWatchdog);
        return;
    }
    if (now - m_nUnansweredSinceMicros < static_cast<std::int64_t>(NoReplyLimitMs()) * 1000)
        return;
    m_bNotResponding = 1;
    m_bAnsweredAgain = false;
    m_nLastProbeMicros = now;
    Windows().OperatorMessage(kNotRespondingText);
    Windows().StateChanged();
}

bool CAcqSession::HoldLostUnitsData(const DPP_STATUS& incoming, const Match& match, int channels)
{
    const bool sameUnit = incoming.SerialNumber == m_unit.serial && incoming.DeviceType == m_unit.type;
    // The accumulation time goes back only at a clear (or a restart). A
    // clear of this program lies between the status shown and this one
    // exactly when they answer requests of different epochs: no reply is
    // ever taken for a request of a later epoch than its own (the ledger),
    // whatever the network doubles, delays or loses.
    const bool clearBetween = match.request.epoch != m_unit.epoch;
    const bool wentBack = sameUnit && incoming.AccumulationTime < m_unit.accumulationTime && !clearBetween;
    // Cleared with another channel count, or cleared while it acquires on
    // (a unit that starts afresh does not acquire): not this program's
    // doing either, and it says more of what happened than a restart.
    const bool channelsChanged = channels > 0 && m_unit.channels > 0 && channels != m_unit.channels;
    const HoldReason wentBackReason =
        channelsChanged || incoming.StatMcaEnabled ? HoldReason::ClearedElsewhere : HoldReason::Restarted;
    if (m_nHeldSerial != 0) {
        if (sameUnit && m_heldReason == HoldReason::ClearedElsewhere)
            FollowHeldUnit(incoming);
        if (!sameUnit || m_heldReason != HoldReason::OtherUnit)
            return true;
        if (wentBack) {
            // The lost unit answers again, but it lost its counts meanwhile:
            // they are gone from it all the same.
            HoldLiveData(incoming, wentBackReason, channels);
            return true;
        }
        // The lost unit itself answers again, its counts whole: its data go
        // on, polled again while it acquires.
        ReleaseLiveData(false);
        if (incoming.StatMcaEnabled && !m_timerData.running) {
            m_timerData.period = DataPeriod();
            StartTimer(m_timerData);
        }
        return false;
    }
    if (!m_unit.known || m_unit.serial == 0 || (sameUnit && !wentBack)) {
        m_bWentBackOnce = false;
        return false;
    }
    if (wentBack && !m_bWentBackOnce) {
        // Older than the status shown: a reply overtaken on the network, or
        // the first word of a unit that lost its counts. Either way it does
        // not take the place of what is shown; the next status tells which
        // (asked for now unless the next poll brings it).
        m_bWentBackOnce = true;
        if (!m_timerData.running)
            SendRequest(REQ_STATUS);
        return true;
    }
    m_bWentBackOnce = false;
    HoldLiveData(incoming, sameUnit ? wentBackReason : HoldReason::OtherUnit, channels);
    return true;
}

void CAcqSession::HoldLiveData(const DPP_STATUS& incoming, HoldReason reason, int channels)
{
    // Not taken over silently: what is shown stays the lost unit's, named
    // as its own, and nothing polls the device, until the operator decides.
    // A save keeps the configuration last read from that unit and its
    // status as its last status left them.
    if (m_nHeldSerial == 0) {
        m_strHeldConfiguration =
            m_nUnitConfigurationSerial == m_unit.serial ? m_strUnitConfiguration : std::string();
        m_heldRecord = m_state.deviceData;
    }
    // What was read since the last status may be the new unit's.
    m_strReadConfiguration.clear();
    m_nHeldSerial = static_cast<int>(m_unit.serial);
    m_heldReason = reason;
    m_dHeldAccumulationTime = m_unit.accumulationTime;
    m_dRestartAccumulationTime = incoming.AccumulationTime;
    m_nHeldChannels = m_unit.channels;
    m_nRestartChannels = channels;
    m_nReplacedSerial = m_nHeldSerial;
    m_nReplacingSerial = static_cast<int>(incoming.SerialNumber);
    m_nReplacingModel = incoming.DeviceType + DPP_MODEL_CODE_OFFSET;
    m_heldRecord.StatMcaEnabled = 0;
    // A unit cleared from elsewhere acquires on: it is still shown as it
    // is, and polled; its counts only stay the ones this program had.
    if (reason == HoldReason::ClearedElsewhere) {
        FollowHeldUnit(incoming);
        return;
    }
    StopTimer(m_timerData);
    m_state.deviceData.StatMcaEnabled = 0;
    m_acq.m_acqStatus = ACQ_STOPPED;
}

void CAcqSession::FollowHeldUnit(const DPP_STATUS& incoming)
{
    CDeviceDataRecord& d = m_state.deviceData;
    d.StatMcaEnabled = incoming.StatMcaEnabled;
    d.PresetCountExpired = incoming.PresetCountExpired;
    d.PresetRtDone = incoming.PresetRtDone;
    d.PresetLtDone = incoming.PresetLtDone;
    d.MCSDone = incoming.MCSDone;
    if (!incoming.StatMcaEnabled) {
        // It has stopped (or was stopped): nothing more to follow.
        StopTimer(m_timerData);
        m_acq.m_acqStatus = ACQ_STOPPED;
    }
}

namespace {

// The items of raw merged into merged: each key keeps its place and takes
// the value read last; new keys go at the end.
void MergeItems(std::string& merged, const std::string& raw)
{
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find(';', start);
        if (end == std::string::npos)
            end = raw.size();
        const std::string item = raw.substr(start, end - start);
        start = end + 1;
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        const std::string key = item.substr(0, eq + 1);
        std::size_t at = merged.find(key);
        while (at != std::string::npos && at != 0 && merged[at - 1] != ';')
            at = merged.find(key, at + 1);
        if (at == std::string::npos) {
            merged += item + ";";
            continue;
        }
        const std::size_t itemEnd = merged.find(';', at);
        merged.replace(at, (itemEnd == std::string::npos ? merged.size() : itemEnd) - at, item);
    }
}

} // namespace

void CAcqSession::RememberConfiguration(const std::string& raw)
{
    // A read-back names no unit: it is the unit's once a status of the
    // same unit has come after it.
    MergeItems(m_strReadConfiguration, raw);
}

void CAcqSession::ConfirmConfiguration()
{
    if (m_strReadConfiguration.empty())
        return;
    // Every item read from the unit, each with the value it had last: a
    // standard read-back after a send updates what a whole one brought.
    if (m_nUnitConfigurationSerial != m_unit.serial)
        m_strUnitConfiguration.clear();
    m_nUnitConfigurationSerial = m_unit.serial;
    MergeItems(m_strUnitConfiguration, m_strReadConfiguration);
    m_strReadConfiguration.clear();
}

void CAcqSession::OnLiveSpectrumSaved()
{
    // Held data saved stay held: the file is the operator's copy, and the
    // unit answering now has still not measured them.
    if (!m_strFileLacksWhy.empty()) {
        const std::string why = std::exchange(m_strFileLacksWhy, std::string());
        Windows().OperatorMessage(why);
        Windows().PostAnnouncement(DeviceWarning(why));
    }
}

void CAcqSession::ReleaseLiveData(bool byOperator)
{
    // The operator decided (or the lost unit is back): the unit answering
    // is followed from its next status on.
    const bool wasHeld = m_nHeldSerial != 0;
    if (wasHeld) {
        m_unit.known = false;
        m_strUnitConfiguration.clear();
        m_strReadConfiguration.clear();
        m_nUnitConfigurationSerial = 0;
    }
    m_bWentBackOnce = false;
    m_nHeldSerial = 0;
    m_nReplacedSerial = 0;
    m_heldReason = HoldReason::OtherUnit;
    m_strHeldConfiguration.clear();
    if (wasHeld && byOperator && IsConnected()) {
        // The unit answering now runs a configuration of its own (another
        // unit's, or one it started with): it is read before it is shown.
        if (m_state.nLinkType == LINK_RS232)
            WaitForOwedSerialReply();
        AskUntilAnswered(REQ_READBACK_STANDARD, ReadbackPurpose::Values, kReadbackWaitMs);
    }
}

std::string CAcqSession::HeldDataText() const
{
    const std::string serial = std::to_string(m_nHeldSerial);
    switch (m_heldReason) {
    case HoldReason::Restarted:
        return "The live spectrum holds the data S/N " + serial + " had counted before it restarted.";
    case HoldReason::ClearedElsewhere:
        return "The live spectrum holds the data S/N " + serial + " had counted before its data were cleared"
               + (HeldChannelsChanged() ? " and its channel count changed" : "") + ", not by this program.";
    case HoldReason::OtherUnit:
    default:
        return "The live spectrum holds the data of S/N " + serial + "; S/N " + std::to_string(m_nReplacingSerial)
               + " answers in its place.";
    }
}

void CAcqSession::TellHeldData()
{
    const int lost = m_nReplacedSerial;
    if (lost == 0)
        return;
    m_nReplacedSerial = 0;
    // The panes say it as soon as the box does.
    const bool acquiring = m_acq.m_acqStatus == ACQ_ACQUIRING;
    Windows().OperatorMessage(AcqStatusText());
    Windows().AcquisitionChanged(acquiring);
    Windows().StartStopFollows(acquiring);
    Windows().StateChanged();
    const std::string was = DeviceModelName(static_cast<unsigned>(DeviceType())) + " S/N " + std::to_string(lost);
    const std::string kept = "The live spectrum keeps the data of S/N " + std::to_string(lost)
                             + " until you delete them (MCA/Delete Data and Reset Time) or connect again ("
                             + kConnectAgainItem + "); saving them keeps them too.";
    switch (m_heldReason) {
    case HoldReason::Restarted:
        Windows().PostAnnouncement(DeviceWarning(
            was + " answers with its accumulation time gone back from "
            + CStringFormatter::Format("%.1f", m_dHeldAccumulationTime) + " s to "
            + CStringFormatter::Format("%.1f", m_dRestartAccumulationTime)
            + " s, though this program did not clear it: the device was restarted, and the counts it "
              "had are gone from it.\n\n"
            + kept));
        return;
    case HoldReason::ClearedElsewhere:
        if (HeldChannelsChanged())
            Windows().PostAnnouncement(DeviceWarning(
                was + " answers with its data cleared and its channel count changed from "
                + std::to_string(m_nHeldChannels) + " to " + std::to_string(m_nRestartChannels)
                + ", though this program did not change them: another program or the device itself did, "
                  "and the counts it had are gone from it.\n\n"
                + kept));
        else
            Windows().PostAnnouncement(DeviceWarning(
                was + " answers with its accumulation time gone back from "
                + CStringFormatter::Format("%.1f", m_dHeldAccumulationTime) + " s to "
                + CStringFormatter::Format("%.1f", m_dRestartAccumulationTime)
                + " s while it acquires on: its data were cleared, not by this program (another program or "
                  "the device itself did), and the counts it had are gone from it.\n\n"
                + kept));
        return;
    case HoldReason::OtherUnit:
        break;
    }
    const std::string now = DeviceModelName(static_cast<unsigned>(m_nReplacingModel));
    Windows().PostAnnouncement(DeviceWarning("Another device answers in place of the one whose data are shown: "
                                             + now + " S/N " + std::to_string(m_nReplacingSerial) + " (it was "
                                             + was + ").\n\n" + kept));
}

void CAcqSession::ShowNotResponding()
{
    if (m_bNotResponding && IsConnected())
        Windows().OperatorMessage(kNotRespondingText);
}

LRESULT CAcqSession::OnSerialLinkLost(WPARAM how, LPARAM error)
{
    CDeviceState& p = m_state;
    // Opened again since the line went (a new connect): that one is fine.
    if (p.serialLink.IsOpen())
        return 1;
    const bool inUse = p.nLinkType == LINK_RS232 && p.bLinkConnected[LINK_RS232];
    p.bLinkConnected[LINK_RS232] = 0;
    if (!inUse)
        return 1;
    StopTimer(m_timerData);
    CheckConnection();
    Windows().ConnectedChanged(false);
    Windows().LinkDescribed("Set Communications");
    RefreshAcquisitionState();

    std::string why;
    switch (static_cast<platform::SerialEnd>(how)) {
    case platform::SerialEnd::HangUp: why = "the line hung up"; break;
    case platform::SerialEnd::ReadError: why = std::string("reading failed (") + std::strerror(static_cast<int>(error)) + ")"; break;
    case platform::SerialEnd::WriteError: why = std::string("writing failed (") + std::strerror(static_cast<int>(error)) + ")"; break;
    }
    Windows().PostAnnouncement(DeviceWarning("The connection to the device on " + p.serialLink.LostPortName()
                                             + " is lost: " + why
                                             + ".\n\nThe program is not connected. Use MCA/Connect (F2) to connect "
                                               "again."));
    return 1;
}

// ---------------------------------------------------------------------------
// The device's pulse-amplitude calibration

CPaCalDevice CAcqSession::PaCalDevice() const
{
    CPaCalDevice d;
    d.connected = IsConnected();
    d.deviceType = DeviceType();
    d.usePaCal = m_pProfile ? m_pProfile->use_orveld_pa_cal : 0;
    d.optionCode = m_state.dppStatus.OptionCode;
    d.channelCount = m_state.deviceData.nChannelCount;
    d.gainA = m_state.deviceData.strGainA;
    return d;
}

void CAcqSession::RequestPaCalibration(bool checkFirst)
{
    if (!m_paCalibration.ShouldRequestPaCalibration(checkFirst, PaCalDevice()))
        return;
    // The read-back gives the gain range the values are for. Over the
    // serial line a request throws away a reply still to come: the values
    // are asked for once the read-back's reply is in (or has had its time),
    // and again while their own reply does not come.
    const Ticket readback = Send(REQ_READBACK_STANDARD, ReadbackPurpose::Values);
    Wait(20);
    WaitForReply(readback, kReadbackWaitMs);
    AskUntilAnswered(REQ_CALIBRATION_DATA, ReadbackPurpose::None, kConnectReplyWaitMs);
}

void CAcqSession::ApplyPaCalibration(int groupOffset, const double values[8])
{
    // The values were asked for the live spectrum, with the device's channel
    // count and the profile's fit.
    CSpectraList& list = m_spectraList;
    const int equation = m_pProfile ? m_pProfile->m_nCalibEquationType : 1;
    m_paCalibration.ApplyPaCalibration(list.m_nCount > 0 ? list.m_apSpectra[0] : nullptr, groupOffset, values,
                                       m_state.deviceData.nChannelCount, equation);
}
