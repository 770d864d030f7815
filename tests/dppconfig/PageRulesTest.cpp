// What the parameter pages show for each model: rows shown and enabled, the
// lists by model, firmware and options, limits texts and the page's own
// conversions.
#include "ConfigFixture.h"

#include "dppconfig/PageRules.h"

#include <gtest/gtest.h>

#include <map>

using namespace cfgtest;
using Items = std::vector<std::string>;

namespace {

// Looks up a row by key. A missing row records a non-fatal failure naming the key and returns a
// default-constructed row, so the checks that follow compare against empty values instead of
// dereferencing null.
const CPageRow& RowOf(const CPageLayout& l, const std::string& key)
{
    const CPageRow* r = l.Row(key);
    EXPECT_NE(r, nullptr) << key;
    // A function-local static lasts for the whole run, so the reference returned for a missing row
    // stays valid after RowOf returns.
    static const CPageRow none;
    return r ? *r : none;
}

} // namespace

// Model x row: shown and enabled, for the six models with the facts of a
// connected device (the TQ4-X with its KB7 board).
TEST(PageRules, RowsShownAndEnabledByModel)
{
    // Each case is one row on one page; the two strings hold one '0' or '1' per model, indexed
    // like kModels.
    struct Case {
        int page;
        const char* key;
        const char* shown;   // one character per model: TQ4 VN2 TQ4G OrvelD WK5 TQ4-X
        const char* enabled;
    };
    // Shown and enabled are checked apart: "MCAE" is enabled for every model yet shown for none,
    // and "PREL" is shown only in the fourth place, the OrvelD. As an example, "GATE" with
    // "100101" is enabled only for the TQ4, OrvelD and TQ4-X.
    const Case cases[] = {
        {PAGE_MCA, "GATE", "111111", "100101"},
        {PAGE_MCA, "PRET", "111011", "111111"},
        {PAGE_MCA, "PREL", "000100", "111111"},
        {PAGE_MCA, "MCAE", "000000", "111111"},
        {PAGE_SHAPING, "CLCK", "111111", "110101"},
        {PAGE_SHAPING, "SCTC", "001010", "111111"},
        {PAGE_SHAPING, "CUSP", "011110", "111111"},
        {PAGE_SHAPING, "PURS", "100001", "111111"},
        {PAGE_GAINPZ, "PAPZ", "111111", "010000"},
        {PAGE_GAINPZ, "RESL", "111111", "111111"},
        {PAGE_POWER, "TECS", "111111", "010001"},
        {PAGE_POWER, "HVSE", "111111", "010001"},
        {PAGE_POWER, "BOOT", "111111", "100001"},
        {PAGE_POWER, "PAPS", "110101", "111111"},
        {PAGE_MISC, "VOLU", "111111", "010000"},
        {PAGE_MISC, "CON1", "111111", "011110"},
        {PAGE_MISC, "CON2", "111111", "011110"},
    };
    for (const Case& c : cases) {
        for (int m = 0; m < 6; ++m) {
            // The layout is rebuilt for every model from that model's default facts, so no case
            // depends on the one before it.
            const CPageLayout l = PageRules::Layout(c.page, FactsFor(kModels[m].code));
            const CPageRow& r = RowOf(l, c.key);
            EXPECT_EQ(r.bShown, c.shown[m] == '1') << c.key << " " << kModels[m].name;
            EXPECT_EQ(r.bEnabled, c.enabled[m] == '1') << c.key << " " << kModels[m].name;
        }
    }
}

TEST(PageRules, EveryPageHoldsItsParametersWithTheirLists)
{
    // Row counts per page for a TQ4. The ASSERT below stops the whole test on the first wrong
    // count, so the later pages are not checked after it.
    const std::map<int, int> rowsPerPage = {
        {PAGE_FILE, 1}, {PAGE_MCA, 17}, {PAGE_SHAPING, 15}, {PAGE_GAINPZ, 7}, {PAGE_POWER, 4}, {PAGE_MISC, 16}};
    for (const auto& [page, count] : rowsPerPage) {
        const CPageLayout l = PageRules::Layout(page, FactsFor(MODEL_TQ4));
        ASSERT_EQ(static_cast<int>(l.rows.size()), count) << page;
        for (const CPageRow& r : l.rows) {
            // The row's nIndex must be a valid, non-negative position in a fresh table, and the
            // entry there must carry the row's key.
            const CDppParamInfo info = FreshTable()[static_cast<std::size_t>(r.nIndex)];
            EXPECT_EQ(r.strKey, info.strKey);
            // A row has items exactly when its parameter has a combo.
            EXPECT_EQ(r.items.empty(), !(info.nControlKind & PARAM_COMBO)) << r.strKey;
        }
    }
    // Page number 6 yields a layout with no rows rather than a failure.
    EXPECT_TRUE(PageRules::Layout(6, FactsFor(MODEL_TQ4)).rows.empty());
}

TEST(PageRules, ListsFollowModelClockAndOptions)
{
    CDeviceFacts orveld = FactsFor(MODEL_ORVELD);
    // The OrvelD gets the short MCAS list, the long PDMD list, the "Gate 1" caption and two input
    // ranges; the TQ4 below gets the reverse and no input ranges.
    const CPageLayout mcaO = PageRules::Layout(PAGE_MCA, orveld);
    EXPECT_EQ(RowOf(mcaO, "MCAS").items, (Items{"NORM", "MCS"}));
    EXPECT_EQ(RowOf(mcaO, "PDMD").items, (Items{"NORM", "MIN", "ABS", "CLK", "INT"}));
    EXPECT_EQ(mcaO.strGateCaption, "Gate 1");
    EXPECT_EQ(mcaO.inputRanges, (Items{"1V", "10V"}));
    const CPageLayout mca = PageRules::Layout(PAGE_MCA, FactsFor(MODEL_TQ4));
    EXPECT_EQ(RowOf(mca, "MCAS").items, (Items{"NORM", "MCS", "FAST", "PUR", "RTD"}));
    EXPECT_EQ(RowOf(mca, "PDMD").items, (Items{"NORM", "MIN"}));
    EXPECT_EQ(mca.strGateCaption, "Gate Control");
    EXPECT_TRUE(mca.inputRanges.empty());

    CDeviceFacts tq4 = FactsFor(MODEL_TQ4);
    tq4.bConfig80MHz = 1;
    // At 80 MHz the TQ4's TPFA list starts at 50. BLRM offers "3" only with the BLR option flag,
    // while the TQ4-X offers it with its default facts.
    EXPECT_EQ(RowOf(PageRules::Layout(PAGE_SHAPING, tq4), "TPFA").items, (Items{"50", "100", "200", "400", "800"}));
    EXPECT_EQ(RowOf(PageRules::Layout(PAGE_SHAPING, tq4), "BLRM").items, (Items{"OFF", "1"}));
    tq4.bBlrMode3Option = 1;
    EXPECT_EQ(RowOf(PageRules::Layout(PAGE_SHAPING, tq4), "BLRM").items, (Items{"OFF", "1", "3"}));
    EXPECT_EQ(RowOf(PageRules::Layout(PAGE_SHAPING, FactsFor(MODEL_TQ4X)), "BLRM").items, (Items{"OFF", "1", "3"}));

    // A scintillator processor without the clock choice edits at 20 MHz.
    CDeviceFacts tq4g = FactsFor(MODEL_TQ4G);
    // The 80 MHz flag is set, but without the board config option the layout reports no clock
    // choice and its own copy of the flag as 0. TPFA then runs from 200 to 3200, four times the 80
    // MHz list above.
    tq4g.bConfig80MHz = 1;
    const CPageLayout fixed = PageRules::Layout(PAGE_SHAPING, tq4g);
    EXPECT_FALSE(fixed.bClockChoice);
    EXPECT_EQ(fixed.bConfig80MHz, 0);
    EXPECT_EQ(fixed.strClockLabel, "20MHz");
    EXPECT_EQ(RowOf(fixed, "TPFA").items, (Items{"200", "400", "800", "1600", "3200"}));
    // With the board config option the layout keeps the 80 MHz flag.
    tq4g.bBoardConfigOption = 1;
    EXPECT_EQ(PageRules::Layout(PAGE_SHAPING, tq4g).bConfig80MHz, 1);

    CDeviceFacts vn2 = FactsFor(MODEL_VN2);
    EXPECT_EQ(RowOf(PageRules::Layout(PAGE_POWER, vn2), "PAPS").items, (Items{"8.5", "5", "OFF"}));
    EXPECT_EQ(RowOf(PageRules::Layout(PAGE_POWER, vn2), "HVSE").strLimits, "0 to 1500V (+HV) or 0 to -1500V (-HV)");
    // On a VN2, option code 1 turns PAPS into OFF/ON and raises the HV limit from 1500V to 5000V.
    // On the TQ4-X, bTQ4XOption raises it from 300V to 500V.
    vn2.byOptionCode = 1;
    EXPECT_EQ(RowOf(PageRules::Layout(PAGE_POWER, vn2), "PAPS").items, (Items{"OFF", "ON"}));
    EXPECT_EQ(RowOf(PageRules::Layout(PAGE_POWER, vn2), "HVSE").strLimits, "0 to 5000V (+HV) or 0 to -5000V (-HV)");
    CDeviceFacts tq4x = FactsFor(MODEL_TQ4X);
    EXPECT_EQ(RowOf(PageRules::Layout(PAGE_POWER, tq4x), "HVSE").strLimits, "0 to 300V (+HV) or 0 to -300V (-HV)");
    tq4x.bTQ4XOption = 1;
    EXPECT_EQ(RowOf(PageRules::Layout(PAGE_POWER, tq4x), "HVSE").strLimits, "0 to 500V (+HV) or 0 to -500V (-HV)");
    EXPECT_FALSE(PageRules::Layout(PAGE_POWER, FactsFor(MODEL_WK5)).bPreampShown);
}

// Firmware thresholds: the newer reset-lockout row, the secondary pile-up
// rejection, the fast threshold's limits and the AUX lists.
TEST(PageRules, FirmwareDecidesRowsAndLists)
{
    struct Case {
        BYTE version;
        BYTE build;
        bool newLockout;
        bool secondaryPur;
        const char* thfaLimits;
        bool newerAux;
        bool stream;
    };
    // The rows are ordered by version, then build, and each row marks where one rule flips. STREAM
    // appears from 0x66 build 6 and the newer lockout from 0x67 build 4. The THFA maximum goes
    // from 255.93 to 511.93 at 0x67 build 5, the newer AUX lists start at 0x68 build 2, and
    // secondary PUR starts at 0x6A build 1.
    const Case cases[] = {
        {0x66, 5, false, false, "0 to 255.93", false, false},
        {0x66, 6, false, false, "0 to 255.93", false, true},
        {0x67, 3, false, false, "0 to 255.93", false, true},
        {0x67, 4, true, false, "0 to 255.93", false, true},
        {0x67, 5, true, false, "0 to 511.93", false, true},
        {0x68, 1, true, false, "0 to 511.93", false, true},
        {0x68, 2, true, false, "0 to 511.93", true, true},
        {0x6A, 0, true, false, "0 to 511.93", true, true},
        {0x6A, 1, true, true, "0 to 511.93", true, true},
    };
    for (const Case& c : cases) {
        CDeviceFacts f = FactsFor(MODEL_TQ4);
        f.byFirmwareVersion = c.version;
        f.byFirmwareBuild = c.build;
        // The version is traced in hex and the build in decimal; std::dec sets the base back
        // before the build is written.
        SCOPED_TRACE(testing::Message() << std::hex << int(c.version) << " build " << std::dec << int(c.build));
        const CPageLayout gain = PageRules::Layout(PAGE_GAINPZ, f);
        EXPECT_EQ(gain.bNewResetLockout, c.newLockout);
        // RESL is shown exactly when the layout reports the newer reset lockout.
        EXPECT_EQ(RowOf(gain, "RESL").bShown, c.newLockout);
        const CPageLayout shaping = PageRules::Layout(PAGE_SHAPING, f);
        EXPECT_EQ(shaping.bSecondaryPur, c.secondaryPur);
        EXPECT_EQ(RowOf(shaping, "THFA").strLimits, c.thfaLimits);
        const CPageLayout misc = PageRules::Layout(PAGE_MISC, f);
        EXPECT_EQ(misc.bNewerAux, c.newerAux);
        const Items& aux1 = RowOf(misc, "AUO1").items;
        const Items& aux2 = RowOf(misc, "AUO2").items;
        // The older AUX1 list starts with "#". AUX1 never offers STREAM in any of these firmware
        // cases, even when AUX2 does.
        EXPECT_EQ(aux1.front() == "#", !c.newerAux);
        EXPECT_EQ(aux2.back() == "STREAM", c.stream);
        EXPECT_EQ(std::find(aux1.begin(), aux1.end(), "STREAM") == aux1.end(), true);
    }
    // The secondary pile-up rejection belongs to the TQ4 and TQ4-X only.
    CDeviceFacts vn2 = FactsFor(MODEL_VN2);
    vn2.byFirmwareVersion = 0x6A;
    vn2.byFirmwareBuild = 1;
    EXPECT_FALSE(PageRules::Layout(PAGE_SHAPING, vn2).bSecondaryPur);
}

TEST(PageRules, GainRowsFollowTheGainTypeAndThePoleZeroBoard)
{
    // ext and tq4x set the extended-gain and TQ4-X option flags, board and option set the board
    // config and option code bytes, and type is the gain type the layout must report.
    struct Case {
        int model;
        int ext, tq4x;
        BYTE board, option;
        int type;
        const char* gainLimits;
        const char* fineLimits;
        bool pz;
        const char* pzLimits;
    };
    // The same model can land on different gain types: a TQ4 with extended gains goes from type 0
    // to type 6, and its PZ range then depends on the board byte. Model code 0 gets the plain
    // TQ4's type and limits.
    const Case cases[] = {
        {MODEL_TQ4, 0, 0, 0, 0, 0, "0.75 to 150", "0.750-1.250", false, "34.5uS to 8773uS"},
        {MODEL_TQ4, 1, 0, 0x0A, 0, 6, "0.75 to 250", "0.750-1.250", true, "34.5uS to 103.5uS"},
        {MODEL_TQ4, 1, 0, 0x1B, 0, 6, "0.75 to 250", "0.750-1.250", true, "91.6uS to 1203uS"},
        {MODEL_VN2, 0, 0, 0, 0, 1, "0.75 to 500", "0.750-1.250", true, "34.5uS to 8773uS"},
        {MODEL_VN2, 0, 0, 0, 2, 1, "0.75 to 500", "0.750-1.250", true, "34.5uS to 103.5uS"},
        {MODEL_TQ4G, 0, 0, 0, 0, 2, "1.0 to 10.0", "0.750-1.250", false, "34.5uS to 8773uS"},
        {MODEL_ORVELD, 0, 0, 0, 0, 3, "1x OR 10x", "0.750-1.250", false, "34.5uS to 8773uS"},
        {MODEL_WK5, 0, 0, 0, 1, 4, "1.0 to 10.0", "0.750-1.250", false, "34.5uS to 103.5uS"},
        {MODEL_TQ4X, 0, 0, 0, 0, 5, "3.00 to 150", "0.600-1.400", false, "34.5uS to 8773uS"},
        {MODEL_TQ4X, 0, 1, 0, 0, 7, "3.00 to 150", "0.600-1.400", false, "34.5uS to 8773uS"},
        {0, 0, 0, 0, 0, 0, "0.75 to 150", "0.750-1.250", false, "34.5uS to 8773uS"},
    };
    for (const Case& c : cases) {
        CDeviceFacts f = FactsFor(c.model);
        f.bExtendedGainOption = c.ext;
        f.bTQ4XOption = c.tq4x;
        f.byBoardConfig = c.board;
        f.byOptionCode = c.option;
        const CPageLayout l = PageRules::Layout(PAGE_GAINPZ, f);
        SCOPED_TRACE(testing::Message() << "model " << c.model << " board " << int(c.board));
        EXPECT_EQ(l.nGainType, c.type);
        EXPECT_EQ(RowOf(l, "GAIN").strLimits, c.gainLimits);
        EXPECT_EQ(RowOf(l, "GAIF").strLimits, c.fineLimits);
        EXPECT_EQ(RowOf(l, "PAPZ").bEnabled, c.pz);
        EXPECT_EQ(RowOf(l, "PAPZ").strLimits, c.pzLimits);
        // The GAIA list must match CGainRange's items for the expected type, with one coarse value
        // per item.
        EXPECT_EQ(RowOf(l, "GAIA").items, CGainRange::GainIndexItems(c.type));
        EXPECT_EQ(l.coarseValues.size(), RowOf(l, "GAIA").items.size());
    }
    // At 20 MHz the longest reset lockout is 13107.2. The 80 MHz list below doubles from 25.6 up
    // to 3276.8, a quarter of that maximum.
    CDeviceFacts tq4 = FactsFor(MODEL_TQ4);
    EXPECT_EQ(PageRules::Layout(PAGE_GAINPZ, tq4).resetLockoutTimes.back(), "13107.2");
    tq4.bConfig80MHz = 1;
    EXPECT_EQ(PageRules::Layout(PAGE_GAINPZ, tq4).resetLockoutTimes,
              (Items{"OFF", "25.6", "51.2", "102.4", "204.8", "409.6", "819.2", "1638.4", "3276.8"}));
}

TEST(PageRules, GainConversions)
{
    // "-->" on a TQ4: 20 is nearest to step 10 (17.772), fine 1.125; 1000 is
    // lowered to 150, the last step, fine 1.473.
    PageRules::CoarseFine cf = PageRules::CoarseFineFromTotal("20", 0);
    // Steps are counted from zero, so 9 is the comment's step 10 and 15 is step 16.
    EXPECT_EQ(cf.nStep, 9);
    EXPECT_EQ(cf.strFine, "1.125");
    cf = PageRules::CoarseFineFromTotal("1000", 0);
    EXPECT_EQ(cf.nStep, 15);
    EXPECT_EQ(cf.strFine, "1.473");
    // The fine gain worked out for a total of 1000 is not clamped into the TQ4's fine range.
    EXPECT_FALSE(PageRules::IsFineGainInRange(cf.strFine, 0.75, 1.25));
    EXPECT_EQ(PageRules::CoarseFineFromTotal("0", 0).nStep, 0);
    // With 9 as the second argument no step is found, and -1 comes back.
    EXPECT_EQ(PageRules::CoarseFineFromTotal("20", 9).nStep, -1);

    // Arguments are gain type, step and model; a step past the type's last one (16 here) gives
    // empty text.
    EXPECT_EQ(PageRules::StepGainText(0, 9, MODEL_TQ4), "17.772x");
    EXPECT_EQ(PageRules::StepGainText(3, 1, MODEL_ORVELD), "10x");
    EXPECT_EQ(PageRules::StepGainText(0, 16, MODEL_TQ4), "");
    // Coarse x fine, the fine gain checked against the model's own range; no
    // product of a step or fine gain outside the model's ranges.
    EXPECT_EQ(PageRules::TotalGainText(0, 9, "1.125", 0.75, 1.25), "19.993x");
    EXPECT_EQ(PageRules::TotalGainText(0, 9, "", 0.75, 1.25), "17.772x") << "no fine gain counts as 1";
    // 1.3 is above the 1.25 maximum passed in, so no product is shown.
    EXPECT_EQ(PageRules::TotalGainText(0, 9, "1.3", 0.75, 1.25), "");
    // Type 5 step 0 is about 4.008 (5.210 / 1.3), so fine 0.7 would give about 2.805, below the
    // 3.00 minimum, which is why the next line expects 3.000.
    EXPECT_EQ(PageRules::TotalGainText(5, 0, "1.3", 0.6, 1.4), "5.210x");
    EXPECT_EQ(PageRules::TotalGainText(5, 0, "0.7", 0.6, 1.4), "3.000x") << "raised to the minimum";
    EXPECT_EQ(PageRules::TotalGainText(0, 16, "", 0.75, 1.25), "") << "past the last step";
    EXPECT_EQ(PageRules::TotalGainText(0, -1, "1.0", 0.75, 1.25), "") << "no step";
    // "<--" leaves a plain number in the Total Gain edit.
    EXPECT_EQ(PageRules::TotalFromCoarseFine("19.993x", 0), "19.993");
    // The trailing "x" is dropped, and the total is kept within the TQ4's 0.75 to 150 range; the
    // upper bound is written as "150.0".
    EXPECT_EQ(PageRules::TotalFromCoarseFine("0.5x", 0), "0.75");
    EXPECT_EQ(PageRules::TotalFromCoarseFine("300x", 0), "150.0");
}

// Each gain outside the model's ranges is reported as it stands, with the
// range it misses; gains within them and empty ones are not. A total within
// its range that no step times a fine gain makes is reported with the
// nearest product the steps make, and that product's parts.
TEST(PageRules, GainRangeWarning)
{
    const struct {
        int type;
        int deviceType;
        PageRules::GainTexts gains;
        const char* warning;
    } cases[] = {
        {7, MODEL_TQ4X, {3, "4", "1.000", "23.907"}, ""},
        {7, MODEL_TQ4X, {6, "8", "1.000", "27.974"}, "Coarse Gain 8 is outside 1 to 6"},
        {7, MODEL_TQ4X, {-1, "", "", ""}, ""},
        {0, MODEL_TQ4, {9, "10", "1.3", "200"},
         "Fine Gain 1.3 is outside 0.750-1.250\nTotal Gain 200 is outside 0.75 to 150"},
        {5, MODEL_TQ4X, {0, "1", "0.5", "2.5"}, "Fine Gain 0.5 is outside 0.600-1.400\nTotal Gain 2.5 is outside 3.00 to 150"},
        {1, MODEL_VN2, {27, "28", "1.250", "500"}, ""},
        // The TQ4-X's option steps end at 80.088 x 1.400.
        {7, MODEL_TQ4X, {5, "6", "1.400", "120.000"},
         "Total Gain 120.000 cannot be made from the coarse steps and fine gain: the nearest they make is 112.123x "
         "(step 6 = 80.088 x fine 1.400)"},
        {7, MODEL_TQ4X, {5, "6", "1.400", "112.123"}, ""},
        {7, MODEL_TQ4X, {0, "1", "0.749", "3.00"}, ""},
        {5, MODEL_TQ4X, {5, "6", "1.341", "150"}, ""},
        // The TQ4's steps end at 101.828 x 1.250, and leave a gap above the
        // first step.
        {0, MODEL_TQ4, {15, "16", "1.250", "140"},
         "Total Gain 140 cannot be made from the coarse steps and fine gain: the nearest they make is 127.285x (step "
         "16 = 101.828 x fine 1.250)"},
        {0, MODEL_TQ4, {0, "1", "1.250", "1.6"},
         "Total Gain 1.6 cannot be made from the coarse steps and fine gain: the nearest they make is 1.403x (step 1 "
         "= 1.122 x fine 1.250)"},
        {0, MODEL_TQ4, {9, "10", "1.125", "20"}, ""},
        {1, MODEL_VN2, {28, "29", "0.74", "500.1"},
         "Coarse Gain 29 is outside 1 to 28\nFine Gain 0.74 is outside 0.750-1.250\nTotal Gain 500.1 is outside 0.75 "
         "to 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gains.strCoarse + " " + c.gains.strFine + " " + c.gains.strTotal);
        EXPECT_EQ(PageRules::GainRangeWarning(c.gains, c.type, c.deviceType), c.warning);
    }
}

TEST(PageRules, PolarityWarning)
{
    struct Case {
        int model, connected, kb7, hvPos, inPos;
        BYTE option;
        bool shown;
        const char* text;
    };
    // No warning while disconnected. A connected TQ4 with KB7 warns only when HV and input
    // polarity agree, and the text names the shared sign. A VN2 without KB7 with positive HV and
    // negative input shows the power error unless its option code is 1.
    const Case cases[] = {
        {MODEL_TQ4, 0, 1, 1, 1, 0, false, ""},
        {MODEL_TQ4, 1, 1, 1, 1, 0, true, " Input and HV polarity \r incorrect for Velmor detectors \r BOTH + (POS)"},
        {MODEL_TQ4, 1, 1, 0, 0, 0, true, " Input and HV polarity \r incorrect for Velmor detectors \r BOTH - (NEG)"},
        {MODEL_TQ4, 1, 1, 0, 1, 0, false, ""},
        {MODEL_TQ4, 1, 0, 1, 1, 0, false, ""},
        {MODEL_VN2, 1, 0, 1, 0, 0, true, "VN2 HV Power Error"},
        {MODEL_VN2, 1, 0, 1, 0, 1, false, ""},
    };
    for (const Case& c : cases) {
        CDeviceFacts f = FactsFor(c.model);
        f.bConnected = c.connected;
        f.bKb7Present = c.kb7;
        f.bHvPositive = c.hvPos;
        f.bInputPositive = c.inPos;
        f.byOptionCode = c.option;
        const PageRules::Warning w = PageRules::PolarityWarning(f);
        EXPECT_EQ(w.bShown, c.shown) << c.text;
        EXPECT_EQ(w.strText, c.text);
    }
}

TEST(PageRules, SmallRulesOfTheMcaShapingAndFilePages)
{
    // Both outputs are overwritten by every call, so reusing them across cases carries nothing
    // over.
    int low = 0;
    int high = 0;
    // Each triple is cursor, expected low, expected high: a three-channel window around the cursor
    // that starts no lower than 0, so cursors 0 and 1 both give 0..2.
    const int cursor[][3] = {{0, 0, 2}, {1, 0, 2}, {500, 499, 501}};
    for (const auto& c : cursor) {
        PageRules::PresetChannelsFromCursor(c[0], low, high);
        EXPECT_EQ(low, c[1]);
        EXPECT_EQ(high, c[2]);
    }
    // Each row is ROI start, ROI end, expected low, expected high. In these cases a region
    // narrower than three channels widens to low+2, a negative start rises to 0, and a wide region
    // is kept.
    const int roi[][4] = {{100, 101, 100, 102}, {100, 300, 100, 300}, {-5, 0, 0, 2}};
    for (const auto& r : roi) {
        PageRules::PresetChannelsFromRoi(r[0], r[1], low, high);
        EXPECT_EQ(low, r[2]);
        EXPECT_EQ(high, r[3]);
    }
    // GAIA "1" maps to input range 0 and "2" to range 1; any other value gives -1, and the page
    // then adds it as an extra choice.
    EXPECT_EQ(PageRules::InputRangeOfGaia("2"), 1);
    EXPECT_EQ(PageRules::InputRangeOfGaia("1"), 0);
    EXPECT_EQ(PageRules::InputRangeOfGaia("5"), -1);
    EXPECT_EQ(PageRules::GaiaOfInputRange(1), "2");

    // "OF" gets the same label as "OFF".
    EXPECT_EQ(PageRules::BlrLabel("OFF"), "BLR OFF");
    EXPECT_EQ(PageRules::BlrLabel("OF"), "BLR OFF");
    EXPECT_EQ(PageRules::BlrLabel("1"), "BLR ON");
    // "80" selects 1 and "20" selects 0, while "AUTO" keeps the current value.
    EXPECT_EQ(PageRules::ClockAfterChoice("80", 0), 1);
    EXPECT_EQ(PageRules::ClockAfterChoice("20", 1), 0);
    EXPECT_EQ(PageRules::ClockAfterChoice("AUTO", 1), 1);
    // A message comes only when the two clock values differ; the third argument picks the
    // reopen-dialog text over the save-and-reload text.
    EXPECT_EQ(PageRules::ClockChangeMessage(1, 0, true), "Click OK, then reopen dialog to continue");
    EXPECT_EQ(PageRules::ClockChangeMessage(1, 0, false), "Save File, then reload file to continue");
    EXPECT_EQ(PageRules::ClockChangeMessage(0, 0, true), "");

    // No page button is enabled while the second argument is false. For an OrvelD only pages up to
    // PAGE_MCA are enabled.
    for (int page = PAGE_FILE; page <= PAGE_MISC; ++page) {
        EXPECT_FALSE(PageRules::PageButtonEnabled(page, false, MODEL_TQ4));
        EXPECT_TRUE(PageRules::PageButtonEnabled(page, true, MODEL_TQ4));
        EXPECT_EQ(PageRules::PageButtonEnabled(page, true, MODEL_ORVELD), page <= PAGE_MCA);
    }
    // Model code 3 is edited as a TQ4, while the TQ4-X keeps its own code and its own detector
    // section name.
    EXPECT_EQ(PageRules::EditedModel(3), MODEL_TQ4);
    EXPECT_EQ(PageRules::EditedModel(MODEL_TQ4X), MODEL_TQ4X);
    EXPECT_EQ(PageRules::DetectorConfigSection(MODEL_TQ4X), "Velmor Detector Configurations TQ4-X");
    EXPECT_EQ(PageRules::DetectorConfigSection(2), "Velmor Detector Configurations");
    const PageRules::Tq4Options offline = PageRules::Tq4OptionBoxes(MODEL_TQ4, false);
    EXPECT_TRUE(offline.bShowPowerBoard && offline.bShowExtendedGains && !offline.bSetKb7Present);
    const PageRules::Tq4Options tq4x = PageRules::Tq4OptionBoxes(MODEL_TQ4X, false);
    EXPECT_TRUE(!tq4x.bShowPowerBoard && tq4x.bSetKb7Present);
    EXPECT_FALSE(PageRules::Tq4OptionBoxes(MODEL_TQ4, true).bShowPowerBoard);
    // Surrounding blanks and the CR LF are dropped, and the command is upper-cased.
    EXPECT_EQ(PageRules::NormalizeTypedCommand("  mcac=1024;\r\n"), "MCAC=1024;");
}
