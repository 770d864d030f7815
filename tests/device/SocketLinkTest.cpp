// The UDP link against the simulated device on this process's own loopback
// addresses.
#include "device/DppSocket.h"

#include "sim/Simulator.h"
#include "tests/device/LinkTestSupport.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

using linktest::Bytes;
using linktest::Owner;
using testsupport::PumpUntil;

namespace {

class SocketLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::SimOptions o;
        o.udp = {platform::UdpAddressText(linktest::OwnLoopback(2)) + ":0"};
        device = std::make_unique<sim::Simulator>(o);
        std::string error;
        ASSERT_TRUE(device->Start(error)) << error;
        deviceAddress = linktest::OwnLoopback(2);
        devicePort = device->Udp(0)->Port();
        ASSERT_NE(devicePort, 0);
    }

    void AimAtDevice()
    {
        link.m_nDeviceAddress = deviceAddress;
        link.m_nDevicePort = devicePort;
    }
    void Send(int kind)
    {
        const Bytes r = linktest::Request(kind);
        ASSERT_EQ(link.SendTo(r.data(), static_cast<int>(r.size()), link.m_nDeviceAddress, link.m_nDevicePort),
                  static_cast<int>(r.size()));
    }
    // Reads datagrams as the main window does until a whole reply is in.
    Bytes ReadReply(Owner& who, int ms = 3000)
    {
        Bytes reply;
        who.onSocket = [&] {
            Bytes datagram(DPP_UDP_DATAGRAM_MAX);
            int n = link.ReceiveReply(datagram.data(), static_cast<int>(datagram.size()));
            if (n >= 0 && n <= static_cast<int>(DPP_UDP_DATAGRAM_MAX))
                reply.insert(reply.end(), datagram.begin(), datagram.begin() + n);
        };
        EXPECT_TRUE(PumpUntil([&] { return linktest::CompletePacket(reply) != 0; }, ms));
        who.onSocket = nullptr;
        return reply;
    }

    testsupport::ScriptedPrompter prompter;
    std::unique_ptr<sim::Simulator> device;
    DWORD deviceAddress = 0;
    WORD devicePort = 0;
    Owner owner;
    CDppSocket link;
};

} // namespace

TEST(SocketLinkDefaults, AFreshLinkTargetsTheDevicePort)
{
    CDppSocket link;
    EXPECT_EQ(link.m_nDevicePort, DPP_UDP_PORT);
    EXPECT_EQ(link.m_nOwnerKind, SOCKET_OWNER_NONE);
    EXPECT_EQ(link.IsOpen(), 0);
    EXPECT_EQ(link.GetOwner(), nullptr);
}

TEST_F(SocketLink, AReplyInSeveralDatagramsReachesTheOwner)
{
    ASSERT_EQ(link.OpenSocket(owner.GetSafeHwnd()), 1);
    AimAtDevice();
    Send(REQ_SPECTRUM_STATUS); // 1024 channels: four datagrams
    const Bytes reply = ReadReply(owner);
    EXPECT_EQ(linktest::Parse(reply).kind, RPL_SPECTRUM);
    EXPECT_GE(owner.socketNotices, 4);
}

TEST_F(SocketLink, WhileDatagramsAreGatheredTheOwnerHearsNothingThenOnceOfAllThatCame)
{
    ASSERT_EQ(link.OpenSocket(owner.GetSafeHwnd()), 1);
    AimAtDevice();
    // The owner reads all that waits at each notice, as the main window does.
    Bytes reply;
    owner.onSocket = [&] {
        Bytes datagram(DPP_UDP_DATAGRAM_MAX);
        for (int n; (n = link.ReceiveReply(datagram.data(), static_cast<int>(datagram.size()))) > 0;)
            reply.insert(reply.end(), datagram.begin(), datagram.begin() + n);
    };
    link.GatherFor(300);
    Send(REQ_SPECTRUM_STATUS); // four datagrams
    platform::PumpWait(150);
    EXPECT_EQ(owner.socketNotices, 0);
    ASSERT_TRUE(PumpUntil([&] { return owner.socketNotices > 0; }, 2000));
    EXPECT_EQ(linktest::Parse(reply).kind, RPL_SPECTRUM) << "the whole reply was there at the one notice";
    platform::PumpWait(100);
    EXPECT_EQ(owner.socketNotices, 1);
    owner.onSocket = nullptr;
}

TEST_F(SocketLink, ReopeningMakesANewSocketForTheNewOwnerOnly)
{
    Owner second;
    ASSERT_EQ(link.OpenSocket(owner.GetSafeHwnd()), 1);
    AimAtDevice();
    const WORD firstPort = link.LocalAddress().port;
    Send(REQ_STATUS);
    EXPECT_EQ(linktest::Parse(ReadReply(owner)).kind, RPL_STATUS);

    // A reply to the old socket is on its way when the link is reopened.
    Send(REQ_STATUS);
    ASSERT_EQ(link.OpenSocket(second.GetSafeHwnd()), 1);
    EXPECT_NE(link.LocalAddress().port, firstPort);
    const int firstNotices = owner.socketNotices;
    Send(REQ_STATUS);
    EXPECT_EQ(linktest::Parse(ReadReply(second)).kind, RPL_STATUS);
    platform::PumpWait(100);
    EXPECT_EQ(owner.socketNotices, firstNotices);
}

TEST_F(SocketLink, WithoutAnOwnerDatagramsWaitAndNothingSpins)
{
    ASSERT_EQ(link.OpenSocket(owner.GetSafeHwnd()), 1);
    AimAtDevice();
    // Unread, a datagram is announced once however long it waits.
    Send(REQ_STATUS);
    ASSERT_TRUE(PumpUntil([&] { return owner.socketNotices > 0; }, 3000));
    platform::PumpWait(200);
    EXPECT_EQ(owner.socketNotices, 1);

    // Without an owner nobody hears of the next one ...
    Bytes datagram(DPP_UDP_DATAGRAM_MAX);
    ASSERT_GT(link.ReceiveReply(datagram.data(), static_cast<int>(datagram.size())), 0);
    link.CloseSocket();
    EXPECT_EQ(link.IsOpen(), 1);
    Send(REQ_STATUS);
    platform::PumpWait(200);
    EXPECT_EQ(owner.socketNotices, 1);
    // ... and the next owner is told of it at once.
    Owner next;
    link.SetOwner(next.GetSafeHwnd());
    ASSERT_TRUE(PumpUntil([&] { return next.socketNotices == 1; }, 1000));
    EXPECT_GT(link.ReceiveReply(datagram.data(), static_cast<int>(datagram.size())), 0);
}

TEST_F(SocketLink, OnlyTheDeviceMayAnswer)
{
    ASSERT_EQ(link.OpenSocket(owner.GetSafeHwnd()), 1);
    AimAtDevice();
    const platform::UdpPeer local = link.LocalAddress();
    // Somebody else on the network, and the device's own host on another
    // port, send a well-formed status reply of their own.
    platform::UdpSocket stranger, sameHost;
    ASSERT_EQ(stranger.Open(linktest::OwnLoopback(3)), 0);
    ASSERT_EQ(sameHost.Open(deviceAddress), 0);
    const Bytes fake = {DPP_SYNC1, DPP_SYNC2, 0xFF, 0x00, 0x00, 0x00, 0xFD, 0x12};
    ASSERT_EQ(stranger.SendTo(fake.data(), fake.size(), platform::UdpAddress(127, 0, 0, 1), local.port), 8);
    ASSERT_EQ(sameHost.SendTo(fake.data(), fake.size(), platform::UdpAddress(127, 0, 0, 1), local.port), 8);
    ASSERT_TRUE(PumpUntil([&] { return owner.socketNotices > 0; }, 3000));
    Bytes datagram(DPP_UDP_DATAGRAM_MAX);
    EXPECT_EQ(link.ReceiveReply(datagram.data(), static_cast<int>(datagram.size())), SOCKET_ERROR);
    EXPECT_EQ(link.ReceiveReply(datagram.data(), static_cast<int>(datagram.size())), SOCKET_ERROR);

    // The dialog's view of the same traffic names every sender.
    ASSERT_EQ(stranger.SendTo(fake.data(), fake.size(), platform::UdpAddress(127, 0, 0, 1), local.port), 8);
    ASSERT_TRUE(PumpUntil([&] { return owner.socketNotices > 1; }, 3000));
    DWORD from = 0;
    WORD port = 0;
    EXPECT_EQ(link.ReceiveFrom(datagram.data(), static_cast<int>(datagram.size()), &from, &port), 8);
    EXPECT_EQ(from, linktest::OwnLoopback(3));
    EXPECT_EQ(port, stranger.LocalAddress().port);

    // The device itself is heard.
    Send(REQ_STATUS);
    EXPECT_EQ(linktest::Parse(ReadReply(owner)).kind, RPL_STATUS);
}

TEST_F(SocketLink, AnOversizeDatagramIsReportedWholeNotCut)
{
    ASSERT_EQ(link.OpenSocket(owner.GetSafeHwnd()), 1);
    // A device whose reply datagrams are too large for the reader.
    platform::UdpSocket bigDevice;
    ASSERT_EQ(bigDevice.Open(linktest::OwnLoopback(4)), 0);
    link.m_nDeviceAddress = linktest::OwnLoopback(4);
    link.m_nDevicePort = bigDevice.LocalAddress().port;
    const platform::UdpPeer local = link.LocalAddress();

    Bytes big(1500, 0xA5);
    big[0] = DPP_SYNC1;
    big[1] = DPP_SYNC2;
    ASSERT_EQ(bigDevice.SendTo(big.data(), big.size(), platform::UdpAddress(127, 0, 0, 1), local.port), 1500);
    const Bytes small = {DPP_SYNC1, DPP_SYNC2, 0xFF, 0x00, 0x00, 0x00, 0xFD, 0x12};
    ASSERT_EQ(bigDevice.SendTo(small.data(), small.size(), platform::UdpAddress(127, 0, 0, 1), local.port), 8);
    ASSERT_TRUE(PumpUntil([&] { return owner.socketNotices > 0; }, 3000));

    Bytes datagram(DPP_UDP_DATAGRAM_MAX, 0);
    // The reader learns the real size (above its buffer) and drops it; the
    // next datagram comes whole and on its own.
    EXPECT_EQ(link.ReceiveReply(datagram.data(), static_cast<int>(datagram.size())), 1500);
    ASSERT_EQ(link.ReceiveReply(datagram.data(), static_cast<int>(datagram.size())), 8);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), datagram.begin()));
    EXPECT_EQ(link.ReceiveReply(datagram.data(), static_cast<int>(datagram.size())), SOCKET_ERROR);
}
