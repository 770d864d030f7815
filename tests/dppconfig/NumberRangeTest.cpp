// The numbers a parameter's edit takes: the check of a text on its way to
// one, what leaving an unfinished text makes of it, and the ranges as the
// pages narrow them for a device.
#include "device/DppConstants.h"
#include "dppconfig/DppParamTable.h"
#include "dppconfig/PageRules.h"
#include "tests/dppconfig/ConfigFixture.h"

#include <gtest/gtest.h>

#include <string>

using cfgtest::FactsFor;

namespace {

const CPageRow& RowIn(const CPageLayout& layout, const char* key)
{
    // The failure is recorded against the key, so a missing row names the parameter in the output.
    const CPageRow* row = layout.Row(key);
    EXPECT_NE(row, nullptr) << key;
    return *row;
}

} // namespace

TEST(NumberText, ATextIsANumberOfTheRangeOnItsWayToOneOrNeither)
{
    using S = NumberTextState;
    // The third field bounds the digits after the point: "1.2345" fails with 3, and "1.5" fails
    // with 0 for DACF.
    const DppNumberRange percent{0, 24.9, 3};   // THSL
    const DppNumberRange offset{-500, 499, 0};  // DACF
    const DppNumberRange zero{34.5, 8773, 1};   // PAPZ
    struct Case {
        DppNumberRange range;
        const char* text;
        S state;
    } const cases[] = {
        {percent, "", S::Intermediate},       {percent, "12.5", S::Acceptable},  {percent, "+3", S::Acceptable},
        {percent, ".", S::Intermediate},      {percent, "24.9", S::Acceptable},  {percent, "24.91", S::Invalid},
        {percent, "30", S::Invalid},          {percent, "-1", S::Invalid},       {percent, "1.2345", S::Invalid},
        {percent, "abc", S::Invalid},         {percent, "1;RESC=ON", S::Invalid}, {percent, " 1", S::Invalid},
        {percent, "1.2.3", S::Invalid},       {offset, "-", S::Intermediate},    {offset, "-500", S::Acceptable},
        {offset, "-501", S::Invalid},         {offset, "499", S::Acceptable},    {offset, "500", S::Invalid},
        {offset, "1.5", S::Invalid},          {zero, "3", S::Intermediate},      {zero, "0", S::Intermediate},
        {zero, "0.5", S::Intermediate},       {zero, "34.5", S::Acceptable},     {zero, "9000", S::Invalid},
    };
    // Texts that could still become an acceptable number are Intermediate: "", ".", "-", and for
    // PAPZ "3" or "0.5", which lie below 34.5 but can grow into it. A sign is accepted only where
    // the low end is negative. Spaces, letters, a second point or a ';' make a text Invalid.
    for (const Case& c : cases)
        EXPECT_EQ(CheckNumberText(c.text, c.range), c.state) << "\"" << c.text << "\" in " << c.range.low << ".."
                                                             << c.range.high;
}

TEST(NumberText, AnUnfinishedTextMovesToTheNearerEndOrGoes)
{
    const DppNumberRange zero{34.5, 8773, 1};
    struct Case {
        const char* text;
        const char* fixed;
    } const cases[] = {{"3", "34.5"}, {"0.5", "34.5"}, {"-", ""}, {".", ""}, {"", ""}, {"100", "100"}};
    // For PAPZ, a number below 34.5 is raised to 34.5 and a valid one is kept. A text with no
    // digits becomes empty.
    for (const Case& c : cases)
        EXPECT_EQ(FixupNumberText(c.text, zero), c.fixed) << c.text;
    EXPECT_EQ(NumberRangeText({-2047, 2047, 0}), "a number from -2047 to 2047");
}

TEST(NumberText, EveryEditOfTheTableHasARangeAndNoComboOnlyParameterHasOne)
{
    // A parameter has a range exactly when its control kind has the PARAM_EDIT bit. Indexes
    // outside the table give an empty range.
    for (int i = 0; i < DPP_PARAM_COUNT; ++i) {
        const DppParamRow& row = kDppParamRows[static_cast<std::size_t>(i)];
        EXPECT_EQ(DppParamRange(i).IsEmpty(), !(row.controlKind & PARAM_EDIT)) << row.key;
    }
    EXPECT_TRUE(DppParamRange(-1).IsEmpty());
    EXPECT_TRUE(DppParamRange(DPP_PARAM_COUNT).IsEmpty());
}

TEST(NumberText, ThePagesNarrowTheRangesAsTheyNarrowTheLimits)
{
    struct Case {
        CDeviceFacts facts;
        int page;
        const char* key;
        double low;
        double high;
        const char* limits;
    };
    CDeviceFacts pzLimited = FactsFor(MODEL_TQ4);
    pzLimited.byOptionCode = 1;
    CDeviceFacts oldFirmware = FactsFor(MODEL_TQ4);
    oldFirmware.byFirmwareVersion = 0x60;
    // A row's range and limits text depend on the device facts. byOptionCode 1 cuts PAPZ to 103.5,
    // and firmware 0x60 cuts THFA to 255.93. TQ4X sets GAIF to 0.6..1.4 and HVSE to ±300. HVSE's
    // range covers both polarities, and the limits texts are compared verbatim.
    const Case cases[] = {
        {FactsFor(MODEL_TQ4), PAGE_GAINPZ, "GAIN", 0.75, 150, "0.75 to 150"},
        {FactsFor(MODEL_VN2), PAGE_GAINPZ, "GAIN", 0.75, 500, "0.75 to 500"},
        {FactsFor(MODEL_TQ4), PAGE_GAINPZ, "GAIF", 0.75, 1.25, "0.750-1.250"},
        {FactsFor(MODEL_TQ4X), PAGE_GAINPZ, "GAIF", 0.6, 1.4, "0.600-1.400"},
        {FactsFor(MODEL_TQ4), PAGE_GAINPZ, "PAPZ", 34.5, 8773, "34.5uS to 8773uS"},
        {pzLimited, PAGE_GAINPZ, "PAPZ", 34.5, 103.5, "34.5uS to 103.5uS"},
        {FactsFor(MODEL_TQ4), PAGE_SHAPING, "THFA", 0, 511.93, "0 to 511.93"},
        {oldFirmware, PAGE_SHAPING, "THFA", 0, 255.93, "0 to 255.93"},
        {FactsFor(MODEL_TQ4), PAGE_POWER, "HVSE", -1500, 1500, "0 to 1500V (+HV) or 0 to -1500V (-HV)"},
        {FactsFor(MODEL_TQ4X), PAGE_POWER, "HVSE", -300, 300, "0 to 300V (+HV) or 0 to -300V (-HV)"},
        {FactsFor(MODEL_TQ4), PAGE_MCA, "THSL", 0, 24.9, "0 to 24.9% with 8 to bit precision (256 => 25%)"},
    };
    for (const Case& c : cases) {
        const CPageLayout layout = PageRules::Layout(c.page, c.facts);
        const CPageRow& row = RowIn(layout, c.key);
        EXPECT_DOUBLE_EQ(row.range.low, c.low) << c.key << " of model " << c.facts.nDeviceType;
        EXPECT_DOUBLE_EQ(row.range.high, c.high) << c.key << " of model " << c.facts.nDeviceType;
        EXPECT_EQ(row.strLimits, c.limits) << c.key << " of model " << c.facts.nDeviceType;
    }
}
