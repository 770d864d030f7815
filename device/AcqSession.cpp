// The acquisition session: its own state and what others change of it by
// name, its messages, the operator's commands while it waits, and the
// acquisition's states with the data timer. The other rooms of the same
// class are named in device/AcqSessionParts.h.
#include "device/AcqSession.h"

#include "device/AcqSessionParts.h"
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

using namespace acqsession;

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

bool CAcqSession::SaveDeviceSpectrum(const std::string& path)
{
    CSpectraList& list = m_spectraList;
    CSpectrum* live = list.m_nCount > 0 ? list.m_apSpectra[0] : nullptr;
    if (!live)
        return false;
    if (!path.empty())
        live->m_header.m_strPath = path;
    return live->SaveAs(FALSE) != FALSE;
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
        else if (IsConnected() && m_heldReason == HoldReason::ClearedElsewhere) {
            // Its counts are not the live data's: it is only told to stop.
            if (m_state.nLinkType == LINK_RS232)
                WaitForOwedSerialReply();
            SendRequest(REQ_DISABLE_MCA);
        }
        d.StatMcaEnabled = 0;
        acq.m_acqStatus = ACQ_STOPPED;
        Windows().AcquisitionChanged(false);
    } else if (IsConnected()) {
        // Over the serial line a start sent while a poll's reply comes in
        // would cut it, and leave its request to take the next reply: the
        // reply, of the device before the start, comes in first.
        if (m_state.nLinkType == LINK_RS232)
            WaitForOwedSerialReply();
    }
    if (!stop && IsConnected()) {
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
            d.strStartTime = StartTimeNow();
            Windows().SpectraChanged();
            d.bStartTimePending = 1;
        }
    }
    // The operator's start or stop is the news now, also when the device
    // answered again during its waits.
    m_bAnsweredAgain = false;
    const CSProfile* p = m_pProfile;
    if (!stop && IsConnected() && p && p->RepeatMeasEnable && before == ACQ_STOPPED
        && acq.m_acqStatus == ACQ_ACQUIRING) {
        if (m_state.nLinkType == LINK_RS232)
            WaitForOwedSerialReply();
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
    if (m_ledger.StatusOwedFromEarlierEpoch(platform::MonotonicMicros()))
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
    // The operator's (or a run's) read is the news now.
    m_bAnsweredAgain = false;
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
    if (m_ledger.StatusOwedFromEarlierEpoch(platform::MonotonicMicros()) || SerialReplyComing()) {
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
        return !m_ledger.StatusOwedFromEarlierEpoch(platform::MonotonicMicros());
    const BusyScope busy(*this);
    return PumpUntil(
        [this] {
            m_ledger.Expire(platform::MonotonicMicros(), StatusLostAfterMicros());
            return !m_ledger.StatusOwedFromEarlierEpoch(platform::MonotonicMicros());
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
    d.strStartTime = StartTimeNow();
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
        if (m_state.nLinkType == LINK_RS232)
            WaitForOwedSerialReply();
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
    // Over the serial line a reply is taken only as the answer to the last
    // request sent: the clear's reply, following a poll's still owed, would
    // come as bytes after that one and be lost, its request left open to
    // take the next reply. The poll's reply, from before the clear, comes
    // in before the live spectrum is emptied.
    if (m_state.nLinkType == LINK_RS232)
        WaitForOwedSerialReply();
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
