/*
 * These tests feed frames built by Frame to CDppProtocol and check how the PID pair picks a
 * reply's kind and receive status, what a frame error leaves in the caller's PACKET_IN, how
 * acknowledge codes become text, and how spectrum replies turn into counts and a status block.
 * ParsePacket fills the PACKET_IN it is given and records the kind, which GetParseResult reads
 * back. DecodeSpectrumCounts and CDppStatus::SetRawStatus read an already parsed packet, so a
 * parse always comes first. The simulated device's refusals also go through the parser before
 * RefusalText names them.
 */
#include "device/DppProtocol.h"
#include "device/DppStatus.h"
#include "sim/DeviceModel.h"
#include "sim/SimClock.h"
#include "tests/device/ProtocolFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using devicetest::Bytes;
using devicetest::Frame;
using devicetest::MakeBytes;

namespace {

// One parser and one packet serve every Parse call in a test.
// AFrameErrorKeepsTheFieldsThatWereNotRead relies on this to see what an earlier parse left
// behind.
class ProtocolTest : public ::testing::Test {
protected:
    // rx.size() is the whole length the parser may read. Tests that pass a shorter length call
    // ParsePacket directly.
    WORD Parse(const Bytes& rx) { return parser.ParsePacket(rx.data(), rx.size(), pkt.get()); }

    CDppProtocol parser;
    std::unique_ptr<PACKET_IN> pkt = std::make_unique<PACKET_IN>();
};

} // namespace

// 0x81 is a spectrum only for pid2 1..12, so 0x81/0x00 and 0x81/0x0D are PID errors. Any pid2
// under 0xFF is an acknowledge. 0x82/0x04 parses cleanly yet returns kind 0.
TEST_F(ProtocolTest, RepliesAreClassifiedByTheirPidPair)
{
    struct Case {
        int pid1;
        int pid2;
        WORD kind;
        BYTE status;
    };
    const Case cases[] = {
        {0x80, 0x01, RPL_STATUS, RX_OK},
        {0x80, 0x02, RPL_ERROR, RX_PID_ERROR},
        {0x81, 0x00, RPL_ERROR, RX_PID_ERROR},
        {0x81, 0x0D, RPL_ERROR, RX_PID_ERROR},
        {0x82, 0x00, RPL_ERROR, RX_PID_ERROR},
        {0x82, 0x01, RPL_SCOPE_DATA, RX_OK},
        {0x82, 0x02, RPL_MISC_DATA, RX_OK},
        {0x82, 0x03, RPL_SCOPE_DATA_REARM, RX_OK},
        {0x82, 0x04, 0, RX_OK}, // a good reply without a kind bit
        {0x82, 0x05, RPL_DIAGNOSTIC_DATA, RX_OK},
        {0x82, 0x06, RPL_ERROR, RX_PID_ERROR},
        {0x82, 0x07, RPL_CONFIG_READBACK, RX_OK},
        {0x82, 0x08, RPL_ERROR, RX_PID_ERROR}, // the identity record is read by its callers
        {0x82, 0x0C, RPL_CALIBRATION_DATA, RX_OK},
        {0xFF, 0x00, RPL_ACK, RX_OK},
        {0xFF, 0x05, RPL_ACK, RX_OK},
        {0xFF, 0xFF, RPL_ACK, RX_OK},
        {0x01, 0x01, RPL_ERROR, RX_PID_ERROR}, // a request echoed back
        {0x03, 0x0A, RPL_ERROR, RX_PID_ERROR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(Frame(c.pid1, c.pid2, {})), c.kind) << std::hex << c.pid1 << "/" << c.pid2;
        EXPECT_EQ(pkt->STATUS, c.status) << std::hex << c.pid1 << "/" << c.pid2;
        // The kind returned and the kind kept in the parse result must agree for every case.
        EXPECT_EQ(parser.GetParseResult().ReplyKind, c.kind);
    }
    for (int pid2 = 1; pid2 <= 12; ++pid2)
        EXPECT_EQ(Parse(Frame(0x81, pid2, {})), RPL_SPECTRUM) << pid2;
    // The echoed status request of the worked example.
    EXPECT_EQ(Parse(MakeBytes({0xF5, 0xFA, 0x01, 0x01, 0x00, 0x00, 0xFE, 0x0F})), RPL_ERROR);
    EXPECT_EQ(pkt->STATUS, RX_PID_ERROR);
}

TEST_F(ProtocolTest, AStatusReplyIsAcceptedWithItsData)
{
    // Data bytes 0xA0..0xDF are all distinct, so a copy shifted by even one byte fails the
    // comparison.
    Bytes status(64);
    for (std::size_t i = 0; i < status.size(); ++i)
        status[i] = static_cast<std::uint8_t>(0xA0 + i);
    EXPECT_EQ(Parse(Frame(0x80, 0x01, status)), RPL_STATUS);
    EXPECT_EQ(pkt->STATUS, RX_OK);
    EXPECT_EQ(pkt->PID1, 0x80);
    EXPECT_EQ(pkt->PID2, 0x01);
    EXPECT_EQ(pkt->LEN, 64);
    EXPECT_TRUE(std::equal(status.begin(), status.end(), pkt->DATA));
    EXPECT_EQ(pkt->CHKSUM & 0xFFFF, 0);
}

TEST_F(ProtocolTest, AFrameErrorKeepsTheFieldsThatWereNotRead)
{
    // Fills the packet with a known header and data of 0x11, so later checks can tell which fields
    // an error overwrote.
    ASSERT_EQ(Parse(Frame(0x80, 0x01, Bytes(64, 0x11))), RPL_STATUS);

    // Checksum off by one: the new header is taken, the data is not.
    Bytes bad = Frame(0x82, 0x02, Bytes(10, 0x22));
    bad.back() = static_cast<std::uint8_t>(bad.back() + 1);
    EXPECT_EQ(Parse(bad), RPL_ERROR);
    EXPECT_EQ(pkt->STATUS, RX_CHECKSUM_ERROR);
    EXPECT_EQ(pkt->PID1, 0x82);
    EXPECT_EQ(pkt->PID2, 0x02);
    EXPECT_EQ(pkt->LEN, 10);
    // A checksum error updates PID1, PID2 and LEN but leaves DATA as the previous parse left it.
    EXPECT_EQ(pkt->DATA[0], 0x11);
    EXPECT_EQ(pkt->CHKSUM & 0xFFFF, 1);

    // Refills the packet, this time with 0x33 data, for the errors caught before any field is
    // written.
    ASSERT_EQ(Parse(Frame(0x80, 0x01, Bytes(64, 0x33))), RPL_STATUS);
    // A bad sync byte, a length high byte of 0x80 and a length beyond the
    // bytes given leave the previous header in place.
    Bytes sync = Frame(0x82, 0x02, Bytes(4, 0x44));
    // Either sync byte off by one is a sync error: 0xF4 for 0xF5 here, 0xFB for 0xFA below.
    sync[0] = 0xF4;
    EXPECT_EQ(Parse(sync), RPL_ERROR);
    EXPECT_EQ(pkt->STATUS, RX_SYNC_ERROR);
    Bytes sync2 = Frame(0x82, 0x02, {});
    sync2[1] = 0xFB;
    EXPECT_EQ(Parse(sync2), RPL_ERROR);
    EXPECT_EQ(pkt->STATUS, RX_SYNC_ERROR);

    // Only the six header bytes exist: the parser must not read further.
    const Bytes longHeader = MakeBytes({0xF5, 0xFA, 0x82, 0x02, 0x80, 0x00});
    // A length high byte of 0x80 is refused from the header alone. Only six bytes are passed, so
    // any read past them would overrun.
    EXPECT_EQ(Parse(longHeader), RPL_ERROR);
    EXPECT_EQ(pkt->STATUS, RX_LEN_ERROR);

    // The length 0x7FFF claims 32,767 data bytes, but only three follow.
    const Bytes truncated = MakeBytes({0xF5, 0xFA, 0x82, 0x02, 0x7F, 0xFF, 1, 2, 3});
    EXPECT_EQ(Parse(truncated), RPL_ERROR);
    EXPECT_EQ(pkt->STATUS, RX_LEN_ERROR);

    const Bytes whole = Frame(0x82, 0x02, Bytes(20, 0x55));
    // One byte short leaves the checksum incomplete. Three bytes fall short even of the sync and
    // PID bytes.
    EXPECT_EQ(parser.ParsePacket(whole.data(), whole.size() - 1, pkt.get()), RPL_ERROR);
    EXPECT_EQ(pkt->STATUS, RX_LEN_ERROR);
    EXPECT_EQ(parser.ParsePacket(whole.data(), 3, pkt.get()), RPL_ERROR);
    EXPECT_EQ(pkt->STATUS, RX_LEN_ERROR);

    // After every sync and length error, the header and data are still those of the 0x33 parse.
    EXPECT_EQ(pkt->PID1, 0x80);
    EXPECT_EQ(pkt->PID2, 0x01);
    EXPECT_EQ(pkt->LEN, 64);
    EXPECT_EQ(pkt->DATA[0], 0x33);

    // More bytes than the packet are fine: the parser reads only its own.
    Bytes trailing = Frame(0x82, 0x02, Bytes(20, 0x55));
    trailing.insert(trailing.end(), 30, 0xEE);
    // The 30 trailing 0xEE bytes are ignored, and LEN reports only the frame's own 20.
    EXPECT_EQ(Parse(trailing), RPL_MISC_DATA);
    EXPECT_EQ(pkt->LEN, 20);
}

// The device's acknowledge codes, each by its name, read as the refusal the
// device means by it, after the caller's prefix; a code the device does not
// name reads as an unknown refusal, and an acknowledge that refuses nothing
// has no text at all.
TEST(AckTextTest, EachRefusalReadsAsTheDeviceNamesIt)
{
    // Each named code maps to "prefix: name" plus a tab. The two Ethernet sharing codes read the
    // same.
    const struct {
        std::uint8_t code;
        const char* text;
    } refusals[] = {
        {DPP_ACK_SYNC_ERROR, "Config: Sync Error\t"},
        {DPP_ACK_PID_ERROR, "Config: PID Error\t"},
        {DPP_ACK_LEN_ERROR, "Config: Length Error\t"},
        {DPP_ACK_CHECKSUM_ERROR, "Config: Checksum Error\t"},
        {DPP_ACK_BAD_PARAMETER, "Config: Bad Parameter\t"},
        {DPP_ACK_BAD_HEX_RECORD, "Config: Bad HEX Record\t"},
        {DPP_ACK_UNRECOGNIZED_COMMAND, "Config: Unrecognized Command\t"},
        {DPP_ACK_FPGA_NOT_INITIALIZED, "Config: FPGA not initialized\t"},
        {DPP_ACK_CP2201_NOT_FOUND, "Config: CP2201 not found\t"},
        {DPP_ACK_NO_SCOPE_DATA, "Config: No scope data\t"},
        {DPP_ACK_KB7_NOT_PRESENT, "Config: KB7 not present\t"},
        {DPP_ACK_ETHERNET_SHARING, "Config: Ethernet sharing request\t"},
        {DPP_ACK_ETHERNET_SHARING_2, "Config: Ethernet sharing request\t"},
        {DPP_ACK_CALIBRATION_NOT_PRESENT, "Config: Calibration data not present\t"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(CDppProtocol::GetAckErrorText("Config", r.code), r.text) << int(r.code);
    // None of these numbers reads as a named refusal.
    for (int code : {14, 15, 16, 18, 19, 128, 200, 254, 255})
        EXPECT_EQ(CDppProtocol::GetAckErrorText("Config", static_cast<unsigned char>(code)),
                  "Config: Unrecognized Error\t")
            << code;
    EXPECT_EQ(CDppProtocol::GetAckErrorText("Config", DPP_ACK_OK), "");
    // An empty prefix still keeps the ": " before the text.
    EXPECT_EQ(CDppProtocol::GetAckErrorText("", 255), ": Unrecognized Error\t");
}

// What the simulated device refuses, parsed as a reply and told as the
// session tells a refusal: the text names what went wrong with the request.
TEST(AckTextTest, TheSimulatedDevicesRefusalsReadAsWhatWasWrong)
{
    sim::ManualClock clock;
    sim::DeviceModel tq4(sim::DeviceSpec::ForModel(MODEL_TQ4), clock);
    sim::DeviceSpec bare = sim::DeviceSpec::ForModel(MODEL_ORVELD);
    bare.option = 0;
    sim::DeviceModel orveld(bare, clock);
    // Builds a request packet from a PID pair and optional data, with the data moved in.
    const auto request = [](DppPid pid, Bytes data = {}) {
        sim::Packet p;
        p.pid1 = pid.pid1;
        p.pid2 = pid.pid2;
        p.data = std::move(data);
        return p;
    };
    const struct {
        const char* what;
        sim::DeviceModel& device;
        sim::Packet request;
        const char* told;
    } cases[] = {
        {"misc data of the wrong size", tq4, request(PID_REQ_WRITE_MISC_DATA, Bytes(10, 0x41)),
         "DPP error: Length Error"},
        {"a PID pair no request has", tq4, request(DppPid{0x7E, 0x7E}), "DPP error: PID Error"},
        {"an aux output word the device does not know", tq4, request(PID_REQ_AUX_OUTPUT, MakeBytes({0x12, 0x34})),
         "DPP error: Bad Parameter"},
        {"calibration data of a unit without them", tq4, request(PID_REQ_CALIBRATION_DATA),
         "DPP error: Calibration data not present"},
        {"a command the pocket MCA does not have", orveld, request(PID_REQ_TUNE_FAST_THRESHOLD),
         "DPP error: Unrecognized Command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const sim::Reply reply = c.device.Handle(c.request);
        CDppProtocol parser;
        auto pkt = std::make_unique<PACKET_IN>();
        // Every refusal comes back as an acknowledge reply. RefusalText reads the code from PID2
        // and, unlike GetAckErrorText, adds "DPP error: " with no tab.
        ASSERT_EQ(parser.ParsePacket(reply.bytes.data(), reply.bytes.size(), pkt.get()), RPL_ACK);
        EXPECT_EQ(CDppProtocol::RefusalText(pkt->PID2), c.told);
    }
}

TEST(SpectrumReplyTest, ChannelCountsFollowPid2AndStatusComesWithEvenPid2)
{
    // The count doubles every second pid2, from 256 at 1 and 2 to 8192 at 11 and 12. Index 0 is
    // unused.
    const int expected[13] = {0, 256, 256, 512, 512, 1024, 1024, 2048, 2048, 4096, 4096, 8192, 8192};
    for (int pid2 = 1; pid2 <= 12; ++pid2) {
        EXPECT_EQ(CDppProtocol::GetSpectrumChannels(static_cast<BYTE>(pid2)), expected[pid2]) << pid2;
        EXPECT_EQ(CDppProtocol::SpectrumHasStatus(static_cast<BYTE>(pid2)), pid2 % 2 == 0) << pid2;
    }
}

TEST(SpectrumReplyTest, CountsAreThreeByteLittleEndianAndTheStatusFollowsThem)
{
    auto pkt = std::make_unique<PACKET_IN>();
    CDppProtocol parser;
    // 8192 three-byte counts plus 64 status bytes is 24,640 data bytes. The frame's eight bytes
    // bring it to 24,648, which must equal DPP_RX_BUFFER_SIZE.
    Bytes data(8192 * 3 + 64, 0);
    data[0] = 0x01;
    data[1] = 0x02;
    data[2] = 0x03;
    data[8191 * 3] = 0xFF;
    data[8191 * 3 + 1] = 0xFF;
    data[8191 * 3 + 2] = 0xFF;
    data[8192 * 3 + 39] = DPP_TYPE_WK5; // status byte 39
    const Bytes rx = Frame(0x81, 12, data);
    ASSERT_EQ(rx.size(), DPP_RX_BUFFER_SIZE);
    ASSERT_EQ(parser.ParsePacket(rx.data(), rx.size(), pkt.get()), RPL_SPECTRUM);

    // Filling with 7 shows any channel the decoder failed to write.
    std::vector<UINT> counts(8192, 7);
    ASSERT_EQ(CDppProtocol::DecodeSpectrumCounts(*pkt, counts.data(), 8192), 8192);
    // Little-endian: 0x01 + 0x02 × 256 + 0x03 × 65,536 = 197,121.
    EXPECT_EQ(counts[0], 197121u);
    EXPECT_EQ(counts[1], 0u);
    EXPECT_EQ(counts[8191], 0xFFFFFFu);

    // No byte of a neighbouring channel leaks into a count.
    Bytes busy = data;
    for (std::size_t i = 0; i < 8192 * 3; ++i)
        busy[i] = static_cast<std::uint8_t>(i * 37 + 11);
    auto busyPkt = std::make_unique<PACKET_IN>();
    ASSERT_EQ(parser.ParsePacket(Frame(0x81, 12, busy).data(), DPP_RX_BUFFER_SIZE, busyPkt.get()), RPL_SPECTRUM);
    ASSERT_EQ(CDppProtocol::DecodeSpectrumCounts(*busyPkt, counts.data(), 8192), 8192);
    for (std::size_t c = 0; c < 8192; ++c) {
        const UINT expected = busy[3 * c] | busy[3 * c + 1] << 8 | busy[3 * c + 2] << 16;
        ASSERT_EQ(counts[c], expected) << "channel " << c;
    }

    CDppStatus status;
    // The status is taken from offset 8192 × 3, just after the counts, and DecodeStatus reads the
    // device type from it.
    ASSERT_TRUE(CDppStatus::SetRawStatus(*pkt, 8192 * 3, &status));
    CDppStatus::DecodeStatus(&status);
    EXPECT_EQ(status.DeviceType, DPP_TYPE_WK5);

    // Too little room, too short a reply, or not a spectrum: nothing decoded.
    std::fill(counts.begin(), counts.end(), 7u);
    // A buffer of 4,096 counts is too small for an 8,192-channel reply, so nothing is decoded.
    EXPECT_EQ(CDppProtocol::DecodeSpectrumCounts(*pkt, counts.data(), 4096), 0);
    // One byte short of the 64 status bytes makes both the even-pid2 decode and the status copy
    // fail.
    pkt->LEN = 8192 * 3 + 63;
    EXPECT_EQ(CDppProtocol::DecodeSpectrumCounts(*pkt, counts.data(), 8192), 0);
    EXPECT_FALSE(CDppStatus::SetRawStatus(*pkt, 8192 * 3, &status));
    // Odd pid2 11 needs no status, so the same shortened LEN still holds all 8,192 counts.
    pkt->PID2 = 11; // odd: no status after the counts
    EXPECT_EQ(CDppProtocol::DecodeSpectrumCounts(*pkt, counts.data(), 8192), 8192);
    // 13 is outside the spectrum range 1..12, and a status reply (0x80) is no spectrum at all.
    pkt->PID2 = 13;
    EXPECT_EQ(CDppProtocol::DecodeSpectrumCounts(*pkt, counts.data(), 8192), 0);
    pkt->PID1 = 0x80;
    pkt->PID2 = 2;
    EXPECT_EQ(CDppProtocol::DecodeSpectrumCounts(*pkt, counts.data(), 8192), 0);
    // A status offset at the end of the packet's data buffer is refused.
    EXPECT_FALSE(CDppStatus::SetRawStatus(*pkt, DPP_PACKET_IN_DATA_SIZE, &status));
}
