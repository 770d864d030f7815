/*
 * Tests for CDppPacketBuilder, which turns a request kind plus the inputs held by a BuilderInputs
 * fixture (device profile, decoded status, pending configuration text) into a framed transmit
 * packet; it also checks raw packets, copies command text and reads configuration text files.
 * Builds go through the Build helper. It pre-fills an oversized buffer with a marker, so a refused
 * request can be shown to leave the buffer untouched and a built one not to write past the length
 * its header announces. The builder is made once per test from the fixture and sees later changes
 * to the fixture's fields, so tests change the model, status or pending text between builds
 * without rebuilding it.
 */
#include "device/DppPacketBuilder.h"
#include "tests/device/ProtocolFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

using devicetest::Bytes;
using devicetest::Frame;
using devicetest::BuilderInputs;
using devicetest::MakeBytes;
using devicetest::TextBytes;

namespace {

// Marker byte for unwritten buffer space; every "nothing was written" check compares against it.
constexpr std::uint8_t kUntouched = 0xCC;

// The request out of a transmit buffer, or an empty vector when nothing was
// built (the buffer must then be untouched).
Bytes Build(const CDppPacketBuilder& b, int kind)
{
    // Eight spare bytes past the largest packet let the byte just after a full-size packet be read
    // at out[total] to catch an overrun.
    std::array<std::uint8_t, DPP_TX_PACKET_SIZE + 8> out;
    out.fill(kUntouched);
    // The marker check only runs on the refusal path, because a built packet legitimately
    // overwrites the front of the buffer.
    if (!b.BuildRequest(out.data(), kind)) {
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t v) { return v == kUntouched; }))
            << "kind " << kind << " wrote into the buffer without building";
        return {};
    }
    // Bytes 4 and 5 hold the data length, high byte first; adding 6 header bytes and 2 checksum
    // bytes gives the packet size. For example, a length field of 00 07 gives 15 bytes.
    const std::size_t total = (out[4] << 8 | out[5]) + 8u;
    EXPECT_LE(total, DPP_TX_PACKET_SIZE);
    // The first byte after the packet must still hold the marker, or the builder wrote more than
    // its header claims.
    EXPECT_EQ(out[total], kUntouched) << "kind " << kind << " wrote past its packet";
    return Bytes(out.begin(), out.begin() + static_cast<long>(total));
}

std::string DataText(const Bytes& packet)
{
    // Drops the 6-byte header and the 2-byte checksum, leaving only the data, which for
    // configuration requests is the command text.
    return std::string(packet.begin() + 6, packet.end() - 2);
}

// The fixture gives each test a fresh set of inputs and a builder tied to them.
class PacketBuilderTest : public ::testing::Test {
protected:
    BuilderInputs in;
    // Declared after in, so the inputs exist before Builder() is called; later edits to in reach
    // this builder, as every test here relies on.
    CDppPacketBuilder builder = in.Builder();
};

} // namespace

TEST_F(PacketBuilderTest, WorkedExamplesAreBuiltByteForByte)
{
    // The last two bytes are 0x10000 minus the sum of the other bytes: F5+FA+01+01 = 0x1F1, and
    // 0x10000 − 0x1F1 = 0xFE0F.
    EXPECT_EQ(Build(builder, REQ_STATUS), MakeBytes({0xF5, 0xFA, 0x01, 0x01, 0x00, 0x00, 0xFE, 0x0F}));
    EXPECT_EQ(Build(builder, REQ_SPECTRUM_STATUS), MakeBytes({0xF5, 0xFA, 0x02, 0x03, 0x00, 0x00, 0xFE, 0x0C}));
    EXPECT_EQ(Build(builder, REQ_ENABLE_MCA), MakeBytes({0xF5, 0xFA, 0xF0, 0x02, 0x00, 0x00, 0xFD, 0x1F}));
    EXPECT_EQ(Build(builder, REQ_NETFINDER_PACKET), MakeBytes({0xF5, 0xFA, 0x03, 0x07, 0x00, 0x00, 0xFE, 0x07}));

    in.strPendingConfig = "";
    // An empty configuration text still builds a packet, with a zero length field.
    EXPECT_EQ(Build(builder, REQ_CONFIG_TEXT), MakeBytes({0xF5, 0xFA, 0x20, 0x02, 0x00, 0x00, 0xFD, 0xEF}));

    // The read-back of MCAC, typed in lower case, goes out upper-cased.
    in.strPendingConfig = "mcac=?;";
    // The length field is 00 07 for the seven characters of "MCAC=?;"; the data is the upper-cased
    // text.
    EXPECT_EQ(Build(builder, REQ_READBACK_PENDING),
              MakeBytes({0xF5, 0xFA, 0x20, 0x03, 0x00, 0x07, 0x4D, 0x43, 0x41, 0x43, 0x3D, 0x3F, 0x3B, 0xFC, 0x1C}));
    EXPECT_EQ(in.strPendingConfig, "mcac=?;") << "the pending text itself is never changed";
}

// Pins the complete map from request kind to its two identifier bytes and data length, and shows
// that every other kind is refused.
TEST_F(PacketBuilderTest, TheRequestTableHasExactlyItsRows)
{
    struct Row {
        int kind;
        int pid1;
        int pid2;
        // Texts have a length that depends on the model and on the pending text, so only their
        // identifiers are checked.
        int len; // -1: a text
    };
    const Row rows[] = {
        {0, 0x01, 0x01, 0},   {3, 0x02, 0x03, 0},   {4, 0x02, 0x04, 0},   {10, 0x03, 0x01, 0},
        {11, 0x03, 0x02, 0},  {12, 0x03, 0x03, 0},  {13, 0x03, 0x04, 0},  {14, 0x03, 0x05, 0},
        {15, 0x03, 0x07, 0},  {22, 0x20, 0x02, -1}, {23, 0x20, 0x02, -1}, {24, 0x20, 0x03, -1},
        {25, 0x20, 0x03, -1}, {26, 0x20, 0x03, -1}, {27, 0x20, 0x03, -1}, {28, 0x30, 0x01, 2},
        {32, 0x30, 0x05, 2},  {36, 0x30, 0x09, 2},  {40, 0xF0, 0x02, 0},  {41, 0xF0, 0x03, 0},
        {42, 0xF0, 0x04, 0},  {44, 0xF0, 0x06, 0},  {62, 0xF1, 0x00, 0},  {63, 0xF0, 0x89, 2},
        {64, 0x03, 0x0A, 0},  {65, 0xF0, 0x89, 2},
    };
    // A nonempty pending text, so the kinds that carry it have something to send.
    in.strPendingConfig = "MCAC=1024;";
    std::set<int> withRow;
    for (const Row& r : rows) {
        withRow.insert(r.kind);
        const Bytes p = Build(builder, r.kind);
        ASSERT_FALSE(p.empty()) << "kind " << r.kind;
        EXPECT_EQ(p[2], r.pid1) << "kind " << r.kind;
        EXPECT_EQ(p[3], r.pid2) << "kind " << r.kind;
        if (r.len >= 0) {
            EXPECT_EQ(p.size(), r.len + 8u) << "kind " << r.kind;
        }
        // Every built packet must pass the same validation that raw packets are held to.
        EXPECT_TRUE(CDppPacketBuilder::CheckRawPacket(p.data(), p.size())) << "kind " << r.kind;
    }
    // Kinds without a row, those of the data requests, negative kinds and
    // kinds past the table build nothing.
    for (int kind = -3; kind <= 70; ++kind) {
        // Only kinds absent from the table are expected to fail; the loop deliberately runs past
        // both ends of the table.
        if (!withRow.count(kind)) {
            EXPECT_TRUE(Build(builder, kind).empty()) << "kind " << kind;
        }
    }
    // The extreme int values check that out-of-range kinds are refused rather than used as an
    // index.
    EXPECT_TRUE(Build(builder, 0x7FFFFFFF).empty());
    EXPECT_TRUE(Build(builder, -0x7FFFFFFF - 1).empty());
}

TEST_F(PacketBuilderTest, FixedWordsAreFourDistinctWordsAndKinds28And32ShareOne)
{
    auto word = [&](int kind) {
        const Bytes p = Build(builder, kind);
        // Only a 10-byte packet (two data bytes) carries a word; anything else yields −1, which
        // also keeps a missing packet from matching a real word.
        return p.size() == 10 ? (p[6] << 8 | p[7]) : -1;
    };
    EXPECT_EQ(word(REQ_PID_30_01), DPP_FIXED_WORD_A);
    EXPECT_EQ(word(REQ_PID_30_05), DPP_FIXED_WORD_A);
    EXPECT_EQ(word(REQ_PID_30_09), DPP_FIXED_WORD_B);
    EXPECT_EQ(word(REQ_AUX_SCOPE_TRIGGER), DPP_FIXED_WORD_C);
    EXPECT_EQ(word(REQ_AUX_NEXT_SAMPLE), DPP_FIXED_WORD_D);
    // Four distinct values from these four kinds, together with 28 and 32 matching above, show
    // that exactly four different words are in use.
    const std::set<int> words{word(28), word(36), word(63), word(65)};
    EXPECT_EQ(words.size(), 4u);
    // The word goes out high byte first, inside a normal frame.
    EXPECT_EQ(Build(builder, REQ_PID_30_01), Frame(0x30, 0x01, MakeBytes({DPP_FIXED_WORD_A >> 8, DPP_FIXED_WORD_A & 0xFF})));
}

TEST_F(PacketBuilderTest, ReadbackListsHaveTheirLengthsPerModel)
{
    in.Profile().device_type = MODEL_ORVELD;
    // The standard read-back list depends on device_type, so the model is set before each build.
    const Bytes orvelD = Build(builder, REQ_READBACK_STANDARD);
    EXPECT_EQ(DataText(orvelD),
              "CLCK=?;TPEA=?;GAIA=?;GAIN=?;MCAS=?;MCAC=?;INOF=?;THSL=?;TFLA=?;THFA=?;DACO=?;DACF=?;AUO1=?;"
              "PRET=?;PRER=?;PREL=?;PREC=?;HVSE=?;SCOE=?;SCOT=?;SCOG=?;");
    // 147 characters are 21 commands of seven characters each.
    EXPECT_EQ(orvelD.size(), 147u + 8u);

    for (int model : {0, 5, 6, 7, 9, 10}) {
        in.Profile().device_type = model;
        const Bytes p = Build(builder, REQ_READBACK_STANDARD);
        // 133 characters are 19 commands, which is the OrvelD list without GAIA and PREL.
        EXPECT_EQ(p.size(), 133u + 8u) << "model " << model;
        EXPECT_EQ(DataText(p).find("GAIA"), std::string::npos);
        EXPECT_EQ(DataText(p).find("PREL"), std::string::npos);
    }

    const Bytes sca = Build(builder, REQ_READBACK_SCA);
    // 231 characters are 33 commands of seven characters each.
    EXPECT_EQ(sca.size(), 231u + 8u);
    EXPECT_EQ(DataText(sca).substr(0, 35), "SCAW=?;SCAI=1;SCAL=?;SCAH=?;SCAO=?;");
    // The last 28 characters are the final four commands, which belong to channel 8.
    EXPECT_EQ(DataText(sca).substr(231 - 28), "SCAI=8;SCAL=?;SCAH=?;SCAO=?;");

    in.Profile().device_type = MODEL_TQ4G;
    const std::string tq4g = DataText(Build(builder, REQ_READBACK_FULL));
    // The full list for TQ4G includes SCTC but leaves out INOF.
    EXPECT_NE(tq4g.find("SCTC=?;"), std::string::npos);
    EXPECT_EQ(tq4g.find("INOF=?;"), std::string::npos);

    in.Profile().device_type = MODEL_ORVELD;
    EXPECT_EQ(DataText(Build(builder, REQ_READBACK_FULL)), builder.GetOrvelDReadbackCommands());
    // The OrvelD full list is 30 commands of seven characters each.
    EXPECT_EQ(builder.GetOrvelDReadbackCommands().size(), 30u * 7u);
}

TEST_F(PacketBuilderTest, TheFilteredConfigurationDropsGainKeysByModelAndSetting)
{
    // One total-gain key, one coarse and one fine key, and one key that is always kept.
    const std::string text = "GAIN=20;GAIA=2;GAIF=1.5;MCAC=1024;";
    struct Case {
        int model;
        int coarseFine;
        const char* expected;
    };
    // Each case pairs a model and gain setting with the text the filtered request must send.
    const Case cases[] = {
        {MODEL_ORVELD, 0, "GAIA=2;MCAC=1024;"},          // GAIN removed, then GAIF with the OrvelD keys
        {MODEL_TQ4, 1, "GAIA=2;GAIF=1.5;MCAC=1024;"},    // coarse and fine gains are sent
        {MODEL_TQ4, 0, "GAIN=20;MCAC=1024;"},            // the total gain is sent
        {MODEL_VN2, 0, "GAIN=20;MCAC=1024;"},
    };
    for (const Case& c : cases) {
        in.Profile().device_type = c.model;
        in.Profile().SendCoarseFineGain = c.coarseFine;
        in.strPendingConfig = text;
        // Filtering works on a copy, so the pending text reset at the top of the loop is the same
        // for both builds.
        EXPECT_EQ(DataText(Build(builder, REQ_CONFIG_TEXT_FILTERED)), c.expected) << "model " << c.model;
        // The unfiltered request sends the text exactly as stored, whatever the model.
        EXPECT_EQ(DataText(Build(builder, REQ_CONFIG_TEXT)), text) << "the unfiltered request sends all";
    }
}

TEST_F(PacketBuilderTest, ACommandTypedInLowerCaseIsFilteredLikeOneInUpperCase)
{
    in.Profile().device_type = MODEL_TQ4;
    in.dppStatus.KB7Present = 0;
    // Lower-case keys are matched as upper case, and the output is upper-cased. With KB7Present 0
    // on TQ4, HVSE and TECS are dropped and only MCAC is left.
    in.strPendingConfig = "hvse=100;mcac=512;tecs=220;";
    EXPECT_EQ(DataText(Build(builder, REQ_CONFIG_TEXT_FILTERED)), "MCAC=512;");
    // Upper-casing happens on a copy; the stored text keeps its case.
    EXPECT_EQ(in.strPendingConfig, "hvse=100;mcac=512;tecs=220;");
}

TEST_F(PacketBuilderTest, TheBuilderRefinesTheModelWithTheDecodedStatus)
{
    in.Profile().device_type = MODEL_TQ4;
    in.strPendingConfig = "HVSE=100;PAPZ=5;TECS=220;";
    in.dppStatus.KB7Present = 1;
    in.dppStatus.ExtendedGainTQ4 = 1;
    // With this board configuration PAPZ is kept in both the filtered text and the read-back list.
    in.dppStatus.BoardConfig = 0x3B;
    EXPECT_EQ(DataText(Build(builder, REQ_CONFIG_TEXT_FILTERED)), "HVSE=100;PAPZ=5;TECS=220;");
    EXPECT_NE(builder.GetReadbackCommands().find("PAPZ=?;"), std::string::npos);
    // Changing only BoardConfig drops PAPZ from both, so both are derived from the decoded status
    // at the time of the call.
    in.dppStatus.BoardConfig = 0x3C;
    EXPECT_EQ(DataText(Build(builder, REQ_CONFIG_TEXT_FILTERED)), "HVSE=100;TECS=220;");
    EXPECT_EQ(builder.GetReadbackCommands().find("PAPZ=?;"), std::string::npos);
    // Without KB7Present, all three keys are dropped and the filtered text is empty.
    in.dppStatus.KB7Present = 0;
    EXPECT_EQ(DataText(Build(builder, REQ_CONFIG_TEXT_FILTERED)), "");
}

// A queued part carries its own text: the packet is the one the pending
// text would give, filtered the same way, and the pending text is neither
// read nor changed.
TEST_F(PacketBuilderTest, AConfigurationRequestCarriesTheTextItIsGiven)
{
    in.Profile().device_type = MODEL_TQ4;
    const std::string text = "gain=20;GAIA=2;MCAC=1024;";
    // For each kind, the packet built from the pending text is the reference for the one built
    // from a text given as an argument.
    for (int kind : {REQ_CONFIG_TEXT, REQ_CONFIG_TEXT_FILTERED}) {
        in.strPendingConfig = text;
        const Bytes fromPending = Build(builder, kind);
        // Changing the pending text shows that BuildConfigRequest ignores it and sends the
        // argument instead.
        in.strPendingConfig = "PRET=5;";
        std::array<std::uint8_t, DPP_TX_PACKET_SIZE> out{};
        ASSERT_EQ(builder.BuildConfigRequest(out.data(), kind, text), 1) << kind;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(fromPending.size())), fromPending) << kind;
        EXPECT_EQ(in.strPendingConfig, "PRET=5;");
    }
    std::array<std::uint8_t, DPP_TX_PACKET_SIZE> out;
    out.fill(kUntouched);
    // Only the two configuration requests carry a text of the caller's, and
    // no more than one request holds.
    EXPECT_EQ(builder.BuildConfigRequest(out.data(), REQ_READBACK_PENDING, "PRET=?;"), 0);
    EXPECT_EQ(builder.BuildConfigRequest(out.data(), REQ_STATUS, "PRET=5;"), 0);
    // 513 characters exceeds the 512-byte data limit.
    EXPECT_EQ(builder.BuildConfigRequest(out.data(), REQ_CONFIG_TEXT, std::string(513, 'A')), 0);
    // None of the three refused calls wrote any byte.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t v) { return v == kUntouched; }));
}

TEST_F(PacketBuilderTest, ATextOver512BytesIsRefusedAndOneOf512IsFramed)
{
    std::string text;
    // Adds 10-character commands until the text reaches 520 characters. It is then cut to 511 and
    // closed with a semicolon, giving exactly 512.
    while (text.size() < 512)
        text += "MCAC=1024;";
    text.resize(511);
    text += ";";
    in.strPendingConfig = text;
    const Bytes full = Build(builder, REQ_CONFIG_TEXT);
    // 512 data bytes plus 8 framing bytes fill the transmit packet exactly.
    ASSERT_EQ(full.size(), DPP_TX_PACKET_SIZE);
    // The length field for 512 is 02 00.
    EXPECT_EQ(full[4], 0x02);
    EXPECT_EQ(full[5], 0x00);
    EXPECT_TRUE(CDppPacketBuilder::CheckRawPacket(full.data(), full.size()));

    // One more character makes 513. Every kind that carries the pending text refuses it, including
    // the read-back kind.
    in.strPendingConfig = text + "A";
    for (int kind : {REQ_CONFIG_TEXT, REQ_CONFIG_TEXT_FILTERED, REQ_READBACK_PENDING})
        EXPECT_TRUE(Build(builder, kind).empty()) << "kind " << kind;

    PACKET_OUT record;
    // A record announcing 513 data bytes is refused before anything is written.
    record.LEN = 513;
    std::array<std::uint8_t, 600> out;
    out.fill(kUntouched);
    EXPECT_EQ(CDppPacketBuilder::BuildPacket(record, out.data()), 0);
    EXPECT_EQ(out[0], kUntouched);
}

TEST_F(PacketBuilderTest, TheMiscDataWriteIsAlways520BytesAndNeedsAWholeBlock)
{
    Bytes block(512);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 7);
    std::array<std::uint8_t, DPP_TX_PACKET_SIZE> out{};
    ASSERT_EQ(builder.BuildDataRequest(out.data(), REQ_WRITE_MISC_DATA, block.data(), block.size()), 1);
    // The block goes out unchanged as the data of an F0 09 frame.
    EXPECT_EQ(Bytes(out.begin(), out.end()), Frame(0xF0, 0x09, block));

    out.fill(kUntouched);
    // Anything short of a whole 512-byte block is refused, as is a kind other than the misc write
    // or a null data pointer.
    EXPECT_EQ(builder.BuildDataRequest(out.data(), REQ_WRITE_MISC_DATA, block.data(), 511), 0);
    EXPECT_EQ(builder.BuildDataRequest(out.data(), REQ_STATUS, block.data(), block.size()), 0);
    EXPECT_EQ(builder.BuildDataRequest(out.data(), REQ_WRITE_MISC_DATA, nullptr, 512), 0);
    EXPECT_EQ(out[0], kUntouched);
}

TEST_F(PacketBuilderTest, ARawPacketPassesUnchangedOnlyWhenWholeChecked8To12Bytes)
{
    std::array<std::uint8_t, DPP_TX_PACKET_SIZE> out;
    // Refills the buffer before each call, so a later refusal can be shown not to have written.
    auto raw = [&](const Bytes& p, std::size_t size) {
        out.fill(kUntouched);
        return builder.BuildDataRequest(out.data(), REQ_RAW_PACKET, p.data(), size);
    };
    // Sync bytes are summed, not tested: a packet that starts 00 FA passes
    // with the checksum of its own bytes.
    Bytes eight = MakeBytes({0x00, 0xFA, 0x30, 0x01, 0x00, 0x00});
    // The sum of the six bytes is 0xFA + 0x30 + 0x01 = 0x12B, so the checksum is 0x10000 − 0x12B =
    // 0xFED5.
    const unsigned chk = (0x10000u - (0xFAu + 0x30u + 0x01u)) & 0xFFFFu;
    eight.push_back(static_cast<std::uint8_t>(chk >> 8));
    eight.push_back(static_cast<std::uint8_t>(chk & 0xFF));
    ASSERT_TRUE(CDppPacketBuilder::CheckRawPacket(eight.data(), eight.size()));
    EXPECT_EQ(raw(eight, eight.size()), 1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), eight);
    // Only the eight given bytes are copied; nothing is added after them.
    EXPECT_EQ(out[8], kUntouched);

    const Bytes twelve = Frame(0xF0, 0x89, MakeBytes({1, 2, 3, 4}));
    EXPECT_EQ(raw(twelve, twelve.size()), 1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 12), twelve);

    const Bytes thirteen = Frame(0xF0, 0x89, MakeBytes({1, 2, 3, 4, 5}));
    ASSERT_TRUE(CDppPacketBuilder::CheckRawPacket(thirteen.data(), thirteen.size()));
    // A 13-byte packet is well formed, but raw passing accepts at most 12 bytes.
    EXPECT_EQ(raw(thirteen, thirteen.size()), 0);

    Bytes bad = twelve;
    // Flipping the lowest bit of the last checksum byte makes the sum fail.
    bad[11] ^= 1;
    EXPECT_EQ(raw(bad, bad.size()), 0);
    EXPECT_EQ(raw(twelve, 11), 0) << "fewer bytes than the packet announces";
    EXPECT_EQ(raw(twelve, 4), 0) << "not even a header";
    // None of the refused raw packets wrote any byte.
    EXPECT_EQ(out[0], kUntouched);
}

TEST(PacketFrameTest, CheckRawPacketReadsOnlyTheBytesAvailable)
{
    const Bytes p = Frame(0x80, 0x01, Bytes(64, 0x11));
    EXPECT_TRUE(CDppPacketBuilder::CheckRawPacket(p.data(), p.size()));
    // Only the length the header announces is checked, so a larger size still passes and extra
    // bytes are not read.
    EXPECT_TRUE(CDppPacketBuilder::CheckRawPacket(p.data(), p.size() + 100));
    // A header that announces more than there is: refused without reading it.
    Bytes header = MakeBytes({0xF5, 0xFA, 0x80, 0x01, 0x7F, 0xFF});
    EXPECT_FALSE(CDppPacketBuilder::CheckRawPacket(header.data(), header.size()));
    // One byte short of the announced length fails.
    EXPECT_FALSE(CDppPacketBuilder::CheckRawPacket(p.data(), p.size() - 1));
    EXPECT_FALSE(CDppPacketBuilder::CheckRawPacket(nullptr, 0));
}

TEST(PacketFrameTest, CopyCommandTextCopiesTheFirstBytesOnly)
{
    std::array<unsigned char, 8> dest;
    dest.fill('#');
    // A count of zero copies nothing and returns 0.
    EXPECT_EQ(CDppPacketBuilder::CopyCommandText(dest.data(), "MCAC=?;", 0), 0);
    EXPECT_EQ(dest[0], '#');
    // Four bytes are copied and returns 1; dest[4] keeps '#', so no terminator is added.
    EXPECT_EQ(CDppPacketBuilder::CopyCommandText(dest.data(), "MCAC=?;", 4), 1);
    EXPECT_EQ(std::string(dest.begin(), dest.begin() + 5), "MCAC#");
    dest.fill('#');
    // The copy stops at the end of the shorter source; dest[2] keeps '#', so no terminator is
    // written there either.
    EXPECT_EQ(CDppPacketBuilder::CopyCommandText(dest.data(), "AB", 6), 1);
    EXPECT_EQ(std::string(dest.begin(), dest.begin() + 3), "AB#");
}

TEST_F(PacketBuilderTest, TheShortReadbackListFollowsTheGainSettingAndModel)
{
    in.Profile().device_type = MODEL_TQ4;
    // Setting 0 lists the total gain, GAIN. On TQ4 the last command is INOF.
    EXPECT_EQ(builder.GetShortReadbackCommands(0),
              "CLCK=?;TPEA=?;GAIN=?;RESL=?;TFLA=?;TPFA=?;PURE=?;RTDE=?;MCAS=?;MCAC=?;SOFF=?;AINP=?;INOF=?;");
    in.Profile().device_type = MODEL_WK5;
    // Setting 1 lists the fine gain, GAIF, in place of GAIN. On WK5 the last command is GAIA in
    // place of INOF.
    EXPECT_EQ(builder.GetShortReadbackCommands(1),
              "CLCK=?;TPEA=?;GAIF=?;RESL=?;TFLA=?;TPFA=?;PURE=?;RTDE=?;MCAS=?;MCAC=?;SOFF=?;AINP=?;GAIA=?;");
}

TEST(ConfigurationTextFileTest, KeepsLettersCommandsUpToTheFirstSemicolon)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("cfg.txt");
    ASSERT_TRUE(testsupport::WriteFile(path,
                                       "mcac=1024; channels\r\n"
                                       "1234=5;\r\n"
                                       " TPEA=1;\r\n"
                                       "no semicolon here\r\n"
                                       ";GAIN=2;\r\n"
                                       "GAIN=20;;extra\n"
                                       "Z;\n"
                                       "x\n"
                                       "thsl=1.5"));
    // Each line keeps its text up to and including the first semicolon, upper-cased. Lines that
    // start with a digit, a space or a semicolon, lines without a semicolon, and the one-letter
    // line "x" are dropped.
    EXPECT_EQ(CDppPacketBuilder::ReadConfigurationTextFile(path), "MCAC=1024;GAIN=20;Z;");
    EXPECT_TRUE(CDppPacketBuilder::FileExists(path));
    EXPECT_FALSE(CDppPacketBuilder::FileExists(dir.File("missing.txt")));
    // A missing file reads as an empty text rather than failing.
    EXPECT_EQ(CDppPacketBuilder::ReadConfigurationTextFile(dir.File("missing.txt")), "");
}

TEST(ConfigurationTextFileTest, StopsBeforeTheCollectedTextReaches512AndSplitsLongLines)
{
    testsupport::TempDir dir;
    // 60 lines of "KEY=VALUE;\r\n": 10 characters each plus one line end.
    std::string file;
    // 60 lines total 660 characters, well beyond the limit, so the cutoff is reached.
    for (int i = 0; i < 60; ++i)
        file += "TPEA=1.25;\r\n";
    ASSERT_TRUE(testsupport::WriteFile(dir.File("long.txt"), file));
    const std::string text = CDppPacketBuilder::ReadConfigurationTextFile(dir.File("long.txt"));
    // A line (11 characters with its line end) is taken only while the
    // collected text plus the line stays below 512: 51 lines.
    EXPECT_EQ(text.size(), 510u);
    // The limit is strict: the text never reaches 512, even though one more 10-character command
    // would have fitted.
    EXPECT_LT(text.size(), 512u);

    // A line longer than one read (255 characters) continues in the next
    // read, which is judged as a line of its own.
    const std::string split = "MCAC=1;" + std::string(248, 'x') + "GAIN=2;\r\n";
    ASSERT_TRUE(testsupport::WriteFile(dir.File("split.txt"), split));
    EXPECT_EQ(CDppPacketBuilder::ReadConfigurationTextFile(dir.File("split.txt")), "MCAC=1;GAIN=2;");
    // With 250 digits, the first read ends after 248 of them. The second read starts "11GAIN=2;",
    // and since it begins with a digit it is dropped.
    const std::string digits = "MCAC=1;" + std::string(250, '1') + "GAIN=2;\r\n";
    ASSERT_TRUE(testsupport::WriteFile(dir.File("split2.txt"), digits));
    EXPECT_EQ(CDppPacketBuilder::ReadConfigurationTextFile(dir.File("split2.txt")), "MCAC=1;");
}
