// The simulator over its real transports: UDP on loopback, discovery, a
// pseudo-terminal serial link and the pocket analyser's block protocol.
#include "SimClients.h"
#include "SimTestUtil.h"
#include "tests/support/TempDir.h"

#include "device/DppConstants.h"
#include "sim/Simulator.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace simtest;

namespace {

// A loopback address of its own for each test run, so that parallel tests
// never meet.
std::uint8_t RandomOctet()
{
    // Seeded once per process from the process id and the clock, so runs started together pick
    // different subnets.
    static std::mt19937 rng(static_cast<unsigned>(getpid()) ^
                            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // Yields octets 2 to 251.
    return static_cast<std::uint8_t>(2 + rng() % 250);
}

std::string Addr(std::uint32_t a)
{
    return sim::EndpointText(a, 0);  // "a.b.c.d:0": port 0, the system picks one
}

struct Running {
    // Starts the simulator at once and records the outcome; tests assert started before they touch
    // its endpoints.
    explicit Running(sim::SimOptions o) : sim(o)
    {
        std::string error;
        started = sim.Start(error);
        EXPECT_TRUE(started) << error;
    }
    // i picks the UDP endpoint in the order the options list it.
    std::uint16_t Port(std::size_t i = 0) { return sim.Udp(i)->Port(); }
    std::uint32_t Address(std::size_t i = 0) { return sim.Udp(i)->Address(); }
    sim::Simulator sim;
    bool started = false;
};

sim::SimOptions UdpOptions(int model = MODEL_TQ4)
{
    sim::SimOptions o;
    o.model = model;
    // Port 0 lets the system choose the port, and Port() reports the choice.
    o.udp = {"127.0.0.1:0"};
    return o;
}

// The request kinds a program builds, with the reply word each gets from a
// fresh TQ4 (identity is 82/08, not a reply kind of the parser).
const struct {
    int kind;
    unsigned reply;
} kKinds[] = {
    {REQ_STATUS, RPL_STATUS},
    {REQ_SPECTRUM_STATUS, RPL_SPECTRUM},
    {REQ_SPECTRUM_STATUS_CLEAR, RPL_SPECTRUM},
    {REQ_SCOPE_DATA, RPL_ACK},
    {REQ_MISC_DATA, RPL_MISC_DATA},
    {REQ_SCOPE_DATA_REARM, RPL_ACK},
    {REQ_DIAGNOSTIC_DATA, RPL_DIAGNOSTIC_DATA},
    {REQ_NETFINDER_PACKET, RPL_ERROR},
    {REQ_CONFIG_TEXT, RPL_ACK},
    {REQ_CONFIG_TEXT_FILTERED, RPL_ACK},
    {REQ_READBACK_STANDARD, RPL_CONFIG_READBACK},
    {REQ_READBACK_PENDING, RPL_CONFIG_READBACK},
    {REQ_READBACK_FULL, RPL_CONFIG_READBACK},
    {REQ_READBACK_SCA, RPL_CONFIG_READBACK},
    {REQ_ENABLE_MCA, RPL_ACK},
    {REQ_DISABLE_MCA, RPL_ACK},
    {REQ_ARM_SCOPE_TRIGGER, RPL_ACK},
    {REQ_TUNE_FAST_THRESHOLD, RPL_ACK},
    {REQ_WRITE_MISC_DATA, RPL_ACK},
    {REQ_AUX_SCOPE_TRIGGER, RPL_ACK},
    {REQ_CALIBRATION_DATA, RPL_ACK},
    {REQ_AUX_NEXT_SAMPLE, RPL_ACK},
    {REQ_PID_30_01, RPL_ACK},
    {REQ_PID_F1_00, RPL_ACK},
};

std::string TextFor(int kind)
{
    // Text kinds need a body: a setting for the two config kinds and a query for the pending
    // read-back. Other kinds ignore the text.
    if (kind == REQ_CONFIG_TEXT || kind == REQ_CONFIG_TEXT_FILTERED)
        return "MCAC=4096;";
    if (kind == REQ_READBACK_PENDING)
        return "MCAC=?;";
    return "";
}

void CheckReply(int kind, unsigned expected, const probe::Bytes& bytes)
{
    const auto r = probe::Parse(bytes);
    SCOPED_TRACE("kind " + std::to_string(kind));
    // The identity reply 82/08 is not a kind the parser knows, so it arrives as RX_PID_ERROR and
    // is checked by its PIDs instead.
    if (kind == REQ_NETFINDER_PACKET) {
        EXPECT_EQ(r.rx, RX_PID_ERROR);
        EXPECT_EQ(r.pid1, 0x82);
        EXPECT_EQ(r.pid2, 0x08);
        return;
    }
    EXPECT_EQ(r.rx, RX_OK);
    EXPECT_EQ(r.kind, expected);
    // total equal to the byte count means exactly one packet arrived, with nothing trailing it.
    EXPECT_EQ(r.total, bytes.size());
}

} // namespace

TEST(SimUdp, EveryRequestKindIsAnsweredInDatagramsOfAtMost1024Bytes)
{
    Running s(UdpOptions());
    ASSERT_TRUE(s.started);
    UdpClient c;
    for (const auto& k : kKinds) {
        // Each kind must produce exactly one complete reply within the default 2 s. Exchange
        // itself fails the test for any datagram over 1024 bytes.
        const auto replies = c.Exchange(s.Address(), s.Port(), probe::Request(k.kind, {}, TextFor(k.kind)));
        ASSERT_EQ(replies.size(), 1u) << "kind " << k.kind;
        CheckReply(k.kind, k.reply, replies[0]);
    }
    // The largest reply: 8192 channels with status, 24648 bytes in 25 datagrams.
    c.datagrams = 0;
    // Setting MCAC=8192 first makes the spectrum read below 8192 channels.
    auto r = c.Exchange(s.Address(), s.Port(), probe::Request(REQ_CONFIG_TEXT, {}, "MCAC=8192;"));
    ASSERT_EQ(r.size(), 1u);
    c.datagrams = 0;
    r = c.Exchange(s.Address(), s.Port(), probe::Request(REQ_SPECTRUM_STATUS));
    ASSERT_EQ(r.size(), 1u);
    // 8192 channels of 3 bytes is 24576. Adding the 64-byte status block and 8 framing bytes gives
    // 24648, which splits into 24 full 1024-byte datagrams and one of 72.
    EXPECT_EQ(r[0].size(), 24648u);
    EXPECT_EQ(c.datagrams, 25);
    // largest is not reset, but every earlier datagram was also held to at most 1024, so a value
    // of 1024 shows the split used full-size datagrams.
    EXPECT_EQ(c.largest, 1024u);
    const auto p = probe::Parse(r[0]);
    EXPECT_EQ(p.kind, RPL_SPECTRUM);
    EXPECT_EQ(probe::SpectrumChannels(p.pid2), 8192);
}

TEST(SimUdp, SpectrumGrowsBetweenReadsWhileEnabledAndNotWhileDisabled)
{
    auto o = UdpOptions();
    o.timeScale = 50;  // 50 device seconds per real second
    Running s(o);
    ASSERT_TRUE(s.started);
    UdpClient c;
    auto read = [&] {
        const auto r = c.Exchange(s.Address(), s.Port(), probe::Request(REQ_SPECTRUM_STATUS));
        EXPECT_EQ(r.size(), 1u);
        return r.empty() ? probe::Reply{} : probe::Parse(r[0]);
    };
    ASSERT_EQ(c.Exchange(s.Address(), s.Port(), probe::Request(REQ_ENABLE_MCA)).size(), 1u);
    // At this scale, 40 ms real is 2 device seconds, enough for counts to rise between the two
    // reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const auto a = read();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const auto b = read();
    EXPECT_GT(Sum(probe::SpectrumCounts(b)), Sum(probe::SpectrumCounts(a)));
    EXPECT_GT(probe::SpectrumStatus(b).accumulation, probe::SpectrumStatus(a).accumulation);
    EXPECT_TRUE(probe::SpectrumStatus(b).mcaEnabled);

    ASSERT_EQ(c.Exchange(s.Address(), s.Port(), probe::Request(REQ_DISABLE_MCA)).size(), 1u);
    const auto c1 = read();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const auto c2 = read();
    // After disabling, two reads 40 ms apart must match in counts and accumulation, which shows
    // nothing accrues while disabled.
    EXPECT_EQ(probe::SpectrumCounts(c1), probe::SpectrumCounts(c2));
    EXPECT_FALSE(probe::SpectrumStatus(c2).mcaEnabled);
    EXPECT_EQ(probe::SpectrumStatus(c1).accumulation, probe::SpectrumStatus(c2).accumulation);
}

TEST(SimUdp, TwoClientsInARowGetTheirOwnReplies)
{
    Running s(UdpOptions());
    ASSERT_TRUE(s.started);
    UdpClient first, second;
    // The two clients interleave on one device port, and each must get only its own reply.
    const auto a = first.Exchange(s.Address(), s.Port(), probe::Request(REQ_STATUS));
    const auto b = second.Exchange(s.Address(), s.Port(), probe::Request(REQ_READBACK_PENDING, {}, "MCAC=?;"));
    const auto a2 = first.Exchange(s.Address(), s.Port(), probe::Request(REQ_MISC_DATA));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(a2.size(), 1u);
    EXPECT_EQ(probe::Parse(a[0]).kind, RPL_STATUS);
    // A fresh device reports MCAC as 1024.
    EXPECT_EQ(probe::Text(probe::Parse(b[0])), "MCAC=1024;");
    EXPECT_EQ(probe::Parse(a2[0]).kind, RPL_MISC_DATA);
    probe::Bytes extra;
    // 100 ms of silence on each socket shows no reply went to the wrong client.
    EXPECT_FALSE(first.Receive(extra, 100)) << "a reply meant for the other client";
    EXPECT_FALSE(second.Receive(extra, 10));
}

TEST(SimUdp, UnreadableRequestsAreAnsweredWithErrorAcknowledges)
{
    Running s(UdpOptions());
    ASSERT_TRUE(s.started);
    UdpClient c;
    auto good = probe::Request(REQ_STATUS);
    auto badSum = good;
    // Flipping the lowest bit of the last checksum byte breaks the sum while sync and length stay
    // valid.
    badSum.back() ^= 1;
    auto badSync = good;
    badSync[0] = 0xF4;
    // Five bytes cannot hold a header and checksum.
    const probe::Bytes shortOne(good.begin(), good.begin() + 5);
    // A correctly framed text of 600 bytes is also expected to be refused with a length error.
    auto longLen = probe::Frame(0x20, 0x02, probe::Bytes(600, 'A'));
    const struct {
        probe::Bytes request;
        int code;
    } table[] = {{badSum, DPP_ACK_CHECKSUM_ERROR}, {badSync, DPP_ACK_SYNC_ERROR},
                 {shortOne, DPP_ACK_LEN_ERROR}, {longLen, DPP_ACK_LEN_ERROR}};
    for (const auto& t : table) {
        const auto r = c.Exchange(s.Address(), s.Port(), t.request);
        ASSERT_EQ(r.size(), 1u);
        const auto p = probe::Parse(r[0]);
        // Each unreadable request gets an acknowledge whose PID2 carries the error code.
        EXPECT_EQ(p.kind, RPL_ACK);
        EXPECT_EQ(p.pid2, t.code);
    }
}

TEST(SimDiscovery, EveryDeviceAnswersABroadcastWithItsOwnAddress)
{
    // A random 127.net.sub network keeps this test's addresses apart from parallel runs.
    const std::uint8_t net = RandomOctet(), sub = RandomOctet();
    sim::SimOptions o;
    o.model = MODEL_VN2;
    o.serialGiven = true;
    // Serial numbers count up from 4000 across the three devices, in endpoint order.
    o.serial = 4000;
    for (std::uint8_t host = 1; host <= 3; ++host)
        o.udp.push_back(Addr(Loopback(net, sub, host)));
    o.discovery = Addr(Loopback(net, sub, 200));
    Running s(o);
    ASSERT_TRUE(s.started);
    ASSERT_EQ(s.sim.DeviceCount(), 3u);

    UdpClient c;
    const auto* d = s.sim.Discovery();
    // In this identity request, the id 0x1234 sits at bytes 2 and 3 and must come back in every
    // reply.
    c.SendTo(d->Address(), d->Port(), {0x00, 0x00, 0x12, 0x34, 0xF4, 0xFA});
    std::vector<probe::Identity> found;
    probe::Bytes dg;
    // Collects replies until 500 ms pass without one. The checks below expect them in host order.
    while (c.Receive(dg, 500)) {
        probe::Identity id;
        ASSERT_TRUE(probe::ParseIdentity(dg.data(), dg.size(), id));
        found.push_back(id);
    }
    ASSERT_EQ(found.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(found[i].replyFlag, 1);
        EXPECT_EQ(found[i].requestId, 0x1234);
        EXPECT_EQ(found[i].ip[0], 127);
        EXPECT_EQ(found[i].ip[1], net);
        EXPECT_EQ(found[i].ip[2], sub);
        EXPECT_EQ(found[i].ip[3], i + 1);
        EXPECT_EQ(found[i].texts[0], "VN2 - S/N " + std::to_string(4000 + i));
    }
    // Anything but an identity request is ignored.
    c.SendTo(d->Address(), d->Port(), {0x00, 0x00, 0x12, 0x34, 0xF4});
    // A 5-byte cut of the identity request and an ordinary status packet must both go unanswered.
    c.SendTo(d->Address(), d->Port(), probe::Request(REQ_STATUS));
    EXPECT_FALSE(c.Receive(dg, 150));

    // The direct query on a device's own port gives the same identity.
    const auto r = c.Exchange(s.Address(1), s.Port(1), probe::Request(REQ_NETFINDER_PACKET));
    ASSERT_EQ(r.size(), 1u);
    const auto p = probe::Parse(r[0]);
    probe::Identity id;
    ASSERT_TRUE(probe::ParseIdentity(p.data.data(), p.data.size(), id));
    EXPECT_EQ(id.texts[0], "VN2 - S/N 4001");
    EXPECT_EQ(id.ip[3], 2);
}

class SimPty : public ::testing::Test {
protected:
    // Each test gets its own directory for the terminal link.
    testsupport::TempDir dir;
};

TEST_F(SimPty, EveryRequestKindGetsExactlyOneReplyOverTheSerialLink)
{
    sim::SimOptions o;
    o.pty = dir.File("ttyDPP");
    o.baud = 921600;
    Running s(o);
    ASSERT_TRUE(s.started);
    SerialClient port(o.pty);
    ASSERT_TRUE(port.IsOpen());
    for (const auto& k : kKinds) {
        const auto reply = port.Exchange(probe::Request(k.kind, {}, TextFor(k.kind)));
        CheckReply(k.kind, k.reply, reply);
        // A 20 ms read after each exchange catches any second reply.
        EXPECT_TRUE(port.Read(1, 20).empty()) << "a second reply to kind " << k.kind;
    }
    // Noise before a request is skipped; a damaged request gets a checksum error.
    auto request = probe::Request(REQ_STATUS);
    // Noise containing a lone 0xF5 comes before the real sync, so the device has to resynchronise
    // rather than reject the request.
    request.insert(request.begin(), {0x00, 0x13, 0xF5, 0x77});
    EXPECT_EQ(probe::Parse(port.Exchange(request)).kind, RPL_STATUS);
    auto damaged = probe::Request(REQ_STATUS);
    // Flipping a bit of byte 7 leaves the frame readable but unbalances its checksum.
    damaged[7] ^= 0x40;
    const auto ack = probe::Parse(port.Exchange(damaged));
    EXPECT_EQ(ack.kind, RPL_ACK);
    EXPECT_EQ(ack.pid2, DPP_ACK_CHECKSUM_ERROR);
}

TEST_F(SimPty, RepliesArePacedAtTheBaudRateAndThePortCanBeReopened)
{
    sim::SimOptions o;
    o.pty = dir.File("ttyDPP");
    o.baud = 9600;  // 960 bytes per second
    Running s(o);
    ASSERT_TRUE(s.started);
    {
        // The inner scope closes this port before the second open below.
        SerialClient port(o.pty);
        const auto start = std::chrono::steady_clock::now();
        const auto reply = port.Exchange(probe::Request(REQ_STATUS));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        EXPECT_EQ(reply.size(), 72u);
        // The 60 ms floor sits under the 75 ms transfer time to allow for timer jitter, yet it
        // still fails if the reply is sent without pacing.
        EXPECT_GE(ms, 60) << "72 bytes at 9600 baud take 75 ms";
    }
    // Closing and opening the port again keeps the line alive.
    SerialClient again(o.pty);
    EXPECT_EQ(probe::Parse(again.Exchange(probe::Request(REQ_STATUS))).kind, RPL_STATUS);
}

TEST_F(SimPty, TheLinkIsPublishedAndRemovedAndNeverReplacesAFile)
{
    const std::string link = dir.File("ttyDPP");
    {
        sim::SimOptions o;
        o.pty = link;
        Running s(o);
        ASSERT_TRUE(s.started);
        struct stat st {};
        // lstat inspects the link itself, not the terminal it points to.
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(s.sim.Pty()->TerminalPath().rfind("/dev/pts/", 0), 0u);
    }
    struct stat st {};
    // Once the simulator is destroyed, the link must be gone.
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "link left behind";

    // A regular file at the link path must make Start fail and keep its content intact.
    std::ofstream(link) << "precious";
    sim::SimOptions o;
    o.pty = link;
    sim::Simulator refused(o);
    std::string error;
    EXPECT_FALSE(refused.Start(error));
    EXPECT_NE(error.find("not a symbolic link"), std::string::npos) << error;
    std::ifstream in(link);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "precious");
}

TEST_F(SimPty, PocketAnalyserAnswersItsBlocks)
{
    sim::ManualClock clock;
    sim::PocketMca mca(clock, 3, 20000, 555, 0x42);
    sim::RequestLog log;
    sim::PocketTransport pocket(mca, nullptr, &log, POCKET_BAUD);
    std::string error;
    ASSERT_TRUE(pocket.Open(dir.File("ttyPocket"), error)) << error;
    pocket.Start();
    // The manual clock is advanced so that counts have accumulated before the reads.
    clock.Advance(10);
    SerialClient port(dir.File("ttyPocket"));
    // Group 2: data blocks 0x80..0x8B, then the status block 0xB0.
    probe::Bytes data;
    for (int block = 0; block < 12; ++block) {
        // Each block is requested as FD, selector, FF and answered with 256 bytes; 12 such blocks
        // hold 1024 channels of 3 bytes.
        port.Write({0xFD, static_cast<std::uint8_t>(0x80 + block), 0xFF});
        const auto b = port.Read(256, 2000);
        ASSERT_EQ(b.size(), 256u) << "block " << block;
        data.insert(data.end(), b.begin(), b.end());
    }
    port.Write({0xFD, 0xB0, 0xFF});
    const auto status = port.Read(256, 2000);
    ASSERT_EQ(status.size(), 256u);
    const auto expected = mca.Group(2);
    std::uint64_t total = 0;
    for (int ch = 0; ch < 1024; ++ch) {
        // Channels are 24-bit little-endian, as in spectrum replies.
        const std::uint32_t v = data[3 * ch] | (data[3 * ch + 1] << 8) | (data[3 * ch + 2] << 16);
        ASSERT_EQ(v, expected[ch]) << "channel " << ch;
        total += v;
    }
    EXPECT_GT(total, 0u);
    // Status bytes 8 to 11 hold the group's total as 32-bit little-endian, and byte 16 holds the
    // group number.
    EXPECT_EQ(status[8] | (status[9] << 8) | (status[10] << 16) | (static_cast<std::uint32_t>(status[11]) << 24), total);
    EXPECT_EQ(status[16], 2);
    // Bytes 17 and 18 must echo the 555 passed to the PocketMca constructor.
    EXPECT_EQ(status[17] | (status[18] << 8), 555);
    // A selector without a block, and noise, get no reply.
    port.Write({0xFD, 0x14, 0xFF, 0x01, 0x02});
    EXPECT_TRUE(port.Read(1, 150).empty());
    // A valid request right after the noise is answered, which shows the unanswered bytes did not
    // stall the block parser.
    port.Write({0xFD, 0x00, 0xFF});
    EXPECT_EQ(port.Read(256, 2000).size(), 256u);
}

namespace {
// Counts log lines that contain needle, at most one per line.
int CountLines(const sim::RequestLog& log, const std::string& needle)
{
    int n = 0;
    for (const auto& l : log.Lines())
        n += l.find(needle) != std::string::npos;
    return n;
}
} // namespace

TEST(SimFaults, InjectedFaultsShowOnTheWireAndInTheLog)
{
    // Each case runs against a fresh simulator. spec is the fault option, check drives the wire,
    // and logged is text expected in at least one log line.
    struct Case {
        const char* spec;
        void (*check)(UdpClient&, std::uint32_t, std::uint16_t);
        const char* logged;
    };
    const Case table[] = {
        {"drop@STATUS=2",
         [](UdpClient& c, std::uint32_t a, std::uint16_t p) {
             // Short 150 ms time-outs stand for expected silence. The count of 2 applies only to
             // status replies, so MISC_DATA passes in between and the third status request is
             // answered.
             EXPECT_TRUE(c.Exchange(a, p, probe::Request(REQ_STATUS), 1, 150).empty());
             EXPECT_EQ(c.Exchange(a, p, probe::Request(REQ_MISC_DATA)).size(), 1u);  // other kinds pass
             EXPECT_TRUE(c.Exchange(a, p, probe::Request(REQ_STATUS), 1, 150).empty());
             EXPECT_EQ(c.Exchange(a, p, probe::Request(REQ_STATUS)).size(), 1u);
         },
         "fault drop on RPL_STATUS"},
        {"corrupt=1",
         [](UdpClient& c, std::uint32_t a, std::uint16_t p) {
             // Only the first reply is corrupted: its checksum fails, and the next reply is
             // intact.
             auto r = c.Exchange(a, p, probe::Request(REQ_STATUS));
             ASSERT_EQ(r.size(), 1u);
             EXPECT_EQ(probe::Parse(r[0]).rx, RX_CHECKSUM_ERROR);
             r = c.Exchange(a, p, probe::Request(REQ_STATUS));
             ASSERT_EQ(r.size(), 1u);
             EXPECT_EQ(probe::Parse(r[0]).rx, RX_OK);
         },
         "fault corrupt"},
        {"truncate@SPECTRUM_STATUS=1",
         [](UdpClient& c, std::uint32_t a, std::uint16_t p) {
             // A truncated reply never reaches its stated length, so reassembly yields nothing
             // within the time-out.
             EXPECT_TRUE(c.Exchange(a, p, probe::Request(REQ_SPECTRUM_STATUS), 1, 200).empty());
             EXPECT_EQ(c.Exchange(a, p, probe::Request(REQ_SPECTRUM_STATUS)).size(), 1u);
         },
         "fault truncate"},
        {"duplicate=1",
         [](UdpClient& c, std::uint32_t a, std::uint16_t p) {
             // Asking for two replies collects both copies. The later exchange also waits for two
             // but gets only one, because the count of one is used up.
             const auto r = c.Exchange(a, p, probe::Request(REQ_STATUS), 2);
             ASSERT_EQ(r.size(), 2u);
             EXPECT_EQ(r[0], r[1]);
             EXPECT_EQ(c.Exchange(a, p, probe::Request(REQ_STATUS), 2, 150).size(), 1u);
         },
         "fault duplicate"},
        {"delay=250ms",
         [](UdpClient& c, std::uint32_t a, std::uint16_t p) {
             const auto start = std::chrono::steady_clock::now();
             EXPECT_EQ(c.Exchange(a, p, probe::Request(REQ_STATUS)).size(), 1u);
             // Requires at least 240 ms, a 10 ms margin under the configured 250 ms delay.
             EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(240));
         },
         "fault delay 250ms"},
        {"noreply=DIAGNOSTIC_DATA",
         [](UdpClient& c, std::uint32_t a, std::uint16_t p) {
             // noreply without a count silences every diagnostic request, while other kinds are
             // still answered.
             EXPECT_TRUE(c.Exchange(a, p, probe::Request(REQ_DIAGNOSTIC_DATA), 1, 150).empty());
             EXPECT_EQ(c.Exchange(a, p, probe::Request(REQ_STATUS)).size(), 1u);
             EXPECT_TRUE(c.Exchange(a, p, probe::Request(REQ_DIAGNOSTIC_DATA), 1, 150).empty());
         },
         "fault noreply"},
        {"refuse@READBACK=2:checksum",
         [](UdpClient& c, std::uint32_t a, std::uint16_t p) {
             // READBACK in the spec matches the pending read-back request, and its count of two
             // covers exactly the two refusals below.
             const std::string queries = "TPEA=?;";
             for (int i = 0; i < 2; ++i) {
                 const auto r = c.Exchange(a, p, probe::Request(REQ_READBACK_PENDING, {}, queries));
                 ASSERT_EQ(r.size(), 1u);
                 const probe::Reply refusal = probe::Parse(r[0]);
                 EXPECT_EQ(refusal.pid1, PID1_RPL_ACK) << "refused " << i + 1 << " of 2";
                 EXPECT_EQ(refusal.pid2, DPP_ACK_CHECKSUM_ERROR);
             }
             EXPECT_EQ(c.Exchange(a, p, probe::Request(REQ_STATUS)).size(), 1u) << "other kinds are served";
             const auto r = c.Exchange(a, p, probe::Request(REQ_READBACK_PENDING, {}, queries));
             ASSERT_EQ(r.size(), 1u);
             EXPECT_EQ(probe::Parse(r[0]).kind, RPL_CONFIG_READBACK) << "the count of two is used up";
         },
         "fault refuse with acknowledge 4"},
        {"refuse@01/01=1:5",
         [](UdpClient& c, std::uint32_t a, std::uint16_t p) {
             // A PID pair in the spec targets requests by their PIDs, and the acknowledge code 5
             // comes back as PID2.
             auto r = c.Exchange(a, p, probe::Request(REQ_STATUS));
             ASSERT_EQ(r.size(), 1u);
             const probe::Reply refusal = probe::Parse(r[0]);
             EXPECT_EQ(refusal.pid1, PID1_RPL_ACK) << "the request of that PID pair is refused";
             EXPECT_EQ(refusal.pid2, 5);
             r = c.Exchange(a, p, probe::Request(REQ_STATUS));
             ASSERT_EQ(r.size(), 1u);
             EXPECT_EQ(probe::Parse(r[0]).kind, RPL_STATUS) << "refused once";
         },
         "fault refuse with acknowledge 5 (REQ_STATUS)"},
        {"disconnect=2",
         [](UdpClient& c, std::uint32_t a, std::uint16_t p) {
             // disconnect=2 lets two replies through, then the link closes and the third request
             // goes unanswered.
             EXPECT_EQ(c.Exchange(a, p, probe::Request(REQ_STATUS)).size(), 1u);
             EXPECT_EQ(c.Exchange(a, p, probe::Request(REQ_STATUS)).size(), 1u);
             EXPECT_TRUE(c.Exchange(a, p, probe::Request(REQ_STATUS), 1, 150).empty());
         },
         "link closed (injected disconnect)"},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.spec);
        auto o = UdpOptions();
        o.fault = t.spec;
        Running s(o);
        ASSERT_TRUE(s.started);
        UdpClient c;
        t.check(c, s.Address(), s.Port());
        // Every fault must also leave its mark in the request log.
        EXPECT_GE(CountLines(s.sim.Log(), t.logged), 1);
    }
}

TEST(SimFaults, ProbabilitiesFollowTheSeed)
{
    auto dropped = [](std::uint64_t seed) {
        auto o = UdpOptions();
        // A 25% drop chance over 60 requests averages 15 losses. The bounds of 3 and 32 catch a
        // chance that is never applied or applied far too often.
        o.fault = "drop=25%";
        o.seed = seed;
        Running s(o);
        UdpClient c;
        int lost = 0;
        for (int i = 0; i < 60; ++i) {
            // 40 ms per exchange keeps the 60 requests short, since an answered request returns as
            // soon as its reply arrives.
            if (c.Exchange(s.Address(), s.Port(), probe::Request(REQ_PID_F1_00), 1, 40).empty())
                ++lost;
        }
        // The number of lost replies must equal the number of logged drops.
        EXPECT_EQ(CountLines(s.sim.Log(), "fault drop"), lost);
        return lost;
    };
    const int a = dropped(11);
    EXPECT_GT(a, 3);
    EXPECT_LT(a, 32);
    // The same seed must give the same losses, so the random faults are reproducible.
    EXPECT_EQ(dropped(11), a);
}

TEST_F(SimPty, ADisconnectHangsUpTheSerialLine)
{
    sim::SimOptions o;
    o.pty = dir.File("ttyDPP");
    o.fault = "disconnect=1";
    Running s(o);
    ASSERT_TRUE(s.started);
    SerialClient port(o.pty);
    EXPECT_EQ(probe::Parse(port.Exchange(probe::Request(REQ_STATUS))).kind, RPL_STATUS);
    // After the single allowed reply, the simulator hangs up the terminal within 2 s.
    EXPECT_TRUE(port.HangsUp(2000));
    EXPECT_TRUE(s.sim.Pty()->Closed());
}

TEST(SimLog, EveryRequestIsWrittenWithItsKindAndText)
{
    testsupport::TempDir dir;
    auto o = UdpOptions();
    o.log = dir.File("requests.log");
    {
        // The simulator lives in an inner scope, so it is destroyed before the log file is read.
        Running s(o);
        ASSERT_TRUE(s.started);
        UdpClient c;
        c.Exchange(s.Address(), s.Port(), probe::Request(REQ_STATUS));
        c.Exchange(s.Address(), s.Port(), probe::Request(REQ_CONFIG_TEXT, {}, "MCAC=512;"));
        c.Exchange(s.Address(), s.Port(), probe::Request(REQ_AUX_NEXT_SAMPLE));
    }
    std::ifstream in(o.log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    auto has = [&](const std::string& needle) {
        for (const auto& l : lines)
            if (l.find(needle) != std::string::npos)
                return true;
        return false;
    };
    // Each line names the PID pair in hex and the request kind, followed by the text in quotes or
    // the data bytes in hex. The endpoint line shows the transport and its address.
    EXPECT_TRUE(has(" 01/01 REQ_STATUS"));
    EXPECT_TRUE(has(" 20/02 REQ_CONFIG_TEXT \"MCAC=512;\""));
    EXPECT_TRUE(has(" F0/89 REQ_AUX_NEXT_SAMPLE 02 01"));
    EXPECT_TRUE(has("udp 127.0.0.1:"));
}
