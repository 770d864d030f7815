// The simulated device, request by request, read back with an independent
// decoder of the protocol.
#include "SimTestUtil.h"

#include "device/DppConstants.h"
#include "sim/SimClock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

using namespace simtest;

namespace {

struct Device {
    // The spec is built by a lambda that is called at once, so the delegating constructor can take
    // a model with the preset flag changed.
    explicit Device(int model = MODEL_TQ4, bool clearOnPreset = false)
        : Device([&] {
              sim::DeviceSpec spec = sim::DeviceSpec::ForModel(model);
              spec.presetClearsEnable = clearOnPreset;
              return spec;
          }())
    {
    }
    explicit Device(const sim::DeviceSpec& spec)
    {
        dev = std::make_unique<sim::DeviceModel>(spec, clock);
        target = TargetOf(spec);
    }
    probe::Reply Ask(int kind, const std::string& text = "") { return simtest::Ask(*dev, kind, text, target); }
    // Also checks that the reply is a status reply before decoding it.
    probe::Status Status()
    {
        const auto r = Ask(REQ_STATUS);
        EXPECT_EQ(r.kind, RPL_STATUS);
        return probe::DecodeStatus(r.data.data());
    }
    // Returns the acknowledge code, 0 for accepted. A reply of another kind fails the test, and
    // its pid2 is returned anyway.
    std::uint8_t AckCode(int kind, const std::string& text = "")
    {
        const auto r = Ask(kind, text);
        EXPECT_EQ(r.kind, RPL_ACK) << "kind " << kind;
        return r.pid2;
    }
    // Sends the text as a pending read-back, so the device answers only the keys named in it.
    std::string Readback(const std::string& text)
    {
        const auto r = Ask(REQ_READBACK_PENDING, text);
        EXPECT_EQ(r.kind, RPL_CONFIG_READBACK);
        return probe::Text(r);
    }
    sim::ManualClock clock;
    std::unique_ptr<sim::DeviceModel> dev;
    probe::Target target;
};

struct KindCase {
    int kind;
    unsigned reply;          // RPL_* word the parser gives
    // -1 skips the code check.
    int ackCode;             // for acknowledges, else -1
};

} // namespace

class EveryModel : public ::testing::TestWithParam<int> {};

// The table runs in order against one device, and the scope rows depend on that order. A plain
// read before arming finds no data, and a re-arm read after arming but before a trigger finds
// none. After the aux trigger the re-arm read gives a trace, and the plain read after it finds the
// scope re-armed but untriggered. The configuration rows send MCAC=2048 and the pending read-back
// asks MCAC=?.
TEST_P(EveryModel, EveryRequestKindIsAnsweredWithItsReplyKind)
{
    const int model = GetParam();
    Device d(model);
    const bool orveld = model == MODEL_ORVELD;
    const KindCase cases[] = {
        {REQ_STATUS, RPL_STATUS, -1},
        {REQ_SPECTRUM_STATUS, RPL_SPECTRUM, -1},
        {REQ_SPECTRUM_STATUS_CLEAR, RPL_SPECTRUM, -1},
        {REQ_SCOPE_DATA, RPL_ACK, DPP_ACK_NO_SCOPE_DATA},
        {REQ_MISC_DATA, RPL_MISC_DATA, -1},
        {REQ_PID_03_04, RPL_PID_82_04, -1},
        {REQ_DIAGNOSTIC_DATA, RPL_DIAGNOSTIC_DATA, -1},
        {REQ_NETFINDER_PACKET, RPL_ERROR, -1},
        {REQ_CONFIG_TEXT, RPL_ACK, 0},
        {REQ_CONFIG_TEXT_FILTERED, RPL_ACK, 0},
        {REQ_READBACK_STANDARD, RPL_CONFIG_READBACK, -1},
        {REQ_READBACK_PENDING, RPL_CONFIG_READBACK, -1},
        {REQ_READBACK_FULL, RPL_CONFIG_READBACK, -1},
        {REQ_READBACK_SCA, RPL_CONFIG_READBACK, -1},
        {REQ_PID_30_01, RPL_ACK, 0},
        {REQ_PID_30_05, RPL_ACK, 0},
        {REQ_PID_30_09, RPL_ACK, 0},
        {REQ_ENABLE_MCA, RPL_ACK, 0},
        {REQ_DISABLE_MCA, RPL_ACK, 0},
        {REQ_ARM_SCOPE_TRIGGER, RPL_ACK, 0},
        {REQ_SCOPE_DATA_REARM, RPL_ACK, DPP_ACK_NO_SCOPE_DATA},  // armed, not yet triggered
        {REQ_AUX_SCOPE_TRIGGER, RPL_ACK, 0},
        {REQ_SCOPE_DATA_REARM, RPL_SCOPE_DATA_REARM, -1},
        {REQ_SCOPE_DATA, RPL_ACK, DPP_ACK_NO_SCOPE_DATA},         // re-armed, not triggered
        {REQ_TUNE_FAST_THRESHOLD, RPL_ACK, orveld ? DPP_ACK_UNRECOGNIZED_COMMAND : 0},
        {REQ_WRITE_MISC_DATA, RPL_ACK, 0},
        {REQ_PID_F1_00, RPL_ACK, 0},
        {REQ_CALIBRATION_DATA, orveld ? RPL_CALIBRATION_DATA : RPL_ACK,
         orveld ? -1 : DPP_ACK_CALIBRATION_NOT_PRESENT},
        {REQ_AUX_NEXT_SAMPLE, RPL_ACK, 0},
    };
    for (const auto& c : cases) {
        const auto r = d.Ask(c.kind, c.kind == REQ_CONFIG_TEXT || c.kind == REQ_CONFIG_TEXT_FILTERED
                                         ? "MCAC=2048;"
                                         : c.kind == REQ_READBACK_PENDING ? "MCAC=?;" : "");
        EXPECT_NE(r.rx, 255) << "kind " << c.kind;
        // The identity packet must still come back with its own PID pair, even though the parser
        // reports a PID error for it.
        if (c.kind == REQ_NETFINDER_PACKET) {
            // The identity packet is no reply kind of the parser; it is read by
            // its own callers.
            EXPECT_EQ(r.rx, RX_PID_ERROR);
            EXPECT_EQ(r.pid1, 0x82);
            EXPECT_EQ(r.pid2, 0x08);
            continue;
        }
        EXPECT_EQ(r.rx, RX_OK) << "kind " << c.kind;
        EXPECT_EQ(r.kind, c.reply) << "kind " << c.kind;
        if (c.ackCode >= 0) {
            EXPECT_EQ(r.pid2, c.ackCode) << "kind " << c.kind;
        }
        // Sizes by kind: 64 status bytes; a spectrum of 3 bytes per channel plus 64 status bytes,
        // with an even pid2; 512 misc bytes; at least 231 diagnostic bytes; 2048 bytes for a
        // trace; 17 calibration bytes on an OrvelD.
        switch (c.kind) {
        case REQ_STATUS: EXPECT_EQ(r.data.size(), 64u); break;
        case REQ_SPECTRUM_STATUS:
            EXPECT_EQ(r.pid2 % 2, 0);
            EXPECT_EQ(r.data.size(), 3u * probe::SpectrumChannels(r.pid2) + 64);
            break;
        case REQ_MISC_DATA: EXPECT_EQ(r.data.size(), 512u); break;
        case REQ_DIAGNOSTIC_DATA: EXPECT_GE(r.data.size(), 231u); break;
        case REQ_SCOPE_DATA_REARM:
            if (r.kind == RPL_SCOPE_DATA_REARM) {
                EXPECT_EQ(r.data.size(), 2048u);
            }
            break;
        case REQ_CALIBRATION_DATA:
            if (orveld) {
                EXPECT_EQ(r.data.size(), 17u);
            }
            break;
        default: break;
        }
    }
    // The configuration text of the table took effect.
    EXPECT_EQ(d.Readback("MCAC=?;"), "MCAC=2048;");
}

// The full read-back must answer every key of the model's full list in the order asked, each with
// a non-empty value. For the standard list, only its leading keys are compared on models other
// than the OrvelD.
TEST_P(EveryModel, FullAndStandardReadbackAnswerEveryKeyTheModelKnows)
{
    const int model = GetParam();
    Device d(model);
    // The full list is made of the keys the model takes: every one is answered,
    // in the order asked.
    const auto full = d.Ask(REQ_READBACK_FULL);
    ASSERT_EQ(full.kind, RPL_CONFIG_READBACK);
    const auto asked = probe::ReadbackItems(probe::FullReadbackList(d.target));
    const auto answered = probe::ReadbackItems(probe::Text(full));
    ASSERT_EQ(answered.size(), asked.size()) << probe::Text(full);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(answered[i].first, asked[i].first);
        EXPECT_FALSE(answered[i].second.empty()) << answered[i].first;
    }
    // The standard list also asks keys that an OrvelD lacks: those are left out.
    const auto standard = probe::ReadbackItems(probe::Text(d.Ask(REQ_READBACK_STANDARD)));
    std::string keys;
    // Each key is followed by a space, so the expected strings end with one.
    for (const auto& [k, v] : standard)
        keys += k + " ";
    if (model == MODEL_ORVELD) {
        EXPECT_EQ(keys, "GAIA MCAS MCAC THSL AUO1 PRER PREL PREC SCOE SCOT SCOG ");
        EXPECT_EQ(keys.find("TPEA"), std::string::npos);
    } else {
        EXPECT_EQ(keys.rfind("CLCK TPEA GAIN MCAS MCAC ", 0), 0u) << keys;
    }
}

// Every test of EveryModel runs once for each of these six models.
INSTANTIATE_TEST_SUITE_P(Models, EveryModel,
                         ::testing::Values(MODEL_TQ4, MODEL_VN2, MODEL_TQ4G, MODEL_ORVELD, MODEL_WK5,
                                           MODEL_TQ4X));

// For each model the status carries the spec's identity fields, the listed high voltage, detector
// value, option byte and flags, and a type field equal to the model constant less 5. The MCA is
// off at start, and a sample changer is present only on the VN2.
TEST(DeviceModel, StatusCarriesTheIdentityAndSettingsOfEachModel)
{
    struct Expect {
        int model;
        double hv;
        double detK;
        bool kb7;
        bool clock80;
        std::uint8_t option;
    };
    const Expect table[] = {
        {MODEL_TQ4, 180, 220, true, true, 0},     {MODEL_VN2, -500, 300, false, false, 1},
        {MODEL_TQ4G, 0, 0, false, false, 0},      {MODEL_ORVELD, 0, 0, false, false, 1},
        {MODEL_WK5, 0, 0, false, false, 0},       {MODEL_TQ4X, -110, 220, true, true, 2},
    };
    for (const auto& e : table) {
        Device d(e.model);
        const auto s = d.Status();
        const auto& spec = d.dev->Spec();
        SCOPED_TRACE(sim::ModelName(e.model));
        EXPECT_EQ(s.type, e.model - 5);
        EXPECT_EQ(s.serial, spec.serial);
        EXPECT_NE(s.serial, 0u);
        EXPECT_EQ(s.firmware, spec.firmware);
        EXPECT_EQ(s.fpga, spec.fpga);
        EXPECT_EQ(s.build, spec.build);
        EXPECT_DOUBLE_EQ(s.hv, e.hv);
        EXPECT_NEAR(s.detectorK, e.detK, 1e-9);
        EXPECT_EQ(s.kb7, e.kb7);
        EXPECT_EQ(s.clock80, e.clock80);
        EXPECT_EQ(s.option, e.option);
        EXPECT_EQ(s.board, spec.boardConfig);
        EXPECT_FALSE(s.mcaEnabled);
        EXPECT_EQ(s.ascPresent, e.model == MODEL_VN2);
    }
    // A new high voltage shows in the status, in half-volt steps, signed.
    Device d;
    // A negative setting comes back negative in the status, so the high voltage is carried signed.
    EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "HVSE=-250;"), 0);
    EXPECT_DOUBLE_EQ(d.Status().hv, -250);
}

TEST(DeviceModel, SpectrumGrowsWhileEnabledAndNotWhileDisabled)
{
    // Five seconds pass before enabling, and nothing is counted in them.
    Device d;
    d.clock.Advance(5);
    auto first = d.Ask(REQ_SPECTRUM_STATUS);
    EXPECT_EQ(Sum(probe::SpectrumCounts(first)), 0u) << "counts before the MCA was enabled";

    EXPECT_EQ(d.AckCode(REQ_ENABLE_MCA), 0);
    d.clock.Advance(1.0);
    const auto a = d.Ask(REQ_SPECTRUM_STATUS);
    d.clock.Advance(1.0);
    const auto b = d.Ask(REQ_SPECTRUM_STATUS);
    const auto ca = probe::SpectrumCounts(a), cb = probe::SpectrumCounts(b);
    const auto sb = probe::SpectrumStatus(b);
    EXPECT_GT(Sum(ca), 1000u);
    EXPECT_GT(Sum(cb), Sum(ca));
    // Every channel is non-decreasing between the reads, so counting only adds.
    for (std::size_t i = 0; i < ca.size(); ++i)
        ASSERT_GE(cb[i], ca[i]) << "channel " << i;
    EXPECT_TRUE(sb.mcaEnabled);
    EXPECT_NEAR(sb.accumulation, 2.0, 1e-9);
    EXPECT_NEAR(sb.real, 2.0, 1e-9);
    // The slow count is what reached the spectrum; the fast count also holds
    // what dead time lost, so the dead time is small and positive.
    EXPECT_EQ(sb.slow, static_cast<double>(Sum(cb)));
    EXPECT_GT(sb.fast, sb.slow);
    EXPECT_LT(1 - sb.slow / sb.fast, 0.1);
    // Near the set rate: 5000 counts/s in, about 2 s.
    EXPECT_NEAR(sb.fast / sb.accumulation, 5000, 500);

    // Three seconds after disabling, the spectrum is unchanged and the accumulation time stays at
    // 2.0.
    EXPECT_EQ(d.AckCode(REQ_DISABLE_MCA), 0);
    d.clock.Advance(3.0);
    const auto c = d.Ask(REQ_SPECTRUM_STATUS);
    EXPECT_EQ(probe::SpectrumCounts(c), cb);
    EXPECT_FALSE(probe::SpectrumStatus(c).mcaEnabled);
    EXPECT_NEAR(probe::SpectrumStatus(c).accumulation, 2.0, 1e-9);
}

TEST(DeviceModel, SpectrumShowsPeaksOnAFallingBackgroundAndRepeatsWithItsSeed)
{
    // Each run builds a fresh model at 50000 counts/s for 10 s, so only the seed differs between
    // runs.
    auto run = [](std::uint64_t seed) {
        sim::ManualClock clock;
        sim::DeviceSpec spec;
        spec.seed = seed;
        spec.rate = 50000;
        sim::DeviceModel dev(spec, clock);
        Ask(dev, REQ_ENABLE_MCA);
        clock.Advance(10);
        return probe::SpectrumCounts(Ask(dev, REQ_SPECTRUM_STATUS));
    };
    const auto a = run(7), b = run(7), c = run(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // The strongest line (at 6.4 % of full scale) stands far above its
    // surroundings, and the background falls from low to high channels.
    const std::size_t peak = static_cast<std::size_t>(0.064 * 1024);
    std::uint32_t local = 0;
    for (std::size_t i = peak - 3; i <= peak + 3; ++i)
        local = std::max(local, a[i]);
    EXPECT_GT(local, 10u * a[peak + 40]);
    // Channels 100 to 199 must hold more than twice the counts of channels 800 to 899.
    std::uint64_t low = 0, high = 0;
    for (std::size_t i = 100; i < 200; ++i)
        low += a[i];
    for (std::size_t i = 800; i < 900; ++i)
        high += a[i];
    EXPECT_GT(low, 2 * high);
}

TEST(DeviceModel, ChannelCountFollowsMcac)
{
    Device d;
    int k = 0;
    // Six doublings from 256 to 8192, with k from 0 to 5. The spectrum pid2 is 2k+2: 2 for 256
    // channels, up to 12 for 8192.
    for (int n = 256; n <= 8192; n *= 2, ++k) {
        EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "MCAC=" + std::to_string(n) + ";"), 0);
        const auto r = d.Ask(REQ_SPECTRUM_STATUS);
        EXPECT_EQ(r.pid1, 0x81);
        EXPECT_EQ(r.pid2, 2 * k + 2);
        EXPECT_EQ(probe::SpectrumChannels(r.pid2), n);
        EXPECT_EQ(r.data.size(), 3u * n + 64);
    }
    // A count that is not one of the doublings is refused, and the last accepted count of 8192
    // stays.
    EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "MCAC=1000;"), DPP_ACK_BAD_PARAMETER);
    EXPECT_EQ(d.Readback("MCAC=?;"), "MCAC=8192;");
}

TEST(DeviceModel, ReadbackKeepsRequestOrderEchoesScaSelectionAndOmitsUnknownKeys)
{
    Device d;
    // Unknown ABCD and VOLU, which a TQ4 lacks, are left out. The other keys keep the order asked
    // and show their defaults.
    EXPECT_EQ(d.Readback("MCAC=?;TPEA=?;ABCD=?;GAIN=?;VOLU=?;"), "MCAC=1024;TPEA=4.800;GAIN=18.250;");
    // The pending command text itself (values, not '?') reads back current values.
    EXPECT_EQ(d.Readback("TPEA=9.6;"), "TPEA=4.800;");

    // SCAI=3 selects the third SCA, so the limits and output that follow apply only to it.
    EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "SCAW=1000;SCAI=3;SCAO=HIGH;SCAL=100;SCAH=200;"), 0);
    const auto sca = probe::ReadbackItems(probe::Text(d.Ask(REQ_READBACK_SCA)));
    // 33 items: SCAW, then SCAI, SCAL, SCAH and SCAO for each of the eight SCAs.
    ASSERT_EQ(sca.size(), 33u);
    EXPECT_EQ(sca[0], (std::pair<std::string, std::string>{"SCAW", "1000"}));
    for (int n = 1; n <= 8; ++n) {
        // Each SCA's group starts one item after SCAW, four items apart; SCA 3 starts at item 9.
        const std::size_t at = 1 + 4 * (n - 1);
        EXPECT_EQ(sca[at].first, "SCAI");
        EXPECT_EQ(sca[at].second, std::to_string(n));
        EXPECT_EQ(sca[at + 1].first, "SCAL");
        EXPECT_EQ(sca[at + 1].second, n == 3 ? "100" : "0");
        EXPECT_EQ(sca[at + 2].second, n == 3 ? "200" : "1023");
        EXPECT_EQ(sca[at + 3].second, n == 3 ? "HIGH" : "OFF");
    }
}

// The rows run against one device, so each row sees what earlier rows set. Items are checked one
// by one: in "ABCD=1;GAIN=30;" the unknown key draws UNRECOGNIZED_COMMAND, yet GAIN=30 still takes
// effect and stays through the refused "GAIN;". RESC=Y restores the defaults, and PREC=0 reads
// back as OFF.
TEST(DeviceModel, ConfigurationTextsAreCheckedItemByItem)
{
    Device d;
    struct Case {
        const char* text;
        std::uint8_t ack;
        const char* query;
        const char* readback;
    };
    const Case table[] = {
        {"TPEA=2.4;PRET=10;", 0, "TPEA=?;PRET=?;", "TPEA=2.400;PRET=10.0;"},
        {"tpea=3.2us;", 0, "TPEA=?;", "TPEA=3.200;"},           // case and unit are tolerated
        {"PRET=OFF;PREC=0;", 0, "PRET=?;PREC=?;", "PRET=OFF;PREC=OFF;"},
        {"ABCD=1;GAIN=30;", DPP_ACK_UNRECOGNIZED_COMMAND, "GAIN=?;", "GAIN=30.000;"},
        {"VOLU=ON;", DPP_ACK_UNRECOGNIZED_COMMAND, "VOLU=?;", ""},  // a TQ4 has no speaker
        {"MCAC=300;", DPP_ACK_BAD_PARAMETER, "MCAC=?;", "MCAC=1024;"},
        {"HVSE=5000;", DPP_ACK_BAD_PARAMETER, "HVSE=?;", "HVSE=180;"},
        {"GAIN;", DPP_ACK_BAD_PARAMETER, "GAIN=?;", "GAIN=30.000;"},
        {"", 0, "MCAS=?;", "MCAS=NORM;"},
        {"RESC=Y;", 0, "TPEA=?;GAIN=?;PRET=?;", "TPEA=4.800;GAIN=18.250;PRET=OFF;"},
    };
    for (const auto& c : table) {
        EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, c.text), c.ack) << c.text;
        EXPECT_EQ(d.Readback(c.query), c.readback) << c.text;
    }
}

namespace {

// A unit's amplifier as its operator knows it: the coarse gain's steps
// (GAIA 1..n), and the ranges of the total (GAIN) and fine (GAIF) gains.
struct GainCase {
    const char* unit;
    int model;
    std::uint8_t firmware;  // 0: the model's usual unit
    int steps;
    double totalMin, totalMax; // 0, 0: no total and fine gain (the OrvelD's input range only)
    double fineMin, fineMax;
};

// The rows give each unit's coarse steps, the total gain range, and the fine gain range, in that
// order.
const GainCase kGainCases[] = {
    {"TQ4 with the extended gain board", MODEL_TQ4, 0, 24, 0.75, 250, 0.75, 1.25},
    {"TQ4 on firmware 6.07", MODEL_TQ4, 0x67, 16, 0.75, 150, 0.75, 1.25},
    {"VN2", MODEL_VN2, 0, 28, 0.75, 500, 0.75, 1.25},
    {"TQ4G", MODEL_TQ4G, 0, 4, 1.0, 10, 0.75, 1.25},
    {"OrvelD", MODEL_ORVELD, 0, 2, 0, 0, 0, 0},
    {"WK5", MODEL_WK5, 0, 4, 1.0, 10, 0.75, 1.25},
    {"TQ4-X with the extended gain option", MODEL_TQ4X, 0, 6, 3.0, 150, 0.6, 1.4},
};

struct Gains {
    std::string coarse, fine, total;
};

// Three decimals is the form in which the device reads gains back, so values can be compared as
// text.
std::string Fixed3(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// Reads the three gains back and checks each against the unit's ranges.
Gains ReadGainsWithinRanges(Device& d, const GainCase& c)
{
    Gains g;
    // A key the device does not answer leaves its string empty.
    for (const auto& [key, value] : probe::ReadbackItems(d.Readback("GAIA=?;GAIF=?;GAIN=?;"))) {
        if (key == "GAIA")
            g.coarse = value;
        else if (key == "GAIF")
            g.fine = value;
        else if (key == "GAIN")
            g.total = value;
    }
    char* end = nullptr;
    // The whole string must be digits, because end must reach the terminator; "2.5" or an empty
    // value fails.
    const long step = std::strtol(g.coarse.c_str(), &end, 10);
    EXPECT_TRUE(!g.coarse.empty() && *end == 0 && step >= 1 && step <= c.steps) << "GAIA=" << g.coarse;
    if (c.totalMax == 0) {
        // Concatenating the two strings checks that both are absent at once.
        EXPECT_EQ(g.fine + g.total, "") << "no total or fine gain";
        return g;
    }
    const double fine = std::strtod(g.fine.c_str(), nullptr);
    const double total = std::strtod(g.total.c_str(), nullptr);
    EXPECT_TRUE(fine >= c.fineMin && fine <= c.fineMax) << "GAIF=" << g.fine;
    EXPECT_TRUE(total >= c.totalMin && total <= c.totalMax) << "GAIN=" << g.total;
    return g;
}

} // namespace

// Every gain the device starts with, takes and reads back lies within its
// model's ranges, and values outside them are refused; the total and its
// parts are set together.
TEST(DeviceModel, GainsStayWithinTheRangesOfTheUnitsAmplifier)
{
    for (const GainCase& c : kGainCases) {
        SCOPED_TRACE(c.unit);
        // A non-zero firmware in the case replaces the model's own, giving a unit of the same
        // model with a different step count.
        sim::DeviceSpec spec = sim::DeviceSpec::ForModel(c.model);
        if (c.firmware)
            spec.firmware = c.firmware;
        Device d(spec);
        if (c.model == MODEL_TQ4X) {
            EXPECT_NE(d.Status().option & DPP_S42_TQ4X_EXTENDED_GAIN, 0) << "its status tells the option";
        }
        ReadGainsWithinRanges(d, c);

        // Coarse steps 1..n, whole numbers only.
        const std::string last = std::to_string(c.steps);
        // Step 0, the step beyond the last, and a fraction are each refused, and the gains stay
        // within range after each refusal.
        for (const std::string& bad : {std::string("0"), std::to_string(c.steps + 1), std::string("2.5")}) {
            EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "GAIA=" + bad + ";"), DPP_ACK_BAD_PARAMETER) << bad;
            ReadGainsWithinRanges(d, c);
        }
        for (const std::string& step : {std::string("1"), last}) {
            EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "GAIA=" + step + ";"), 0) << step;
            EXPECT_EQ(ReadGainsWithinRanges(d, c).coarse, step);
        }
        if (c.totalMax == 0)
            continue;

        // Totals at both ends and in the middle are taken: as asked for where
        // the steps make them (the middle), else as the nearest they make,
        // which asked for again stays as it is.
        const double middle = std::sqrt(c.totalMin * c.totalMax);
        for (double total : {c.totalMin, c.totalMax, middle}) {
            EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "GAIN=" + Fixed3(total) + ";"), 0) << total;
            const std::string held = ReadGainsWithinRanges(d, c).total;
            if (total == middle) {
                EXPECT_EQ(held, Fixed3(total));
            }
            // An end value may come back as the nearest total the steps can make, but that value,
            // sent again, must be held unchanged.
            EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "GAIN=" + held + ";"), 0) << held;
            EXPECT_EQ(ReadGainsWithinRanges(d, c).total, held);
        }
        // The middle is the last total accepted in the loop above, so a refusal must leave the
        // total there.
        for (double total : {c.totalMin - 0.01, c.totalMax + 1}) {
            EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "GAIN=" + Fixed3(total) + ";"), DPP_ACK_BAD_PARAMETER) << total;
            EXPECT_EQ(ReadGainsWithinRanges(d, c).total, Fixed3(middle));
        }

        // The parts the device chose make up the total: sent back after
        // another total, they give it again.
        const Gains chosen = ReadGainsWithinRanges(d, c);
        EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "GAIN=" + Fixed3(c.totalMin) + ";"), 0);
        EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "GAIA=" + chosen.coarse + ";GAIF=" + chosen.fine + ";"), 0);
        const Gains again = ReadGainsWithinRanges(d, c);
        EXPECT_EQ(again.coarse, chosen.coarse);
        EXPECT_EQ(again.fine, chosen.fine);
        EXPECT_NEAR(std::strtod(again.total.c_str(), nullptr), middle, middle * 0.001);

        // Fine gains at both ends of their range are taken; beyond, refused.
        for (double fine : {c.fineMin, c.fineMax}) {
            EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "GAIF=" + Fixed3(fine) + ";"), 0) << fine;
            EXPECT_EQ(ReadGainsWithinRanges(d, c).fine, Fixed3(fine));
        }
        for (double fine : {c.fineMin - 0.01, c.fineMax + 0.01}) {
            EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "GAIF=" + Fixed3(fine) + ";"), DPP_ACK_BAD_PARAMETER) << fine;
            ReadGainsWithinRanges(d, c);
        }
    }
}

TEST(DeviceModel, MisconfiguredRequestsGetErrorAcknowledges)
{
    Device d;
    // Raw frames, each answered with an acknowledge naming the fault: an unknown PID pair, two
    // data bytes refused as a bad parameter, and 100 bytes that draw a length error.
    EXPECT_EQ(Ask(*d.dev, probe::Frame(0x55, 0x55)).pid2, DPP_ACK_PID_ERROR);
    EXPECT_EQ(Ask(*d.dev, probe::Frame(0x30, 0x01, {0x12, 0x34})).pid2, DPP_ACK_BAD_PARAMETER);
    EXPECT_EQ(Ask(*d.dev, probe::Frame(0xF0, 0x89, {0x00, 0x00})).pid2, DPP_ACK_BAD_PARAMETER);
    EXPECT_EQ(Ask(*d.dev, probe::Frame(0xF0, 0x09, probe::Bytes(100, 0))).pid2, DPP_ACK_LEN_ERROR);
}

namespace {
struct PresetCase {
    const char* name;
    int model;
    bool clear;
    const char* config;
    double stopsAt;        // device seconds of accumulation (or live time)
    bool rt, lt, count;
};
} // namespace

class Presets : public ::testing::TestWithParam<PresetCase> {};

// At 0.5 s no preset has been reached; by 30 s each case's preset has stopped the acquisition.
// Models built with clear drop "MCA enabled" when the preset is reached, and the others keep it
// with the flag set.
TEST_P(Presets, StopTheAcquisitionWithTheirFlag)
{
    const auto& p = GetParam();
    Device d(p.model, p.clear);
    EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, p.config), 0);
    EXPECT_EQ(d.AckCode(REQ_ENABLE_MCA), 0);
    d.clock.Advance(0.5);
    auto s = d.Status();
    EXPECT_TRUE(s.mcaEnabled);
    EXPECT_FALSE(s.presetRt || s.presetLt || s.presetCount);

    d.clock.Advance(30);
    const auto r = d.Ask(REQ_SPECTRUM_STATUS);
    s = probe::SpectrumStatus(r);
    EXPECT_EQ(s.presetRt, p.rt);
    EXPECT_EQ(s.presetLt, p.lt);
    EXPECT_EQ(s.presetCount, p.count);
    // The two behaviours: keep "MCA enabled" with the flag set, or clear it.
    EXPECT_EQ(s.mcaEnabled, !p.clear);
    if (p.rt) {
        // Real-time presets may show in either the accumulation time or the real time, so the
        // larger of the two is compared.
        EXPECT_NEAR(std::max(s.accumulation, s.real), p.stopsAt, 1e-3);
    }
    if (p.lt) {
        EXPECT_NEAR(s.live, p.stopsAt, 1e-3);
    }
    if (p.count) {
        EXPECT_EQ(Sum(probe::SpectrumCounts(r)), 5000u);
    }
    // Nothing more is counted after the preset.
    const auto before = probe::SpectrumCounts(r);
    d.clock.Advance(10);
    const auto after = d.Ask(REQ_SPECTRUM_STATUS);
    EXPECT_EQ(probe::SpectrumCounts(after), before);
    EXPECT_NEAR(probe::SpectrumStatus(after).accumulation, s.accumulation, 1e-9);
    // Clearing the data clears the preset state too.
    d.Ask(REQ_SPECTRUM_STATUS_CLEAR);
    s = d.Status();
    EXPECT_FALSE(s.presetRt || s.presetLt || s.presetCount);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Presets,
    ::testing::Values(PresetCase{"TimeKeep", MODEL_TQ4, false, "PRET=2;", 2.0, true, false, false},
                      PresetCase{"TimeClear", MODEL_TQ4, true, "PRET=2;", 2.0, true, false, false},
                      PresetCase{"RealKeep", MODEL_TQ4, false, "PRER=3;", 3.0, true, false, false},
                      PresetCase{"RealClear", MODEL_WK5, true, "PRER=3;", 3.0, true, false, false},
                      PresetCase{"CountsKeep", MODEL_TQ4, false, "PREC=5000;", 0, false, false, true},
                      PresetCase{"CountsClear", MODEL_VN2, true, "PREC=5000;", 0, false, false, true},
                      PresetCase{"LiveOrvelD", MODEL_ORVELD, false, "PREL=2;", 2.0, false, true, false},
                      PresetCase{"LiveOrvelDClear", MODEL_ORVELD, true, "PREL=2;", 2.0, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceModel, CountPresetCountsOnlyItsChannelRange)
{
    Device d;
    // Only channels 50 to 80 count toward the preset, so those channels sum to exactly 300 while
    // counts outside them go on adding up.
    EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "PREC=300;PRCL=50;PRCH=80;"), 0);
    EXPECT_EQ(d.AckCode(REQ_ENABLE_MCA), 0);
    d.clock.Advance(60);
    const auto r = d.Ask(REQ_SPECTRUM_STATUS);
    EXPECT_TRUE(probe::SpectrumStatus(r).presetCount);
    const auto c = probe::SpectrumCounts(r);
    std::uint64_t inRange = 0;
    for (int i = 50; i <= 80; ++i)
        inRange += c[i];
    EXPECT_EQ(inRange, 300u);
    EXPECT_GT(Sum(c), inRange);
}

TEST(DeviceModel, DeltaReadClearsTheSpectrumAfterReplying)
{
    Device d;
    d.AckCode(REQ_ENABLE_MCA);
    d.clock.Advance(1);
    // The reply still holds the counts and accumulation time of the second before the clear.
    const auto r = d.Ask(REQ_SPECTRUM_STATUS_CLEAR);
    EXPECT_GT(Sum(probe::SpectrumCounts(r)), 0u);
    EXPECT_NEAR(probe::SpectrumStatus(r).accumulation, 1.0, 1e-9);
    const auto next = d.Ask(REQ_SPECTRUM_STATUS);
    EXPECT_EQ(Sum(probe::SpectrumCounts(next)), 0u);
    const auto s = probe::SpectrumStatus(next);
    EXPECT_EQ(s.fast, 0);
    EXPECT_EQ(s.accumulation, 0);
    EXPECT_TRUE(s.mcaEnabled);  // still acquiring
    d.clock.Advance(0.5);
    EXPECT_GT(Sum(probe::SpectrumCounts(d.Ask(REQ_SPECTRUM_STATUS))), 0u);
}

// 256 bins of 0.01 s each fill in 2.56 s. After 1 s, bin 50 (0.5 s) has counts and bin 200 (2.0 s)
// is still empty. Six seconds in, MCS is done and every bin has counts, while the MCA stays
// enabled.
TEST(DeviceModel, McsModeFillsTimeBinsAndReportsDone)
{
    Device d;
    EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "MCAS=MCS;MCAC=256;MCST=0.01;MCSL=0;MCSH=8191;"), 0);
    EXPECT_EQ(d.Readback("MCAS=?;"), "MCAS=MCS;");
    d.AckCode(REQ_ENABLE_MCA);
    d.clock.Advance(1.0);
    auto r = d.Ask(REQ_SPECTRUM_STATUS);
    auto c = probe::SpectrumCounts(r);
    EXPECT_FALSE(probe::SpectrumStatus(r).mcsDone);
    EXPECT_GT(c[50], 0u);
    EXPECT_EQ(c[200], 0u) << "bins after 1 s are still empty";
    d.clock.Advance(5.0);
    r = d.Ask(REQ_SPECTRUM_STATUS);
    c = probe::SpectrumCounts(r);
    const auto s = probe::SpectrumStatus(r);
    EXPECT_TRUE(s.mcsDone);
    EXPECT_TRUE(s.mcaEnabled);
    EXPECT_NEAR(s.accumulation, 2.56, 1e-6);
    for (std::size_t i = 0; i < c.size(); ++i)
        ASSERT_GT(c[i], 0u) << "bin " << i;
}

TEST(DeviceModel, MiscDataAreaKeepsWhatWasWritten)
{
    Device d;
    const auto initial = d.Ask(REQ_MISC_DATA);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(initial.data.data())), "TQ4 S/N 21001");
    // A 512-byte block of zeros, with a title at offset 0 and notes at offset 256 that include
    // control and high bytes. It must read back byte for byte.
    std::string block(512, '\0');
    const std::string title = "VN2 ATE Test";
    const std::string notes = "<gen>Detector A\n<not>Cleaned\r\n\x01\xB0";
    block.replace(0, title.size(), title);
    block.replace(256, notes.size(), notes);
    ASSERT_EQ(block.size(), 512u);
    EXPECT_EQ(d.AckCode(REQ_WRITE_MISC_DATA, block), 0);
    const auto r = d.Ask(REQ_MISC_DATA);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), block);
}

// A plain read before arming finds nothing. After arming, a pulse 0.05 s later triggers the scope.
// The trace's baseline is taken at sample 100, and its top is taken from the 100 samples after the
// midpoint.
TEST(DeviceModel, ScopeTracesNeedAnArmedAndTriggeredScope)
{
    Device d;
    EXPECT_EQ(d.AckCode(REQ_SCOPE_DATA), DPP_ACK_NO_SCOPE_DATA);
    EXPECT_EQ(d.AckCode(REQ_ARM_SCOPE_TRIGGER), 0);
    EXPECT_FALSE(d.Status().scopeReady);
    d.clock.Advance(0.05);  // a pulse comes along and triggers it
    EXPECT_TRUE(d.Status().scopeReady);
    const auto t = d.Ask(REQ_SCOPE_DATA);
    ASSERT_EQ(t.kind, RPL_SCOPE_DATA);
    ASSERT_EQ(t.data.size(), 2048u);
    // A pulse near the trigger position (50 %) well above the baseline.
    const int baseline = t.data[100];
    int top = 0;
    for (int i = 1024; i < 1024 + 100; ++i)
        top = std::max<int>(top, t.data[i]);
    EXPECT_GT(top, baseline + 15);
    // Reading the trace uses it up, so the status shows no ready trace and a second read finds
    // nothing.
    EXPECT_FALSE(d.Status().scopeReady);
    EXPECT_EQ(d.AckCode(REQ_SCOPE_DATA), DPP_ACK_NO_SCOPE_DATA);

    // The scope poll: the aux output triggers at once, the re-arm read re-arms.
    EXPECT_EQ(d.AckCode(REQ_ARM_SCOPE_TRIGGER), 0);
    EXPECT_EQ(d.AckCode(REQ_AUX_SCOPE_TRIGGER), 0);
    EXPECT_TRUE(d.Status().scopeReady);
    EXPECT_EQ(d.Ask(REQ_SCOPE_DATA_REARM).kind, RPL_SCOPE_DATA_REARM);
    // The re-arm read leaves the scope armed, so the next aux trigger gives a trace without arming
    // again.
    EXPECT_EQ(d.AckCode(REQ_AUX_SCOPE_TRIGGER), 0);
    EXPECT_EQ(d.Ask(REQ_SCOPE_DATA_REARM).kind, RPL_SCOPE_DATA_REARM);
}

TEST(DeviceModel, FastThresholdTuningFinishesAfterAWhile)
{
    Device d;
    const std::string before = d.Readback("THFA=?;");
    // Done is not shown at 0.5 s but is shown by 2.5 s, and THFA has changed by then.
    EXPECT_EQ(d.AckCode(REQ_TUNE_FAST_THRESHOLD), 0);
    EXPECT_FALSE(d.Status().fastThresholdDone);
    d.clock.Advance(0.5);
    EXPECT_FALSE(d.Status().fastThresholdDone);
    d.clock.Advance(2.0);
    EXPECT_TRUE(d.Status().fastThresholdDone);
    EXPECT_NE(d.Readback("THFA=?;"), before);
    // Asking again starts a new tuning.
    EXPECT_EQ(d.AckCode(REQ_TUNE_FAST_THRESHOLD), 0);
    EXPECT_FALSE(d.Status().fastThresholdDone);
}

TEST(DeviceModel, SampleChangerOfAVn2HandsOverTheNextSample)
{
    // The changer is present but not ready until AU34=2 enables it. Asking for the next sample
    // makes it busy until 2 s have passed.
    Device d(MODEL_VN2);
    auto s = d.Status();
    EXPECT_TRUE(s.ascPresent);
    EXPECT_FALSE(s.ascReady) << "not enabled yet";
    EXPECT_EQ(d.Readback("AU34=?;"), "AU34=0;");
    EXPECT_EQ(d.AckCode(REQ_CONFIG_TEXT, "AU34=2;"), 0);
    EXPECT_EQ(d.Readback("AU34=?;"), "AU34=2;");
    EXPECT_TRUE(d.Status().ascReady);
    EXPECT_EQ(d.AckCode(REQ_AUX_NEXT_SAMPLE), 0);
    EXPECT_FALSE(d.Status().ascReady) << "the changer is moving";
    d.clock.Advance(2.0);
    EXPECT_TRUE(d.Status().ascReady);

    Device tq4;
    // A TQ4 acknowledges the request but reports no changer.
    EXPECT_EQ(tq4.AckCode(REQ_AUX_NEXT_SAMPLE), 0);
    EXPECT_FALSE(tq4.Status().ascPresent);
}

TEST(DeviceModel, OrvelDGivesItsCalibrationValues)
{
    Device d(MODEL_ORVELD);
    const auto r = d.Ask(REQ_CALIBRATION_DATA);
    ASSERT_EQ(r.kind, RPL_CALIBRATION_DATA);
    ASSERT_EQ(r.data.size(), 17u);
    EXPECT_EQ(r.data[0], 1);
    // The 17 bytes are a leading 1 and eight 16-bit values, high byte first.
    double v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = r.data[1 + 2 * i] * 256 + r.data[2 + 2 * i];
    // Group 1 in tenths of a millivolt (values 0 and 2), channels on an 8192 scale.
    EXPECT_DOUBLE_EQ(v[0] / 10, 500.0);
    EXPECT_DOUBLE_EQ(v[2] / 10, 2000.0);
    EXPECT_LT(v[1], v[3]);
    EXPECT_LT(v[3], 8192);
    EXPECT_LT(v[5], v[7]);

    // The same model with option 0 answers with CALIBRATION_NOT_PRESENT instead of data.
    sim::ManualClock clock;
    sim::DeviceSpec spec = sim::DeviceSpec::ForModel(MODEL_ORVELD);
    spec.option = 0;
    sim::DeviceModel noOption(spec, clock);
    EXPECT_EQ(Ask(noOption, REQ_CALIBRATION_DATA).pid2, DPP_ACK_CALIBRATION_NOT_PRESENT);
}

namespace {
// Part of the diagnostics decoding: an ADC reading back to volts.
double Adc10(const probe::Bytes& d, int at, double scale)
{
    // The low two bits of the first byte and the next byte form a 10-bit reading, scaled by
    // 2.44/1024 and then by scale; a reading of 512 at scale 1 gives 1.22.
    return ((d[at] & 0x03) * 256 + d[at + 1]) * 2.44 / 1024 * scale;
}
double Adc12(const probe::Bytes& d, int at, double scale)
{
    // The same for a 12-bit reading taken from the low four bits, scaled by 3.0/4096; 2048 at
    // scale 1 gives 1.5.
    return ((d[at] & 0x0F) * 256 + d[at + 1]) * 3.0 / 4096 * scale;
}
} // namespace

// Ten 10-bit channels sit at bytes 5 to 23, two bytes each. Channel 7 is corrected with channel 6
// before it is checked. The temperature is channel 0 less 280 plus the signed offset in byte 180,
// and should come out near 34.
TEST(DeviceModel, DiagnosticsDecodeToPlausibleReadings)
{
    Device tq4;
    const auto r = tq4.Ask(REQ_DIAGNOSTIC_DATA);
    ASSERT_EQ(r.kind, RPL_DIAGNOSTIC_DATA);
    const auto& d = r.data;
    EXPECT_EQ(d[0], tq4.dev->Spec().firmware);
    EXPECT_EQ(d[2] << 16 | d[3] << 8 | d[4], 0xFFFFFF) << "SRAM test passed";
    const double S[10] = {349.65034965034965, 1, 2.505, 1.65, 1.2495, 1, 2.785, 3.1008403361344534, 1, 1};
    double ch[10];
    for (int i = 0; i < 10; ++i)
        ch[i] = Adc10(d, 5 + 2 * i, S[i]);
    ch[7] = (1 - S[7]) * ch[6] + ch[7];
    const int offset = static_cast<std::int8_t>(d[180]);
    EXPECT_NEAR(ch[0] - 280 + offset, 34, 1.0) << "calibrated board temperature";
    EXPECT_NEAR(ch[2], 5.0, 0.02);
    EXPECT_NEAR(ch[3], 3.3, 0.01);
    EXPECT_NEAR(ch[4], 2.5, 0.01);
    EXPECT_NEAR(ch[5], 1.2, 0.01);
    EXPECT_NEAR(ch[6], 5.5, 0.02);
    EXPECT_NEAR(ch[7], -5.5, 0.05);
    // KB7 block: present, HV and detector temperature as set, a serial, DCAL valid.
    bool any = false;
    for (int i = 25; i <= 38; ++i)
        any = any || d[i] != 0;
    EXPECT_TRUE(any);
    EXPECT_NEAR(Adc12(d, 25, 500), 180, 0.5);
    EXPECT_NEAR(Adc12(d, 27, 100), 220, 0.1);
    EXPECT_LT(d[34], 0x80);
    EXPECT_FALSE(d[35] == 0xFF && d[36] == 0xFF);
    EXPECT_TRUE(d[37] & 0x80) << "positive HV";

    Device vn2(MODEL_VN2);
    const auto v = vn2.Ask(REQ_DIAGNOSTIC_DATA).data;
    const double V[11] = {4.49, 1.65, 1.2495, 1, 2.505, 8.009345794392525, 4.245, 8.009345794392525, 1.8, 500, 100};
    double vc[11];
    for (int i = 0; i < 11; ++i)
        vc[i] = Adc12(v, 5 + 2 * i, V[i]);
    // Channels 5 and 7 are shifted by 3 less three times their scale to give the negative rails of
    // -5.0 and -8.5.
    vc[5] = vc[5] - 3 * V[5] + 3;
    vc[7] = vc[7] - 3 * V[7] + 3;
    EXPECT_NEAR(vc[0], 9.0, 0.01);
    EXPECT_NEAR(vc[5], -5.0, 0.02);
    EXPECT_NEAR(vc[7], -8.5, 0.02);
    EXPECT_NEAR(vc[9], 500, 0.5);
    // The VN2's temperature is read as a 10-bit value with 3.0/1024 scaling from bytes 27 and 28.
    const double temp = ((v[27] & 0x03) * 256 + v[28]) * 3.0 / 1024 * 349.65034965034965;
    EXPECT_NEAR(temp - 280 + static_cast<std::int8_t>(v[180]), 34, 1.0);

    Device orveld(MODEL_ORVELD);
    const auto o = orveld.Ask(REQ_DIAGNOSTIC_DATA).data;
    // An OrvelD leaves every reading byte from 5 to 38 at zero.
    for (int i = 5; i <= 38; ++i)
        ASSERT_EQ(o[i], 0) << "byte " << i;
}

TEST(DeviceModel, IdentityRecordNamesTheDevice)
{
    // Over a direct request the identity reports 127.x.x.1 and an open status.
    Device d(MODEL_TQ4X);
    const auto r = d.Ask(REQ_NETFINDER_PACKET);
    probe::Identity id;
    ASSERT_TRUE(probe::ParseIdentity(r.data.data(), r.data.size(), id));
    EXPECT_EQ(id.replyFlag, 1);
    EXPECT_EQ(id.texts[0], "TQ4-X - S/N 10001");
    EXPECT_FALSE(id.texts[1].empty());
    EXPECT_EQ(id.texts[2], "Time since power-up");
    EXPECT_EQ(id.ip[0], 127);
    EXPECT_EQ(id.ip[3], 1);
    EXPECT_EQ(id.status, NF_OPEN);

    // The request id and address given here are carried into the record. The address goes in with
    // its high byte first, so ip[0] is 10 and ip[3] is 13.
    const auto rec = d.dev->IdentityRecord(0x1234, 0x0A0B0C0D);
    ASSERT_TRUE(probe::ParseIdentity(rec.data(), rec.size(), id));
    EXPECT_EQ(id.requestId, 0x1234);
    EXPECT_EQ(id.ip[0], 10);
    EXPECT_EQ(id.ip[3], 13);
    // Once USB is marked active, byte 1 of the record says so.
    d.dev->SetUsbActive(true);
    const auto usb = d.dev->IdentityRecord(1, 0);
    EXPECT_EQ(usb[1], NF_USB_ACTIVE);
}
