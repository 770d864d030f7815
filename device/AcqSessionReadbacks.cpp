// The acquisition session's read-backs and notes: the waits for a
// request's own answer, the configuration read back for a file, a
// printout or an asker's ticket, the configuration send queue, the
// device notes, diagnostics, the scope's poll and the calibration.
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
// Waiting for the device's answers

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
    // As long as replies take now, never less than a moment; the asks share
    // at most the time polling waits for an answer, so that a device whose
    // replies take that long is still heard.
    const DWORD window = static_cast<DWORD>(m_ledger.ReplyWindowMicros() / 1000);
    const DWORD share = std::max<DWORD>(kConnectReplyWaitMs, NoReplyLimitMs() / (kConnectRepeats + 1));
    return std::clamp<DWORD>(window, kConnectReplyWaitMs, share);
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
