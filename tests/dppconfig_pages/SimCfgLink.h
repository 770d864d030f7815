#pragma once
// The configuration window's link to a simulated device for the tests: a
// UDP socket on loopback, with the requests framed by the program's request
// builder and the replies handed to the program's own read-back handler, and
// the texts to send going through the program's send queue, one after the
// other's acknowledge, each followed by the standard read-back - as the
// main window does.
#include "tests/support/ConfigSendQueue.h"
#include "device/DppPacketIo.h"
#include "device/DppSocket.h"
#include "device/ReadbackPurpose.h"
#include "device/ReadbackTicket.h"
#include "dppconfig/pages/CfgDeviceLink.h"
#include "platform/MsgTarget.h"

#include <deque>
#include <memory>
#include <vector>

namespace cfgpagestest {

class CSimCfgLink : public platform::MsgTarget, public ICfgDeviceLink, public IConfigPartLink {
public:
    static constexpr UINT kAckTimer = 1;
    static constexpr UINT kStandardReadbackTimer = 2;
    static constexpr int kAckTimeoutMs = 1000;

    CSimCfgLink();
    ~CSimCfgLink() override;

    // Opens the socket to the device and asks for its status, as the main
    // window's connection check does: the hub's decoded status, the model in
    // the profile and the connected flag. False when no status came.
    bool Connect(DWORD address, WORD port);
    void Disconnect();

    // ---- ICfgDeviceLink ----
    void RequestReadback() override;
    void RequestScaReadback() override;
    void RequestSettingReadback(const std::string& queries) override;
    CReadbackTicket AskSettingReadback(const std::string& queries) override;
    void ClearPendingConfiguration() override;
    bool TakeReadback(std::string& text) const override;
    void SendConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered = {}) override;
    bool SendPending() const override;
    int ReplyWindowMs() const override { return 500; }

    // ---- IConfigPartLink ----
    bool SendConfigPart(const ConfigPart& part) override;
    void SetAckTimeout(int ms) override;
    void ConfigPartDone(const ConfigPart& part, bool acknowledged) override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Every hand-over of the window, in order.
    std::vector<std::vector<ConfigPart>> handedOver;
    int statusReplies = 0;

private:
    bool Send(int kind);
    // A read-back went, for that purpose (nobody waits for it yet).
    void Asked(ReadbackPurpose purpose)
    {
        m_readbacks.push_back(purpose);
        m_waiters.push_back(nullptr);
    }
    void OnSocketData();
    void Dispatch(const PACKET_IN& packet, WORD kind);
    // What each read-back asked is for, in the order asked (the device
    // answers in that order).
    std::deque<ReadbackPurpose> m_readbacks;
    // Who waits for each of them (null: nobody).
    std::deque<std::shared_ptr<CReadbackWaiter>> m_waiters;

    CDppSocket m_socket;
    CDppPacketIo m_io;
    CConfigSendQueue m_queue;
};

} // namespace cfgpagestest
