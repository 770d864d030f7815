// The UDP socket on loopback with system-chosen ports.
#include "platform/MsgTarget.h"
#include "platform/UdpSocket.h"
#include "platform/Wait.h"

#include "tests/platform/PumpUntil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using platform::UdpDatagram;
using platform::UdpSocket;

using testplatform::PumpUntil;

namespace {

// Application message id the socket posts to its notify target; NoticeCounter counts only this id.
constexpr UINT kNotice = WM_USER + 401;
const std::uint32_t kLoopback = platform::UdpAddress(127, 0, 0, 1);

// Window target that counts socket notices; a notice carries no parameters, so both must be zero.
class NoticeCounter : public platform::MsgTarget {
public:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == kNotice) {
            ++notices;
            EXPECT_EQ(w, 0u);
            EXPECT_EQ(l, 0);
        }
        return 0;
    }
    int notices = 0;
};

// Sends to the port the receiving socket is bound to and requires the whole text to leave in one
// datagram.
void SendText(UdpSocket& from, const UdpSocket& to, const std::string& text)
{
    ASSERT_EQ(from.SendTo(text.data(), text.size(), kLoopback, to.LocalAddress().port),
              static_cast<long>(text.size()));
}

// The link's socket and a device's socket on loopback.
class UdpPair : public ::testing::Test {
protected:
    // Opening with only an address binds to a port the system picks, so tests never clash over
    // fixed ports.
    void SetUp() override
    {
        ASSERT_EQ(link.Open(kLoopback), 0);
        ASSERT_EQ(device.Open(kLoopback), 0);
    }
    UdpSocket link, device;
    NoticeCounter owner;
};

} // namespace

// UdpAddress builds the value in network order, so the first octet is the first byte in memory
// whatever the host's byte order.
TEST(UdpSocket, AddressHelpersKeepNetworkOrder)
{
    std::uint32_t a = platform::UdpAddress(10, 231, 0, 2);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&a);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[3], 2);
    EXPECT_EQ(platform::UdpAddressText(a), "10.231.0.2");
}

TEST_F(UdpPair, ReceivesWithTheSenderSoForeignSendersCanBeTold)
{
    UdpSocket stranger;
    // Reopening replaces the socket SetUp opened; LocalAddress then reports the port the system
    // chose, never 0.
    ASSERT_EQ(link.Open(kLoopback, 0, true), 0);
    ASSERT_EQ(stranger.Open(kLoopback), 0);
    EXPECT_NE(link.LocalAddress().port, 0);
    EXPECT_EQ(link.LocalAddress().address, kLoopback);

    link.SetNotify(owner.GetSafeHwnd(), kNotice);
    SendText(device, link, "reply");
    SendText(stranger, link, "forged");

    char buf[1024];
    UdpDatagram d;
    ASSERT_TRUE(PumpUntil([&] { return owner.notices >= 1; }, 2000));
    // ReceiveFrom returns 0 or an errno value and fills d with the payload size and the sender,
    // which lets the caller tell the device's reply from the stranger's datagram.
    ASSERT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), 0);
    EXPECT_EQ(std::string(buf, d.received), "reply");
    EXPECT_EQ(d.from.address, kLoopback);
    EXPECT_EQ(d.from.port, device.LocalAddress().port);

    ASSERT_TRUE(PumpUntil([&] { return owner.notices >= 2; }, 2000));
    ASSERT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), 0);
    EXPECT_EQ(std::string(buf, d.received), "forged");
    EXPECT_NE(d.from, device.LocalAddress());
    EXPECT_EQ(d.from.port, stranger.LocalAddress().port);

    // With the queue empty the call does not block but returns EAGAIN.
    EXPECT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), EAGAIN);
}

TEST_F(UdpPair, AnOversizeDatagramIsFlaggedNotSilentlyCut)
{
    std::string big(1500, 'x');
    SendText(device, link, big);
    SendText(device, link, "next");
    // Pumping with a condition that never holds is a plain 20 ms wait that lets loopback delivery
    // finish.
    PumpUntil([] { return false; }, 20);

    char buf[1024];
    UdpDatagram d;
    ASSERT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), 0);
    // A 1500-byte datagram read into a 1024-byte buffer gives truncated set, length 1500 (the full
    // size) and received 1024 (the bytes copied).
    EXPECT_TRUE(d.truncated);
    EXPECT_EQ(d.length, 1500u);
    EXPECT_EQ(d.received, sizeof buf);
    // The oversize datagram was consumed whole; the next one is intact.
    ASSERT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), 0);
    EXPECT_FALSE(d.truncated);
    EXPECT_EQ(std::string(buf, d.received), "next");

    // Exactly the buffer's size is not oversize.
    SendText(device, link, std::string(sizeof buf, 'y'));
    PumpUntil([] { return false; }, 20);
    ASSERT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), 0);
    EXPECT_FALSE(d.truncated);
    EXPECT_EQ(d.received, sizeof buf);
}

TEST_F(UdpPair, AnUnreadDatagramGivesOneNoticeUntilSomebodyReads)
{
    link.SetNotify(owner.GetSafeHwnd(), kNotice);

    SendText(device, link, "one");
    SendText(device, link, "two");
    // Two datagrams bring one notice: the socket announces once and stays quiet until a read.
    ASSERT_TRUE(PumpUntil([&] { return owner.notices >= 1; }, 2000));
    platform::PumpWait(200);
    EXPECT_EQ(owner.notices, 1);

    char buf[64];
    UdpDatagram d;
    ASSERT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), 0);
    // Reading re-arms: the second datagram, still waiting, is announced.
    ASSERT_TRUE(PumpUntil([&] { return owner.notices >= 2; }, 2000));
    ASSERT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), 0);
    EXPECT_EQ(std::string(buf, d.received), "two");
    // An empty read re-arms too, and there is nothing to announce.
    EXPECT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), EAGAIN);
    platform::PumpWait(100);
    EXPECT_EQ(owner.notices, 2);
}

TEST_F(UdpPair, ABurstComesInOrderWithEachDatagramsLengthAndSender)
{
    // More than the system hands over at once, sizes up to the largest a
    // datagram can be, and a stranger in the middle.
    UdpSocket stranger;
    ASSERT_EQ(stranger.Open(kLoopback), 0);
    std::vector<std::string> sent;
    for (int i = 0; i < 50; ++i) {
        // Sizes are 1 + 13 * i, except 65507 at i == 5 and 1500 at i == 6. The largest other size
        // is 1 + 13 * 49 = 638, so only those two exceed the 1024-byte buffer and report
        // truncated.
        const std::size_t size = i == 5 ? 65507 : i == 6 ? 1500 : static_cast<std::size_t>(1 + i * 13);
        sent.push_back(std::string(size, static_cast<char>('a' + i % 26)));
        SendText(i == 40 ? stranger : device, link, sent.back());
    }
    PumpUntil([] { return false; }, 50);

    std::vector<char> buf(1024);
    for (int i = 0; i < 50; ++i) {
        UdpDatagram d;
        ASSERT_EQ(link.ReceiveFrom(buf.data(), buf.size(), &d), 0) << i;
        EXPECT_EQ(d.length, sent[i].size()) << i;
        // truncated must be set exactly when the sent size exceeds the buffer, and the copied part
        // must be the datagram's first 1024 bytes.
        EXPECT_EQ(d.truncated, sent[i].size() > buf.size()) << i;
        EXPECT_EQ(std::string(buf.data(), d.received), sent[i].substr(0, buf.size())) << i;
        EXPECT_EQ(d.from.port, (i == 40 ? stranger : device).LocalAddress().port) << i;
    }
    UdpDatagram d;
    EXPECT_EQ(link.ReceiveFrom(buf.data(), buf.size(), &d), EAGAIN);
}

TEST_F(UdpPair, DatagramsTakenAndNotYetReadAreAnnouncedOnceToWhoeverListens)
{
    NoticeCounter second;
    for (const char* text : {"a", "b", "c", "d"})
        SendText(device, link, text);
    PumpUntil([] { return false; }, 20);
    char buf[64];
    UdpDatagram d;
    ASSERT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), 0);
    EXPECT_EQ(std::string(buf, d.received), "a");

    // The rest already left the system's queue; a reader that stops is
    // still told of them, once.
    link.SetNotify(owner.GetSafeHwnd(), kNotice);
    ASSERT_TRUE(PumpUntil([&] { return owner.notices >= 1; }, 2000));
    platform::PumpWait(100);
    EXPECT_EQ(owner.notices, 1);
    ASSERT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), 0);
    EXPECT_EQ(std::string(buf, d.received), "b");
    // Reading b re-arms, so owner is told once more about c and d.
    ASSERT_TRUE(PumpUntil([&] { return owner.notices >= 2; }, 2000));

    // A new listener hears of what is left.
    link.SetNotify(second.GetSafeHwnd(), kNotice);
    ASSERT_TRUE(PumpUntil([&] { return second.notices >= 1; }, 2000));
    ASSERT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), 0);
    EXPECT_EQ(std::string(buf, d.received), "c");
    ASSERT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), 0);
    EXPECT_EQ(std::string(buf, d.received), "d");
    // All read before the reader went back to its loop: nothing to tell.
    EXPECT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), EAGAIN);
    platform::PumpWait(100);
    EXPECT_EQ(second.notices, 1);
    EXPECT_EQ(owner.notices, 2);
}

TEST_F(UdpPair, WithoutATargetDatagramsWaitAndAreAnnouncedToTheNextOne)
{
    NoticeCounter first, second;
    link.SetNotify(first.GetSafeHwnd(), kNotice);
    // A null target turns notices off; the datagram below stays queued and is not lost.
    link.SetNotify(nullptr, 0);

    SendText(device, link, "queued");
    platform::PumpWait(100);
    EXPECT_EQ(first.notices, 0);

    link.SetNotify(second.GetSafeHwnd(), kNotice);
    ASSERT_TRUE(PumpUntil([&] { return second.notices >= 1; }, 2000));
    EXPECT_EQ(first.notices, 0);
    char buf[64];
    UdpDatagram d;
    ASSERT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), 0);
    EXPECT_EQ(std::string(buf, d.received), "queued");
}

TEST_F(UdpPair, ReopeningGivesANewSocketAndLosesTheOldQueue)
{
    link.SetNotify(owner.GetSafeHwnd(), kNotice);
    SendText(device, link, "old");

    // A new socket (the system may even pick the same port again).
    ASSERT_EQ(link.Open(kLoopback), 0);
    platform::PumpWait(100);
    char buf[64];
    UdpDatagram d;
    EXPECT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), EAGAIN);

    SendText(device, link, "new");
    // The notify target set before reopening carries over: owner hears of the datagram sent to the
    // new socket without another SetNotify.
    ASSERT_TRUE(PumpUntil([&] { return owner.notices >= 1; }, 2000));
    ASSERT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), 0);
    EXPECT_EQ(std::string(buf, d.received), "new");

    link.Close();
    EXPECT_FALSE(link.IsOpen());
    // On a closed socket SendTo reports failure as -1 with the code in LastError, while
    // ReceiveFrom returns the code directly.
    EXPECT_EQ(link.SendTo("x", 1, kLoopback, device.LocalAddress().port), -1);
    EXPECT_EQ(link.LastError(), EBADF);
    EXPECT_EQ(link.ReceiveFrom(buf, sizeof buf, &d), EBADF);
}

TEST(UdpSocket, BindingAPortThatIsTakenFails)
{
    UdpSocket a, b;
    ASSERT_EQ(a.Open(kLoopback), 0);
    // A failed bind returns the errno value and leaves the socket closed, so calls on it give
    // EBADF until a later Open succeeds.
    EXPECT_EQ(b.Open(kLoopback, a.LocalAddress().port), EADDRINUSE);
    EXPECT_FALSE(b.IsOpen());
    EXPECT_EQ(b.SetBroadcast(true), EBADF);
    ASSERT_EQ(b.Open(kLoopback), 0);
    EXPECT_EQ(b.SetBroadcast(true), 0);
}
