// The acquisition session's link and dispatch: a request goes over the
// chosen link and into the ledger, a reply is put back together from what
// the link brings, matched to its request and handed to its handler.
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
