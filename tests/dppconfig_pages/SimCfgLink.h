#pragma once
// The configuration window's link to a simulated device for the tests: a
// UDP socket on loopback, with the requests framed by the program's request
// builder and the replies handed to the program's own read-back handler, and
// the texts to send going through the program's send queue, one after the
// other's acknowledge, each followed by the standard read-back - as the
// main window does. A read-back whose reply has not come within its window
// is taken as lost, and its asker told so.
#include "tests/support/ConfigSendQueue.h"
#include "device/DppPacketIo.h"
#include "device/DppSocket.h"
#include "device/ReadbackPurpose.h"
#include "dppconfig/pages/CfgDeviceLink.h"
#include "platform/MsgTarget.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace cfgpagestest {

class CSimCfgLink : public platform::MsgTarget, public ICfgDeviceLink, public IConfigPartLink {
public:
    static constexpr UINT kAckTimer = 1;
    static constexpr UINT kStandardReadbackTimer = 2;
    static constexpr int kAckTimeoutMs = 1000;
    // How long a read-back's reply is waited for.
    static constexpr int kReadbackWindowMs = 2000;

    CSimCfgLink();
    ~CSimCfgLink() override;

    // Opens the socket to the device and asks for its status, as the main
    // window's connection check does: the hub's decoded status, the model in
    // the profile and the connected flag. False when no status came.
    bool Connect(DWORD address, WORD port);
    void Disconnect();

    // ---- ICfgDeviceLink ----
    void AskConfiguration(ReadbackAnswer answer) override;
    void AskScaSettings(ReadbackAnswer answer) override;
    void AskSettings(const std::string& queries, ReadbackAnswer answer) override;
    void ClearPendingConfiguration() override;
    void SendConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered = {}) override;
    void WhenCarriedOut(std::function<void()> then) override;

    // Parts handed over that the device has not answered yet.
    bool SendPending() const;

    // ---- IConfigPartLink ----
    bool SendConfigPart(const ConfigPart& part) override;
    void SetAckTimeout(int ms) override;
    void ConfigPartDone(const ConfigPart& part, bool acknowledged) override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Every hand-over of the window, in order.
    std::vector<std::vector<ConfigPart>> handedOver;
    int statusReplies = 0;

private:
    // A read-back asked: what its reply is for, who hears it (nobody for
    // the standard read-back after a part), and the timer of its window.
    struct Asked {
        ReadbackPurpose purpose = ReadbackPurpose::Values;
        ReadbackAnswer answer;
        std::uint64_t lossTimer = 0;
        std::uint64_t id = 0;
    };
    bool Send(int kind);
    // A read-back of that kind (queries: its text) went for that purpose.
    void Ask(int kind, ReadbackPurpose purpose, ReadbackAnswer answer, const std::string& queries = {});
    void Lost(std::uint64_t timer);
    void Tell(ReadbackAnswer answer, bool answered, const std::string& raw);
    // Runs what waits for the device to have carried everything out, once
    // nothing is left.
    void CheckCarriedOut();
    void OnSocketData();
    void Dispatch(const PACKET_IN& packet, WORD kind);
    // The read-backs asked, in the order asked (the device answers in that
    // order).
    std::deque<Asked> m_asked;
    std::uint64_t m_nAsks = 0;
    bool m_bStandardReadbackDue = false;
    std::vector<std::function<void()>> m_carriedOut;
    // What the message loop runs later finds this link gone.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);

    CDppSocket m_socket;
    CDppPacketIo m_io;
    CConfigSendQueue m_queue;
};

} // namespace cfgpagestest
