#pragma once
// The main window talking to simulated devices: the simulator in-process
// (UDP on a free loopback port, a pseudo-terminal, USB behind the program's
// USB seam) or the pivlar-devsim program, and the links set up the way the
// connection dialog leaves them.
#include "tests/app/AppFixture.h"
#include "tests/support/HubDeviceState.h"

#include "device/DppComm.h"
#include "device/DppPacketBuilder.h"
#include "device/LinkTypes.h"
#include "platform/SerialPort.h"
#include "platform/UdpSocket.h"
#include "res/resource.h"
#include "sim/PacketCodec.h"
#include "sim/Simulator.h"
#include "sim/UsbSimBackend.h"
#include "spectrum/Spectrum.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/RequestLog.h"
#include "tests/support/SessionDeviceLinks.h"

#include <cstdlib>
#include <sstream>

namespace apptest {

// How many times faster than a real device the simulated one runs.
inline constexpr int kDeviceTimeScale = 20;

using Bytes = std::vector<std::uint8_t>;

// A window that records what reaches it (the oscilloscope's part).
class RecordingWindow : public platform::MsgTarget {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back({msg, wParam, lParam});
        return 0;
    }
    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Message> messages;
};

class DeviceFrame : public testsupport::SessionDeviceLinks, public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        SetStored("data_refresh", 500);
        SetStored("save_on_exit", 0);
    }
    LinkParts Parts() override
    {
        CDeviceState& s = testsupport::HubDevice();
        return {g_Data.acqSession,  s.socketLink,   s.serialLink,    s.nLinkType,
                s.bLinkConnected, s.bConnected, s.nConnState, *g_Data.pProfile};
    }

    void Command(UINT id) { Frame().SendMessage(WM_COMMAND, id, 0); }
    // A save command carried out to its end: the live spectrum of a device
    // is written once the device's configuration has been read, and what the
    // operator is told follows from the message loop.
    void SaveCommand(UINT id)
    {
        Command(id);
        Settle();
        platform::PumpPending();
    }
    // The command, and what it asked of the device carried out (while the
    // device acquires, up to the next poll).
    void CommandDone(UINT id)
    {
        Command(id);
        Settle();
    }
    // The connection check as the connect leaves it, once the status it asks
    // for has come and named the model: for the device in-process or the
    // pivlar-devsim program alike.
    void CheckConnectionUntilAStatusCame()
    {
        ASSERT_EQ(Session().CheckConnection(), 1);
        ASSERT_TRUE(PumpUntil([&] { return Settled() && Session().DeviceData().nSerialNumber != 0; }, 15000))
            << "no status came";
        ASSERT_NE(g_Data.pProfile->device_type, 0) << "the model is not known";
        // What the model asks for itself (the OrvelD's calibration) has gone.
        platform::PumpPending();
        Settle();
    }
    // Configuration commands sent as the configuration pages send them, and
    // the read-back that follows answered.
    void ConfigureAndSettle(const std::string& commands)
    {
        Session().SendConfiguration(commands, false);
        Settle();
    }
    int State() const { return g_Data.acq.m_acqStatus; }
    std::string Pane(int index) { return Frame().StatusBar().GetPaneText(index).toStdString(); }
    std::string StartItemText()
    {
        HMENU mca = GetSubMenu(Frame().GetMenu(), 2);
        auto* popup = dynamic_cast<CCustomODMenu*>(CMenu::FromHandle(mca));
        int pos = -1;
        CCustomODMenu* owner = popup ? popup->FindMenuOption(ID_MCA_START, pos) : nullptr;
        std::string text;
        if (owner)
            owner->GetMenuText(ID_MCA_START, text);
        return text;
    }

    CSpectrum* Live() override { return g_Data.spectraList.m_apSpectra[0]; }
};

// A request of a kind as the program builds it.
inline Bytes RequestPacket(int kind)
{
    Bytes request(DPP_TX_PACKET_SIZE);
    CDppPacketBuilder().BuildRequest(request.data(), kind);
    request.resize(static_cast<std::size_t>(request[4]) * 256 + request[5] + DPP_FRAME_OVERHEAD);
    return request;
}

// A request sent to a device on a loopback UDP port by a client of the
// test's own, and the device's whole reply (empty when none came).
inline Bytes RequestOverUdp(std::uint16_t port, const Bytes& request)
{
    platform::UdpSocket client;
    if (client.Open(platform::UdpAddress(127, 0, 0, 1), 0) != 0)
        return {};
    client.SendTo(request.data(), request.size(), platform::UdpAddress(127, 0, 0, 1), port);
    Bytes reply;
    std::size_t total = 0;
    PumpUntil(
        [&] {
            std::uint8_t datagram[2048];
            platform::UdpDatagram d;
            while (client.ReceiveFrom(datagram, sizeof datagram, &d) == 0) {
                reply.insert(reply.end(), datagram, datagram + d.received);
                if (total == 0 && reply.size() >= 6)
                    total = static_cast<std::size_t>(reply[4]) * 256 + reply[5] + DPP_FRAME_OVERHEAD;
            }
            return total > 0 && reply.size() >= total;
        },
        3000);
    return reply;
}

// The pivlar-devsim program, stopped with the test.
class DevsimProgram : public testsupport::DevsimProcess {
public:
    explicit DevsimProgram(const QStringList& args) : DevsimProcess(QStringLiteral(PIVLAR_DEVSIM_PATH), args) {}
};

using testsupport::Count;
using testsupport::LoggedKinds;

} // namespace apptest
