#pragma once
// A simulated device for the tests that drive an acquisition session, be it
// the data hub's or a test's own rig: the simulator in-process (UDP on a free
// loopback port unless told, or a pseudo-terminal, or USB behind the
// program's USB seam, whose simulated backend is installed while this
// lives), the session's link set up the way the connection dialog leaves
// it, and what the device received. A fixture inherits it and says where
// its session and links are.
#include "core/SProfile.h"
#include "device/AcqSession.h"
#include "device/DppComm.h"
#include "device/DppConstants.h"
#include "device/DppSocket.h"
#include "device/LinkTypes.h"
#include "platform/SerialPort.h"
#include "platform/UdpSocket.h"
#include "platform/UsbBackend.h"
#include "platform/Wait.h"
#include "sim/FaultPlan.h"
#include "sim/Simulator.h"
#include "sim/UsbSimBackend.h"
#include "spectrum/Spectrum.h"
#include "tests/support/RequestLog.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class SessionDeviceLinks {
protected:
    // The session and what it works on, as the fixture keeps them.
    struct LinkParts {
        CAcqSession& session;
        CDppSocket& socketLink;
        CDppComm& serialLink;
        BYTE& linkType;
        int (&linkConnected)[3];
        int& connected;
        int& connState;
        CSProfile& profile;
    };
    virtual LinkParts Parts() = 0;
    // The live spectrum the device's data land in.
    virtual CSpectrum* Live() = 0;

    // The USB library must be usable when the session (or the hub holding
    // it) is built: a fixture's SetUp runs after this.
    SessionDeviceLinks()
    {
        m_usb = std::make_unique<sim::UsbSimBackend>();
        platform::SetUsbBackend(m_usb.get());
    }
    // After the fixture's TearDown has closed the links.
    virtual ~SessionDeviceLinks()
    {
        platform::SetUsbBackend(nullptr);
        m_usb.reset();
        m_device.reset();
        ::unsetenv("PIVLAR_SERIAL_PORTS");
    }
    SessionDeviceLinks(const SessionDeviceLinks&) = delete;
    SessionDeviceLinks& operator=(const SessionDeviceLinks&) = delete;

    // An in-process device (UDP on a free loopback port unless told).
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
    // Plugs the in-process device in behind the USB seam.
    std::string Plug(std::size_t device = 0) { return m_usb->Plug(m_device->Service(device)); }

    // The link as the connection dialog leaves it, without asking the
    // device anything.
    void UseLink(int link)
    {
        const LinkParts p = Parts();
        p.linkType = static_cast<BYTE>(link);
        p.linkConnected[link] = 1;
        p.connected = 1;
        p.connState = 1 + 2 * link;
    }
    void ConnectUdp(std::uint16_t port)
    {
        const LinkParts p = Parts();
        ASSERT_EQ(p.socketLink.OpenSocket(p.session.GetSafeHwnd()), 1);
        p.socketLink.m_nOwnerKind = SOCKET_OWNER_MAIN_WINDOW;
        p.socketLink.m_nDeviceAddress = platform::UdpAddress(127, 0, 0, 1);
        p.socketLink.m_nDevicePort = port;
        UseLink(LINK_ETHERNET);
    }
    void ConnectUdp() { ConnectUdp(m_device->Udp(0)->Port()); }
    void ConnectSerial(const std::string& pty, int baud)
    {
        const LinkParts p = Parts();
        ::setenv("PIVLAR_SERIAL_PORTS", pty.c_str(), 1);
        const int port = platform::SerialPortNumber(pty);
        ASSERT_GT(port, 0);
        ASSERT_EQ(p.serialLink.OpenPort(p.session.GetSafeHwnd(), port, baud, 'N', 8, 1, EV_RXCHAR,
                                        DPP_SERIAL_TX_BUFFER),
                  1);
        ASSERT_EQ(p.serialLink.StartReaderThread(), 1);
        UseLink(LINK_RS232);
    }

    // The in-process device's link chosen in the connection dialog (its UDP
    // port, or another that leads to it, or its pseudo-terminal at its
    // speed, which the profile keeps) and connected as the program connects
    // it; its first status is in.
    void ConnectChosen(int link, std::uint16_t udpPort = 0)
    {
        const LinkParts p = Parts();
        if (link == LINK_RS232) {
            const std::string& pty = m_device->Options().pty;
            ::setenv("PIVLAR_SERIAL_PORTS", pty.c_str(), 1);
            p.profile.ComPort = platform::SerialPortNumber(pty);
            p.profile.baud_rate = m_device->Options().baud;
        } else {
            p.socketLink.m_nDeviceAddress = platform::UdpAddress(127, 0, 0, 1);
            p.socketLink.m_nDevicePort = udpPort != 0 ? udpPort : m_device->Udp(0)->Port();
        }
        p.linkType = static_cast<BYTE>(link);
        p.linkConnected[link] = 1;
        p.session.ConnectChosenLink();
        ASSERT_TRUE(p.session.IsConnected());
        ASSERT_TRUE(PumpUntil([&] { return p.session.DeviceData().nSerialNumber != 0 && Settled(); }, 15000))
            << "no status came";
    }

    // Sends configuration commands as the configuration pages do and lets
    // the read-back that follows arrive: its reply, not only its request,
    // must be in, as the session takes the presets and modes from it.
    void Configure(const std::string& commands)
    {
        CAcqSession& session = Parts().session;
        const int readbacks = Requests("REQ_READBACK");
        session.SendConfiguration(commands, false);
        EXPECT_TRUE(PumpUntil([&] { return Requests("REQ_READBACK") > readbacks && Settled(); }, 15000))
            << "the configuration's read-back was not answered";
    }

    // Everything asked of the device has been answered (or has had its
    // time), and nothing else waits.
    bool Settled() { return Parts().session.QueueIdle(); }
    // Waits until it is.
    void Settle()
    {
        ASSERT_TRUE(PumpUntil([&] { return Settled(); }, 15000)) << "the device queue did not settle";
    }

    // The connection check as the connect leaves it: the status it asks for
    // names the model.
    void CheckConnectionOnceAStatusCame()
    {
        const LinkParts p = Parts();
        const int statuses = Requests("REQ_STATUS");
        ASSERT_EQ(p.session.CheckConnection(), 1);
        ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_STATUS") > statuses && Settled(); }, 15000))
            << "no status came";
        ASSERT_NE(p.session.DeviceData().nSerialNumber, 0) << "the status did not come";
        ASSERT_NE(p.profile.device_type, 0) << "the model is not known";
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
            std::string request = LoggedRequest(line);
            if (!request.empty())
                out.push_back(std::move(request));
        }
        return out;
    }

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
        CSpectrum* live = Live();
        CSingleLock<CCriticalLock> lock(live->m_lock);
        return live->m_dTotalCounts;
    }

    // The faults done to the device's replies from now on ("": none).
    void PutFaults(const std::string& spec)
    {
        sim::FaultPlan plan;
        std::string error;
        ASSERT_TRUE(sim::FaultPlan::Parse(spec, plan, error)) << error;
        plan.Seed(m_device->Options().seed);
        m_device->Faults() = plan;
    }
    // The device's own accumulation time now, in seconds.
    double DeviceSeconds()
    {
        const std::array<std::uint8_t, 64> s = Model().Status();
        const unsigned tenths = s[DPP_STATUS_ACC_100MS] | (s[DPP_STATUS_ACC_100MS + 1] << 8)
                                | (s[DPP_STATUS_ACC_100MS + 2] << 16);
        return tenths * 0.1 + s[DPP_STATUS_ACC_MS] * 0.001;
    }

    std::unique_ptr<sim::UsbSimBackend> m_usb;
    std::unique_ptr<sim::Simulator> m_device;
};

} // namespace testsupport
