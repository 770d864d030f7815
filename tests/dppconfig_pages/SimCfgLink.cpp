/*
 * Runs the configuration window's device link over a loopback socket, with the program's request
 * builder, packet parser, read-back handler and send queue doing the real work. Each read-back
 * asked is queued in order with a loss timer, and each reply is matched to the oldest one still
 * waiting. Parts from the send queue go out one at a time, each followed 100 ms later by a
 * standard read-back. Callbacks given to WhenCarriedOut run only once the queue is idle, no
 * standard read-back is due and no read-back is waiting. Work posted for later checks m_life, so
 * it does nothing once the link is gone.
 */
#include "SimCfgLink.h"
#include "tests/support/HubDeviceState.h"

#include "core/AppMessages.h"
#include "hub/GlobalData.h"
#include "hub/HubParts.h"
#include "core/SProfile.h"
#include "device/DppProtocol.h"
#include "device/DppStatus.h"
#include "device/LinkTypes.h"
#include "device/PendingConfig.h"
#include "platform/Deferred.h"
#include "dppconfig/ReadbackHandler.h"
#include "tests/support/RunProgram.h"

#include <algorithm>
#include <utility>

namespace cfgpagestest {

// The send queue is given this link as the one that sends its parts, with the acknowledge timeout.
CSimCfgLink::CSimCfgLink() : m_queue(*this, kAckTimeoutMs) {}

CSimCfgLink::~CSimCfgLink()
{
    // Askers still waiting are told that no reply came.
    Disconnect();
}

bool CSimCfgLink::Connect(DWORD address, WORD port)
{
    // The socket reports to this object's window handle, so replies arrive as WM_SOCKET_DATA in
    // WindowProc.
    if (!m_socket.OpenSocket(GetSafeHwnd()))
        return false;
    m_socket.m_nOwnerKind = SOCKET_OWNER_MAIN_WINDOW;
    m_socket.m_nDeviceAddress = address;
    m_socket.m_nDevicePort = port;
    CGlobalData& hub = g_Data;
    // The hub is marked connected before the status request, since Send refuses while bConnected
    // is zero.
    testsupport::HubDevice().nLinkType = LINK_ETHERNET;
    testsupport::HubDevice().bLinkConnected[LINK_ETHERNET] = 1;
    testsupport::HubDevice().bConnected = 1;
    // Connect waits for a status reply newer than this count; the pumped message loop reaches
    // Dispatch, which raises it.
    const int before = statusReplies;
    Send(REQ_STATUS);
    if (!testsupport::PumpUntil([&] { return statusReplies > before; }, 3000)) {
        Disconnect();
        return false;
    }
    // The status's device type plus the offset gives the model code; the profile is updated only
    // when one exists.
    const int model = testsupport::HubDevice().dppStatus.DeviceType + DPP_MODEL_CODE_OFFSET;
    testsupport::HubDevice().deviceData.nModelCode = model;
    if (hub.pProfile) {
        hub.pProfile->device_type = model;
        hub.pProfile->strDeviceModelName = CGlobalData::GetDeviceModelName(static_cast<unsigned>(model));
    }
    return true;
}

void CSimCfgLink::Disconnect()
{
    // The queue, both timers and the due flag are cleared first, so the closing CheckCarriedOut
    // finds less to wait on.
    m_queue.Clear();
    KillTimer(kAckTimer);
    KillTimer(kStandardReadbackTimer);
    m_bStandardReadbackDue = false;
    m_socket.CloseSocket();
    // The hub may already be gone when the link is destroyed.
    if (CGlobalData::Exists()) {
        testsupport::HubDevice().bConnected = 0;
        testsupport::HubDevice().bLinkConnected[LINK_ETHERNET] = 0;
    }
    // What was asked goes with the link, as the session's requests do.
    for (Asked& asked : std::exchange(m_asked, {})) {
        // The loss timer is cancelled, so Lost never runs for an ask already told.
        platform::CancelCall(asked.lossTimer);
        Tell(std::move(asked.answer), false, std::string());
    }
    CheckCarriedOut();
}

bool CSimCfgLink::Send(int kind)
{
    // BuildRequest fills m_txPacket; false if the builder does not frame that kind.
    if (!testsupport::HubDevice().bConnected || !testsupport::HubDevice().packetBuilder.BuildRequest(m_io.m_txPacket, kind))
        return false;
    m_io.SendUdp(m_io.m_txPacket, m_socket);
    return true;
}

void CSimCfgLink::Tell(ReadbackAnswer answer, bool answered, const std::string& raw)
{
    // An empty answer (the standard read-back's) is dropped; any other is posted, so the asker
    // runs from the message loop and not inside Dispatch or Disconnect.
    if (answer)
        platform::PostCall([answer = std::move(answer), answered, raw] {
            answer(answered ? CReadbackAnswer::Came(raw) : CReadbackAnswer::NoneCame());
        });
}

void CSimCfgLink::Ask(int kind, ReadbackPurpose purpose, ReadbackAnswer answer, const std::string& queries)
{
    // The builder frames the pending read-back from the hub's pending configuration; an empty
    // query text leaves it as it was.
    if (!queries.empty())
        testsupport::HubDevice().strPendingConfig = queries;
    // Nothing is queued for a request that did not go out, and the asker hears at once that no
    // reply came.
    if (!Send(kind)) {
        Tell(std::move(answer), false, std::string());
        return;
    }
    Asked asked;
    asked.purpose = purpose;
    asked.answer = std::move(answer);
    // Ids count up from 1, and the timer and the entry hold the same one, since m_nAsks is read
    // again only after the increment.
    asked.lossTimer = platform::CallAfter(kReadbackWindowMs, [this, life = std::weak_ptr<int>(m_life), id = ++m_nAsks] {
        if (!life.expired())
            Lost(id);
    });
    asked.id = m_nAsks;
    m_asked.push_back(std::move(asked));
}

void CSimCfgLink::Lost(std::uint64_t id)
{
    const auto it = std::find_if(m_asked.begin(), m_asked.end(), [id](const Asked& a) { return a.id == id; });
    // A reply that came first has already removed the entry and cancelled this timer.
    if (it == m_asked.end())
        return;
    ReadbackAnswer answer = std::move(it->answer);
    m_asked.erase(it);
    Tell(std::move(answer), false, std::string());
    CheckCarriedOut();
}

void CSimCfgLink::AskConfiguration(ReadbackAnswer answer)
{
    Ask(REQ_READBACK_FULL, ReadbackPurpose::Values, std::move(answer));
}

void CSimCfgLink::AskScaSettings(ReadbackAnswer answer)
{
    // The window takes the SCA settings from the answer itself.
    Ask(REQ_READBACK_SCA, ReadbackPurpose::Requester, std::move(answer));
}

void CSimCfgLink::AskSettings(const std::string& queries, ReadbackAnswer answer)
{
    Ask(REQ_READBACK_PENDING, ReadbackPurpose::Values, std::move(answer), queries);
}

void CSimCfgLink::ClearPendingConfiguration()
{
    CPendingConfig(testsupport::HubDevice().strPendingConfig, testsupport::HubDevice().bPendingConfigFull, testsupport::HubDevice().bPendingConfigPartial).Clear();
}

void CSimCfgLink::SendConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered)
{
    // Kept before queueing, so tests see every hand-over even if it is cleared later.
    handedOver.push_back(parts);
    m_queue.Enqueue(parts, std::move(answered));
}

void CSimCfgLink::WhenCarriedOut(std::function<void()> then)
{
    m_carriedOut.push_back(std::move(then));
    // The check is posted, so a callback given while nothing is outstanding still runs only after
    // the caller returns.
    platform::PostCall([this, life = std::weak_ptr<int>(m_life)] {
        if (!life.expired())
            CheckCarriedOut();
    });
}

void CSimCfgLink::CheckCarriedOut()
{
    if (m_queue.Busy() || m_bStandardReadbackDue || !m_asked.empty())
        return;
    // The list is emptied before the callbacks are posted, so each runs once, and one given again
    // from a callback waits for the next check.
    for (std::function<void()>& then : std::exchange(m_carriedOut, {}))
        if (then)
            platform::PostCall(std::move(then));
}

bool CSimCfgLink::SendPending() const
{
    return m_queue.Busy();
}

bool CSimCfgLink::SendConfigPart(const ConfigPart& part)
{
    // The request builder takes the text from the pending configuration.
    const std::string saved = testsupport::HubDevice().strPendingConfig;
    // The pending text is restored afterwards, so queries waiting there outlive the part.
    testsupport::HubDevice().strPendingConfig = part.text;
    const bool sent = Send(part.bFull ? REQ_CONFIG_TEXT_FILTERED : REQ_CONFIG_TEXT);
    testsupport::HubDevice().strPendingConfig = saved;
    return sent;
}

void CSimCfgLink::SetAckTimeout(int ms)
{
    // A zero or negative time stops the timer.
    if (ms > 0)
        SetTimer(kAckTimer, static_cast<UINT>(ms));
    else
        KillTimer(kAckTimer);
}

void CSimCfgLink::ConfigPartDone(const ConfigPart&, bool)
{
    // The standard settings are read back after each part.
    m_bStandardReadbackDue = true;
    // The due flag holds back WhenCarriedOut callbacks until the timer has sent the read-back.
    SetTimer(kStandardReadbackTimer, 100);
}

LRESULT CSimCfgLink::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SOCKET_DATA) {
        OnSocketData();
        return 0;
    }
    if (msg == WM_TIMER) {
        // Both timers fire only once.
        KillTimer(static_cast<UINT>(wParam));
        if (wParam == kAckTimer) {
            m_queue.OnTimeout();
        } else if (wParam == kStandardReadbackTimer) {
            m_bStandardReadbackDue = false;
            // Purpose Values, so the handler refreshes the values from the reply, with no answer
            // to tell.
            Ask(REQ_READBACK_STANDARD, ReadbackPurpose::Values, {});
        }
        // Runs after either timer, since both may end what was waited on.
        CheckCarriedOut();
        return 0;
    }
    return MsgTarget::WindowProc(msg, wParam, lParam);
}

void CSimCfgLink::OnSocketData()
{
    BYTE datagram[DPP_UDP_DATAGRAM_MAX] = {};
    const int n = m_socket.ReceiveReply(datagram, static_cast<int>(sizeof datagram));
    // Only a completed reply is parsed.
    if (m_io.AcceptDatagram(datagram, n, m_socket) != CDppPacketIo::UdpResult::Complete)
        return;
    // The received length is taken before the reply is ended.
    const int received = m_socket.m_nUdpReceived;
    CDppPacketIo::EndUdpReply(m_socket);
    CDppProtocol parser;
    const WORD kind = parser.ParsePacket(m_io.m_rxBuffer, static_cast<std::size_t>(received), &m_io.m_packetIn);
    const PACKET_IN packet = m_io.m_packetIn;
    Dispatch(packet, kind);
}

void CSimCfgLink::Dispatch(const PACKET_IN& packet, WORD kind)
{
    switch (kind) {
    case RPL_STATUS:
        // Counted only when the raw status was taken, which is what Connect waits for.
        if (CDppStatus::SetRawStatus(packet, 0, &testsupport::HubDevice().dppStatus)) {
            CDppStatus::DecodeStatus(&testsupport::HubDevice().dppStatus);
            ++statusReplies;
        }
        break;
    case RPL_CONFIG_READBACK: {
        // A reply nobody asked for (one after its request was lost)
        // refreshes the values only.
        Asked asked;
        // Replies are matched in the order asked; with none waiting, asked stays default: Values
        // purpose and no answer.
        if (!m_asked.empty()) {
            asked = std::move(m_asked.front());
            m_asked.pop_front();
            platform::CancelCall(asked.lossTimer);
        }
        std::string raw;
        // The text stops at LEN or the DATA size, whichever is less, and NUL bytes are dropped.
        for (WORD i = 0; i < packet.LEN && i < sizeof packet.DATA; ++i)
            if (packet.DATA[i])
                raw += static_cast<char>(packet.DATA[i]);
        // Requester read-backs skip the handler; the asker reads the raw text itself.
        if (asked.purpose != ReadbackPurpose::Requester)
            ::OnConfigReadback(ReadbackTargetsOf(g_Data), g_Data.acqSession, asked.purpose, raw);
        Tell(std::move(asked.answer), true, raw);
        CheckCarriedOut();
        break;
    }
    case RPL_ACK:
        // The packet's PID2 is what the queue matches the acknowledge against.
        m_queue.OnAcknowledge(packet.PID2);
        CheckCarriedOut();
        break;
    default: break;
    }
}

} // namespace cfgpagestest
