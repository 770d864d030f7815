#pragma once
// The main window talking to simulated devices: the simulator in-process
// (UDP on a free loopback port, a pseudo-terminal, USB behind the program's
// USB seam) or the pivlar-devsim program, and the links set up the way the
// connection dialog leaves them.
#include "tests/app/AppFixture.h"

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

#include <cstdlib>
#include <sstream>

namespace apptest {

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

class DeviceFrame : public AppFixture {
protected:
    void SetUp() override
    {
        // The USB library must be usable when the hub is built.
        m_usb = std::make_unique<sim::UsbSimBackend>();
        platform::SetUsbBackend(m_usb.get());
        AppFixture::SetUp();
        SetStored("data_refresh", 500);
        SetStored("save_on_exit", 0);
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        platform::SetUsbBackend(nullptr);
        m_usb.reset();
        m_device.reset();
        ::unsetenv("PIVLAR_SERIAL_PORTS");
    }

    // An in-process device; faster device time keeps presets short.
    sim::Simulator& StartDevice(sim::SimOptions o)
    {
        if (o.udp.empty() && o.pty.empty())
            o.udp = {"127.0.0.1:0"};
        m_device = std::make_unique<sim::Simulator>(o);
        std::string error;
        EXPECT_TRUE(m_device->Start(error)) << error;
        return *m_device;
    }
    sim::Simulator& Device() { return *m_device; }
    sim::DeviceModel& Model() { return m_device->Device(0); }

    // The link as the connection dialog leaves it, without asking the
    // device anything.
    void UseLink(int link)
    {
        g_Data.g_nLinkType = static_cast<BYTE>(link);
        g_Data.g_bLinkConnected[link] = 1;
        g_Data.g_bConnected = 1;
        g_Data.g_nConnState = 1 + 2 * link;
    }
    void ConnectUdp(std::uint16_t port)
    {
        CDppSocket& s = g_Data.socketLink;
        ASSERT_EQ(s.OpenSocket(Session().GetSafeHwnd()), 1);
        s.m_nOwnerKind = SOCKET_OWNER_MAIN_WINDOW;
        s.m_nDeviceAddress = platform::UdpAddress(127, 0, 0, 1);
        s.m_nDevicePort = port;
        UseLink(LINK_ETHERNET);
    }
    void ConnectUdp() { ConnectUdp(m_device->Udp(0)->Port()); }
    void ConnectSerial(const std::string& pty, int baud)
    {
        ::setenv("PIVLAR_SERIAL_PORTS", pty.c_str(), 1);
        const int port = platform::SerialPortNumber(pty);
        ASSERT_GT(port, 0);
        ASSERT_EQ(g_Data.serialLink.OpenPort(Session().GetSafeHwnd(), port, baud, 'N', 8, 1, EV_RXCHAR,
                                             DPP_SERIAL_TX_BUFFER),
                  1);
        ASSERT_EQ(g_Data.serialLink.StartReaderThread(), 1);
        UseLink(LINK_RS232);
    }
    // Plugs the in-process device(s) in behind the USB seam.
    std::string Plug(std::size_t device = 0) { return m_usb->Plug(m_device->Service(device)); }

    // Sends the configuration commands as the configuration pages do and
    // lets the read-back that follows arrive.
    void Configure(const std::string& commands)
    {
        // The read-back's reply, not only its request, must be in: the
        // program takes the presets and modes from it.
        const unsigned readbacks = g_Data.acqSession.Replies().readbacks;
        Session().SendConfiguration(commands, false);
        EXPECT_TRUE(PumpUntil([&] { return g_Data.acqSession.Replies().readbacks > readbacks; }, 15000))
            << "no read-back came";
        platform::PumpWait(100);
    }

    // The connection check as the connect leaves it. It takes the model from
    // a status that came, and on a busy machine the first status may come
    // after the connect's own wait: the check is made again once one has.
    void CheckConnectionOnceAStatusCame()
    {
        ASSERT_EQ(Session().CheckConnection(), 1);
        ASSERT_TRUE(PumpUntil([] { return g_Data.acqSession.Replies().statuses > 0; }, 15000)) << "no status came";
        ASSERT_EQ(Session().CheckConnection(), 1);
        ASSERT_NE(g_Data.pProfile->device_type, 0) << "the model is not known";
    }

    void Command(UINT id) { Frame().SendMessage(WM_COMMAND, id, 0); }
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

    // How many requests of a kind the device received ("REQ_STATUS"; the
    // configuration and read-back families count as "REQ_CONFIG_TEXT" and
    // "REQ_READBACK").
    int Requests(const std::string& kind) const { return m_device->Log().CountRequests(kind); }
    // The kinds of the requests received, in order, with their data.
    std::vector<std::string> RequestLines() const
    {
        std::vector<std::string> out;
        for (const std::string& line : m_device->Log().Lines()) {
            const std::size_t at = line.find(" REQ_");
            if (at != std::string::npos)
                out.push_back(line.substr(at + 1));
        }
        return out;
    }

    CSpectrum* Live() { return g_Data.spectraList.m_apSpectra[0]; }
    // The live spectrum equals the device's own spectrum now.
    bool LiveEqualsDevice()
    {
        const std::vector<std::uint32_t> device = Model().Spectrum();
        CSpectrum* live = Live();
        CSingleLock<CCriticalLock> lock(live->m_lock);
        if (live->m_nChannels != static_cast<int>(device.size()))
            return false;
        for (std::size_t i = 0; i < device.size(); ++i)
            if (live->m_pData[i] != static_cast<double>(device[i]))
                return false;
        return true;
    }
    double LiveTotal()
    {
        CSingleLock<CCriticalLock> lock(Live()->m_lock);
        return Live()->m_dTotalCounts;
    }

    std::unique_ptr<sim::Simulator> m_device;
    std::unique_ptr<sim::UsbSimBackend> m_usb;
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
