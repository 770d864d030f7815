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
#include "platform/Clock.h"
#include "dppconfig/ReadbackHandler.h"
#include "tests/support/RunProgram.h"

namespace cfgpagestest {

CSimCfgLink::CSimCfgLink() : m_queue(*this, kAckTimeoutMs) {}

CSimCfgLink::~CSimCfgLink()
{
    Disconnect();
}

bool CSimCfgLink::Connect(DWORD address, WORD port)
{
    if (!m_socket.OpenSocket(GetSafeHwnd()))
        return false;
    m_socket.m_nOwnerKind = SOCKET_OWNER_MAIN_WINDOW;
    m_socket.m_nDeviceAddress = address;
    m_socket.m_nDevicePort = port;
    CGlobalData& hub = g_Data;
    testsupport::HubDevice().nLinkType = LINK_ETHERNET;
    testsupport::HubDevice().bLinkConnected[LINK_ETHERNET] = 1;
    testsupport::HubDevice().bConnected = 1;
    const int before = statusReplies;
    Send(REQ_STATUS);
    if (!testsupport::PumpUntil([&] { return statusReplies > before; }, 3000)) {
        Disconnect();
        return false;
    }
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
    m_queue.Clear();
    KillTimer(kAckTimer);
    KillTimer(kStandardReadbackTimer);
    m_socket.CloseSocket();
    if (CGlobalData::Exists()) {
        testsupport::HubDevice().bConnected = 0;
        testsupport::HubDevice().bLinkConnected[LINK_ETHERNET] = 0;
    }
}

bool CSimCfgLink::Send(int kind)
{
    if (!testsupport::HubDevice().bConnected || !testsupport::HubDevice().packetBuilder.BuildRequest(m_io.m_txPacket, kind))
        return false;
    m_io.SendUdp(m_io.m_txPacket, m_socket);
    return true;
}

void CSimCfgLink::RequestReadback()
{
    if (!testsupport::HubDevice().bConnected)
        return;
    if (Send(REQ_READBACK_FULL))
        Asked(ReadbackPurpose::Text);
}

void CSimCfgLink::RequestScaReadback()
{
    if (!testsupport::HubDevice().bConnected)
        return;
    if (Send(REQ_READBACK_SCA))
        Asked(ReadbackPurpose::Sca);
}

void CSimCfgLink::RequestSettingReadback(const std::string& queries)
{
    if (!testsupport::HubDevice().bConnected)
        return;
    testsupport::HubDevice().strPendingConfig = queries;
    if (Send(REQ_READBACK_PENDING))
        Asked(ReadbackPurpose::Text);
}

CReadbackTicket CSimCfgLink::AskSettingReadback(const std::string& queries)
{
    const std::size_t asked = m_readbacks.size();
    RequestSettingReadback(queries);
    if (m_readbacks.size() == asked)
        return {};
    auto waiter = std::make_shared<CReadbackWaiter>();
    waiter->lostAtMicros = platform::MonotonicMicros() + kAckTimeoutMs * 1000;
    m_waiters.back() = waiter;
    return CReadbackTicket(std::move(waiter));
}

void CSimCfgLink::ClearPendingConfiguration()
{
    CPendingConfig(testsupport::HubDevice().strPendingConfig, testsupport::HubDevice().bPendingConfigFull, testsupport::HubDevice().bPendingConfigPartial).Clear();
    testsupport::HubDevice().bReadbackTaken = 0;
}

bool CSimCfgLink::TakeReadback(std::string& text) const
{
    if (!testsupport::HubDevice().bReadbackTaken)
        return false;
    text = testsupport::HubDevice().strReadbackText;
    return true;
}

void CSimCfgLink::SendConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered)
{
    handedOver.push_back(parts);
    m_queue.Enqueue(parts, std::move(answered));
}

bool CSimCfgLink::SendPending() const
{
    return m_queue.Busy();
}

bool CSimCfgLink::SendConfigPart(const ConfigPart& part)
{
    // The request builder takes the text from the pending configuration.
    const std::string saved = testsupport::HubDevice().strPendingConfig;
    testsupport::HubDevice().strPendingConfig = part.text;
    const bool sent = Send(part.bFull ? REQ_CONFIG_TEXT_FILTERED : REQ_CONFIG_TEXT);
    testsupport::HubDevice().strPendingConfig = saved;
    return sent;
}

void CSimCfgLink::SetAckTimeout(int ms)
{
    if (ms > 0)
        SetTimer(kAckTimer, static_cast<UINT>(ms));
    else
        KillTimer(kAckTimer);
}

void CSimCfgLink::ConfigPartDone(const ConfigPart&, bool)
{
    // The standard settings are read back after each part.
    SetTimer(kStandardReadbackTimer, 100);
}

LRESULT CSimCfgLink::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SOCKET_DATA) {
        OnSocketData();
        return 0;
    }
    if (msg == WM_TIMER) {
        KillTimer(static_cast<UINT>(wParam));
        if (wParam == kAckTimer)
            m_queue.OnTimeout();
        else if (wParam == kStandardReadbackTimer && Send(REQ_READBACK_STANDARD))
            Asked(ReadbackPurpose::Values);
        return 0;
    }
    return MsgTarget::WindowProc(msg, wParam, lParam);
}

void CSimCfgLink::OnSocketData()
{
    BYTE datagram[DPP_UDP_DATAGRAM_MAX] = {};
    const int n = m_socket.ReceiveReply(datagram, static_cast<int>(sizeof datagram));
    if (m_io.AcceptDatagram(datagram, n, m_socket) != CDppPacketIo::UdpResult::Complete)
        return;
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
        if (CDppStatus::SetRawStatus(packet, 0, &testsupport::HubDevice().dppStatus)) {
            CDppStatus::DecodeStatus(&testsupport::HubDevice().dppStatus);
            ++statusReplies;
        }
        break;
    case RPL_CONFIG_READBACK: {
        // A standard read-back this link sends after a part refreshes the
        // values only.
        ReadbackPurpose purpose = ReadbackPurpose::Values;
        std::shared_ptr<CReadbackWaiter> waiter;
        if (!m_readbacks.empty()) {
            purpose = m_readbacks.front();
            m_readbacks.pop_front();
            waiter = m_waiters.front();
            m_waiters.pop_front();
        }
        std::string raw;
        for (WORD i = 0; i < packet.LEN && i < sizeof packet.DATA; ++i)
            if (packet.DATA[i])
                raw += static_cast<char>(packet.DATA[i]);
        if (waiter)
            waiter->Answered(raw);
        ::OnConfigReadback(ReadbackTargetsOf(g_Data), g_Data.acqSession, purpose, raw);
        break;
    }
    case RPL_ACK: m_queue.OnAcknowledge(packet.PID2); break;
    default: break;
    }
}

} // namespace cfgpagestest
