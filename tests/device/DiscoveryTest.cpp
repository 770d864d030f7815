// Finding simulated devices: the direct query and a broadcast on this
// process's loopback addresses, and the real broadcast inside network
// namespaces made by the test (devices in one, the program in the other).
#include "device/DppSocket.h"
#include "device/NetFinder.h"

#include "sim/Simulator.h"
#include "tests/device/LinkTestSupport.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

using linktest::NetNamespace;
using linktest::Owner;
using testsupport::PumpUntil;

namespace {

// The discovery side of the connection dialog: a socket, its finder and
// the search mode.
class Search {
public:
    Search()
    {
        // Each WM_SOCKET_DATA notice that the Owner receives reads one datagram through
        // OnDatagram, so replies are handled only while the test pumps messages.
        owner.onSocket = [this] { OnDatagram(); };
        socket.SetErrorReport([this](const std::string& text) { reported.push_back(text); });
    }
    // OpenSocket returns 1 on success and ties the socket to the owner's window, which is where
    // its notices arrive.
    bool Open() { return socket.OpenSocket(owner.GetSafeHwnd()) == 1; }
    // Reset clears the entries of any earlier search, and afterBroadcast tells AcceptDatagram that
    // replies from any device count.
    bool Broadcast()
    {
        finder.Reset();
        afterBroadcast = true;
        return finder.SendBroadcast(socket, true);
    }
    // The queried address is stored before sending, because AcceptDatagram receives it with each
    // reply; the first test shows that a reply from another device is then not added.
    bool Query(DWORD address)
    {
        finder.Reset();
        afterBroadcast = false;
        queried = address;
        return CNetFinder::SendQuery(socket, address);
    }
    // m_nLastIndex is the index of the last entry kept, so the count is one more: 9 gives 10, and
    // the tests expect 0 after Reset with nothing found.
    int Found() const { return finder.m_nLastIndex + 1; }

    CDppSocket socket;
    CNetFinder finder;
    Owner owner;
    bool afterBroadcast = true;
    DWORD queried = 0;
    // Counts every datagram read, kept by the finder or not, so tests can wait on replies that add
    // no entry; finder.Reset does not clear it.
    int datagrams = 0;
    // What the socket reported to its owner.
    std::vector<std::string> reported;

private:
    void OnDatagram()
    {
        BYTE buffer[NETFINDER_RECEIVE_SIZE] = {};
        DWORD from = 0;
        WORD port = 0;
        const int n = socket.ReceiveFrom(buffer, sizeof buffer, &from, &port);
        // A failed read or a length larger than the buffer is dropped before counting, which also
        // keeps the size_t cast below in range.
        if (n < 0 || n > static_cast<int>(sizeof buffer))
            return;
        ++datagrams;
        finder.AcceptDatagram(buffer, static_cast<std::size_t>(n), sizeof buffer, from, port, afterBroadcast, queried);
    }
};

// Skips index CRLF pairs and returns the text up to the next one: for "a\r\nb\r\nc" with index 1,
// start becomes 3 and the result is "b".
std::string Line(const std::string& text, int index)
{
    std::size_t start = 0;
    for (int i = 0; i < index; ++i)
        start = text.find("\r\n", start) + 2;
    return text.substr(start, text.find("\r\n", start) - start);
}

class DiscoveryEnv : public ::testing::Test {
protected:
    // The broadcast destination override is saved and removed, so each test starts with none and
    // sets its own.
    void SetUp() override
    {
        if (const char* v = std::getenv("PIVLAR_DISCOVERY_ADDR"))
            m_saved = v;
        ::unsetenv("PIVLAR_DISCOVERY_ADDR");
    }
    void TearDown() override
    {
        // A saved value that was empty is restored as unset.
        if (!m_saved.empty())
            ::setenv("PIVLAR_DISCOVERY_ADDR", m_saved.c_str(), 1);
        else
            ::unsetenv("PIVLAR_DISCOVERY_ADDR");
    }
    // Records the message boxes shown; the tests expect none, since discovery reports errors
    // through the socket's error report.
    testsupport::ScriptedPrompter prompter;

private:
    std::string m_saved;
};

using Discovery = DiscoveryEnv;

} // namespace

TEST_F(Discovery, DirectQueryIsAnsweredOnlyByTheQueriedDevice)
{
    sim::SimOptions o;
    // Two devices on this process's loopback addresses 5 and 6, with no discovery listener.
    o.udp = {platform::UdpAddressText(linktest::OwnLoopback(5)), platform::UdpAddressText(linktest::OwnLoopback(6))};
    sim::Simulator devices(o);
    std::string error;
    ASSERT_TRUE(devices.Start(error)) << error;

    Search search;
    ASSERT_TRUE(search.Open());
    ASSERT_TRUE(search.Query(linktest::OwnLoopback(5)));
    ASSERT_TRUE(PumpUntil([&] { return search.Found() == 1; }, 3000));
    const CNetFinderEntry& entry = search.finder.m_entries[0];
    EXPECT_EQ(entry.Address, linktest::OwnLoopback(5));
    // A reply to a direct query comes from DPP_UDP_PORT, whereas broadcast replies come from the
    // discovery listener's port.
    EXPECT_EQ(entry.SourcePort, DPP_UDP_PORT);
    EXPECT_EQ(entry.Texts[0], "TQ4 - S/N 21001");
    EXPECT_EQ(Line(entry.EntryText, 2), "IP Address: " + platform::UdpAddressText(linktest::OwnLoopback(5)));

    // The other device answers a query of its own, but the search is for
    // the first: its reply is not credited to the queried address.
    search.finder.Reset();
    // Sent straight through the socket to device 6, so queried stays device 5's address and
    // afterBroadcast stays false.
    const linktest::Bytes packet = linktest::Request(REQ_NETFINDER_PACKET);
    ASSERT_EQ(search.socket.SendTo(packet.data(), 8, linktest::OwnLoopback(6), DPP_UDP_PORT), 8);
    // Two datagrams means the first reply plus device 6's; the wait that follows gives the finder
    // time to show it kept nothing.
    ASSERT_TRUE(PumpUntil([&] { return search.datagrams == 2; }, 3000));
    platform::PumpWait(50);
    EXPECT_EQ(search.Found(), 0);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(Discovery, QueryOfAnAddressThatDidNotParseIsRefused)
{
    Search search;
    ASSERT_TRUE(search.Open());
    // The octet 300 is out of range, so Query fails and the socket reports exactly one error text.
    EXPECT_FALSE(search.Query(CNetFinder::AddressFromText("192.168.0.300")));
    ASSERT_EQ(search.reported.size(), 1u);
    EXPECT_EQ(search.reported[0], "Error Code: 22. Unable To Send Packet. Please Check Network Connection.");
    EXPECT_TRUE(prompter.shown.empty()) << "the search shows no box itself";
}

TEST_F(Discovery, BroadcastToALoopbackListenerFindsEveryDevice)
{
    sim::SimOptions o;
    // Port 0 on each address lets the system choose the port.
    for (BYTE host : {7, 8, 9})
        o.udp.push_back(platform::UdpAddressText(linktest::OwnLoopback(host)) + ":0");
    o.discovery = platform::UdpAddressText(linktest::OwnLoopback(7)) + ":0";
    sim::Simulator devices(o);
    std::string error;
    ASSERT_TRUE(devices.Start(error)) << error;
    // The discovery listener's real port replaces the trailing "0": "…:0" with port 40000 becomes
    // "…:40000".
    const std::string destination = o.discovery.substr(0, o.discovery.size() - 1)
                                    + std::to_string(devices.Discovery()->Port());
    ::setenv("PIVLAR_DISCOVERY_ADDR", destination.c_str(), 1);

    Search search;
    ASSERT_TRUE(search.Open());
    ASSERT_TRUE(search.Broadcast());
    EXPECT_GE(search.finder.m_nRequestId, NETFINDER_REQUEST_ID_MIN);
    ASSERT_TRUE(PumpUntil([&] { return search.Found() == 3; }, 3000));
    for (int i = 0; i < 3; ++i) {
        const CNetFinderEntry& e = search.finder.m_entries[i];
        // Every reply to the broadcast comes from the discovery listener's port, while FindByIP
        // finds one entry for each of the three addresses.
        EXPECT_EQ(e.SourcePort, devices.Discovery()->Port());
        EXPECT_GE(search.finder.FindByIP(linktest::OwnLoopback(static_cast<BYTE>(7 + i))), 0);
    }

    // A broadcast destination that is no address is not sent anywhere.
    ::setenv("PIVLAR_DISCOVERY_ADDR", "devices.example", 1);
    // A host name is not an address, so the broadcast is refused with error 22, as for a query.
    EXPECT_FALSE(search.Broadcast());
    ASSERT_EQ(search.reported.size(), 1u);
    EXPECT_EQ(search.reported[0], "Error Code: 22. Unable To Send Packet. Please Check Network Connection.");
    EXPECT_TRUE(prompter.shown.empty());
}

namespace {

// Devices in one namespace, the program in another, joined by a veth pair:
// the program at 10.231.0.1 with a default route, devices from 10.231.0.2.
class NetnsDiscovery : public DiscoveryEnv {
protected:
    // False (and the test skipped by the caller) when namespaces cannot be
    // made here; why says what the kernel or the tools refused.
    bool Build(int deviceCount, std::string& why)
    {
        std::vector<std::string> addresses;
        for (int i = 0; i < deviceCount; ++i)
            addresses.push_back(DeviceAddress(i));
        return testsupport::JoinNamespaces(app, dev, "10.231.0.1", addresses, why);
    }
    static std::string DeviceAddress(int i) { return "10.231.0." + std::to_string(2 + i); }

    bool StartDevices(int deviceCount)
    {
        sim::SimOptions o;
        for (int i = 0; i < deviceCount; ++i)
            o.udp.push_back(DeviceAddress(i));
        o.discovery = "0.0.0.0";
        devices = std::make_unique<sim::Simulator>(o);
        // Start runs only while in is alive and only if in.Ok(), so the devices' sockets are made
        // inside dev.
        NetNamespace::Enter in(dev);
        std::string error;
        const bool ok = in.Ok() && devices->Start(error);
        // EXPECT records the error text, and the bool lets the caller ASSERT on it.
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    bool OpenSearch()
    {
        // The search socket is opened inside app, so its broadcast leaves through the veth pair.
        NetNamespace::Enter in(app);
        return in.Ok() && search.Open();
    }

    NetNamespace app{linktest::UniqueName("pvlapp")};
    NetNamespace dev{linktest::UniqueName("pvldev")};
    std::unique_ptr<sim::Simulator> devices;
    Search search;
};

// A macro rather than a function, because GTEST_SKIP must return from the test body itself;
// do/while lets a trailing semicolon follow it.
#define SKIP_UNLESS_BUILT(count)                                                                                       \
    do {                                                                                                               \
        std::string why;                                                                                               \
        if (!Build(count, why)) {                                                                                      \
            std::cout << "network namespaces unavailable: " << why << std::endl;                                       \
            GTEST_SKIP() << "network namespaces unavailable: " << why;                                                 \
        }                                                                                                              \
    } while (0)

} // namespace

TEST_F(NetnsDiscovery, ThreeDevicesAnswerTheBroadcastWithTheirTexts)
{
    SKIP_UNLESS_BUILT(3);
    ASSERT_TRUE(StartDevices(3));
    ASSERT_TRUE(OpenSearch());
    ASSERT_TRUE(search.Broadcast());
    ASSERT_TRUE(PumpUntil([&] { return search.Found() == 3; }, 3000));
    // The extra wait checks that no fourth entry turns up after three were found.
    platform::PumpWait(100);
    EXPECT_EQ(search.Found(), 3);
    for (int i = 0; i < 3; ++i) {
        const int index = search.finder.FindByIP(CNetFinder::AddressFromText(DeviceAddress(i)));
        ASSERT_GE(index, 0) << DeviceAddress(i);
        const CNetFinderEntry& e = search.finder.m_entries[index];
        EXPECT_EQ(e.Texts[0], "TQ4 - S/N " + std::to_string(21001 + i));
        // Unlike a direct query, broadcast replies come from NETFINDER_UDP_PORT.
        EXPECT_EQ(e.SourcePort, NETFINDER_UDP_PORT);
        EXPECT_EQ(e.Colour, CNetFinder::GetStatusColour(e.InterfaceStatus));
        EXPECT_EQ(Line(e.EntryText, 0), e.Texts[0]);
        EXPECT_EQ(Line(e.EntryText, 1), std::string("Connection: ") + CNetFinder::GetStatusText(e.InterfaceStatus));
        EXPECT_EQ(Line(e.EntryText, 2), "IP Address: " + DeviceAddress(i));
        EXPECT_EQ(Line(e.EntryText, 4).rfind("MAC Address: ", 0), 0u);
    }
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(NetnsDiscovery, ElevenDevicesGiveTenEntries)
{
    SKIP_UNLESS_BUILT(11);
    ASSERT_TRUE(StartDevices(11));
    ASSERT_TRUE(OpenSearch());
    ASSERT_TRUE(search.Broadcast());
    // The test waits on datagrams, not Found(), because the finder stops at ten entries and
    // Found() never reaches 11.
    ASSERT_TRUE(PumpUntil([&] { return search.datagrams == 11; }, 3000));
    EXPECT_EQ(search.Found(), 10);
    EXPECT_EQ(search.finder.m_nLastIndex, 9);
}

TEST_F(NetnsDiscovery, WithoutARouteTheBroadcastReportsTheError)
{
    std::string why;
    // Only the app namespace is made, with no veth pair; when the user is not root, Create is
    // never called, so why stays empty and is given a reason here.
    if (::geteuid() != 0 || !app.Create(why)) {
        if (why.empty())
            why = "network namespaces need root";
        std::cout << "network namespaces unavailable: " << why << std::endl;
        GTEST_SKIP() << "network namespaces unavailable: " << why;
    }
    // Only loopback in the namespace: no way to 255.255.255.255.
    ASSERT_TRUE(OpenSearch());
    // With no route, sending to the broadcast address fails, and the socket reports error 101
    // instead of 22.
    EXPECT_FALSE(search.Broadcast());
    ASSERT_EQ(search.reported.size(), 1u);
    EXPECT_EQ(search.reported[0], "Error Code: 101. Unable To Send Packet. Please Check Network Connection.");
    EXPECT_TRUE(prompter.shown.empty());
}

#undef SKIP_UNLESS_BUILT
