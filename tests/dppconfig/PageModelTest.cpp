// Value composition: how an entry is chosen in its list and what command
// value comes back out, page by page; values outside a list, units, the
// high-voltage sign, the fine gain and GAIA edited on two pages.
#include "ConfigFixture.h"

#include "dppconfig/ConfigSend.h"
#include "dppconfig/DppParamUtil.h"
#include "dppconfig/PageModel.h"

#include <gtest/gtest.h>

using namespace cfgtest;
using Items = std::vector<std::string>;

namespace {

// The value an entry is sent with after the pages loaded it.
std::string Composed(Table& t, const std::string& key)
{
    CDppParamInfo& e = At(t, key);
    CDppParamUtil().UpdateValueFromControls(e);
    return e.strValue;
}

// A table holding values as read in (units cut off where they were given).
Table TableWith(const std::vector<std::pair<std::string, std::string>>& values)
{
    Table t = FreshTable();
    const CDppParamUtil u;
    for (const auto& [key, value] : values) {
        At(t, key).strValue = value;
        if (At(t, key).nControlKind & PARAM_EDIT)
            At(t, key).strEditText = value;
        u.StripUnits(At(t, key));
    }
    return t;
}

} // namespace

TEST(PageModel, AValueIsChosenInItsListAndComesBackAsItWas)
{
    struct Case {
        const char* key;
        Items items;
        const char* value;  // as read, unit included where the device gives one
        const char* edit;   // the "Values" section's edit text
        int index;
        bool added;
        bool editShown;
        const char* shownEdit;
        const char* sent;
    };
    const Case cases[] = {
        {"INOF", {"+-####", "AUTO", "DEF"}, "-12mV", "0", 0, false, true, "-12", "-12mV"},
        {"INOF", {"+-####", "AUTO", "DEF"}, "AUTO", "5", 1, false, false, "5", "AUTO"},
        {"SOFF", {"OFF", "-####.###"}, "12", "", 1, false, true, "12", "12"},
        {"RESL", {"#####", "OFF"}, "102.4uS", "102.4uS", 0, false, true, "102.4", "102.4uS"},
        {"RESL", {"#####", "OFF"}, "OFF", "204.8uS", 1, false, false, "204.8", "OFF"},
        {"SCOE", {"RISING", "FALLING"}, "FA", "", 1, false, false, "", "FALLING"},
        {"MCAS", {"NORM", "MCS"}, "FAST", "", 2, true, false, "", "FAST"},
        {"AUO1", {"ICR", "PILEUP", "MCSTB"}, "3", "7", 3, true, false, "7", "3"},
        {"TPFA", {"50", "100", "200"}, "3200", "", 3, true, false, "", "3200"},
        {"GATE", {"OFF", "HIGH", "LOW"}, "", "", 0, false, false, "", "OFF"},
        {"PAPS", {"8.5", "5", "OFF"}, "5V", "", 1, false, false, "", "5V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Table t = TableWith({{c.key, c.value}});
        CDppParamInfo& e = At(t, c.key);
        e.strEditText = c.edit;
        CDppParamUtil().StripUnits(e);
        Items items = c.items;
        const ComboChoice choice = CDppParamUtil().ChooseComboItem(items, e);
        EXPECT_EQ(choice.nIndex, c.index);
        EXPECT_EQ(choice.bAdded, c.added);
        EXPECT_EQ(items.size(), c.items.size() + (c.added ? 1 : 0));
        EXPECT_EQ(choice.bPlaceholder, c.editShown);
        EXPECT_EQ(e.strEditText, c.shownEdit);
        EXPECT_EQ(e.nComboIndex, c.index);
        EXPECT_EQ(Composed(t, c.key), c.sent);
    }
    std::vector<std::string> empty;
    CDppParamInfo e;
    e.nControlKind = PARAM_COMBO;
    e.strValue = "X";
    EXPECT_EQ(CDppParamUtil().ChooseComboItem(empty, e).nIndex, -1);
    EXPECT_TRUE(empty.empty());
}

// GAIA is edited on the Gain page and, for an OrvelD, as the input range on
// the MCA page: a choice on either comes back on the other.
TEST(PageModel, GaiaRoundTripsBetweenTheMcaAndGainPages)
{
    CDeviceFacts orveld = FactsFor(MODEL_ORVELD);
    Table t = TableWith({{"GAIA", "1"}});
    CPageView mca = PageModel::LoadPage(t, PAGE_MCA, orveld);
    EXPECT_EQ(mca.nInputRange, 0);
    PageModel::StoreInputRange(At(t, "GAIA"), mca.layout.inputRanges, 1); // "10V"
    EXPECT_EQ(Composed(t, "GAIA"), "2");

    CPageView gain = PageModel::LoadPage(t, PAGE_GAINPZ, orveld);
    EXPECT_EQ(gain.View("GAIA")->nSelected, 1);
    EXPECT_EQ(gain.strStepGain, "10x");
    PageModel::StoreComboChoice(At(t, "GAIA"), gain.layout.Row("GAIA")->items, 0);
    EXPECT_EQ(Composed(t, "GAIA"), "1");
    EXPECT_EQ(PageModel::LoadPage(t, PAGE_MCA, orveld).nInputRange, 0);

    // A GAIA the input ranges do not hold is kept as an extra choice.
    Table odd = TableWith({{"GAIA", "5"}});
    mca = PageModel::LoadPage(odd, PAGE_MCA, orveld);
    EXPECT_EQ(mca.layout.inputRanges, (Items{"1V", "10V", "5"}));
    EXPECT_EQ(mca.nInputRange, 2);
    EXPECT_EQ(Composed(odd, "GAIA"), "5");
}

TEST(PageModel, TheMcaPageOfAPocketMca)
{
    CDeviceFacts orveld = FactsFor(MODEL_ORVELD);
    Table t = TableWith({{"PURE", "HIGH"}, {"PREL", "100S"}, {"PRET", "5S"}, {"MCAS", "FAST"}});
    const CPageView v = PageModel::LoadPage(t, PAGE_MCA, orveld);
    EXPECT_TRUE(v.layout.bOrvelDLayout);
    EXPECT_EQ(v.nSecondGate, 2);
    EXPECT_EQ(Composed(t, "PURE"), "HIGH");
    EXPECT_EQ(Composed(t, "PREL"), "100S");
    EXPECT_EQ(Composed(t, "PRET"), "5S") << "kept while its row is hidden";
    EXPECT_EQ(v.View("MCAS")->nSelected, 2);
    EXPECT_TRUE(v.View("MCAS")->bAddedItem);
    EXPECT_EQ(Composed(t, "MCAS"), "FAST");
    EXPECT_TRUE(v.View("PREL")->bEditShown);
    EXPECT_EQ(v.View("PREL")->strEdit, "100");
}

TEST(PageModel, TheGainPageChecksTheFineGainAgainstTheModelsRange)
{
    const struct {
        int model;
        const char* coarse;
        const char* fine;
        bool warned;
        const char* total;
    } cases[] = {
        {MODEL_TQ4, "10", "1.125", false, "19.993x"},
        {MODEL_TQ4, "10", "1.300", true, ""},  // no product of a fine gain the model lacks
        {MODEL_TQ4X, "5", "1.300", false, "72.732x"},
    };
    for (const auto& c : cases) {
        CDeviceFacts f = FactsFor(c.model);
        Table t = TableWith({{"GAIA", c.coarse}, {"GAIF", c.fine}, {"GAIN", "20.000x"}});
        const CPageView v = PageModel::LoadPage(t, PAGE_GAINPZ, f);
        SCOPED_TRACE(std::to_string(c.model) + " " + c.fine);
        EXPECT_EQ(!v.warnings.empty(), c.warned);
        if (c.warned) {
            EXPECT_NE(v.warnings.front().find(c.fine), std::string::npos);
        }
        EXPECT_EQ(Composed(t, "GAIF"), c.fine) << "shown and sent as it was";
        EXPECT_EQ(v.strTotalGain, c.total);
    }
    // GAIA 10 and a total of 1000 on a TQ4-X (six steps, 3.00 to 150) are
    // shown and sent as they came and reported as outside the ranges; no
    // product is made of a step the model does not have.
    CDeviceFacts tq4x = FactsFor(MODEL_TQ4X);
    Table t = TableWith({{"GAIA", "10"}, {"GAIF", "1.300"}, {"GAIN", "1000"}});
    const CPageView v = PageModel::LoadPage(t, PAGE_GAINPZ, tq4x);
    EXPECT_TRUE(v.View("GAIA")->bAddedItem);
    EXPECT_EQ(Composed(t, "GAIA"), "10");
    EXPECT_EQ(v.strStepGain, "");
    EXPECT_EQ(v.strTotalGain, "");
    EXPECT_EQ(v.View("GAIN")->strEdit, "1000");
    EXPECT_EQ(Composed(t, "GAIN"), "1000");
    ASSERT_EQ(v.warnings.size(), 1u);
    EXPECT_EQ(v.warnings.front(), "Coarse Gain 10 is outside 1 to 6\nTotal Gain 1000 is outside 3.00 to 150");
}

// The high voltage is edited as a magnitude with its sign apart. A value
// read without a sign is positive whatever was loaded before.
TEST(PageModel, HighVoltageSigns)
{
    CDeviceFacts vn2 = FactsFor(MODEL_VN2);
    vn2.bHvPositive = 1;
    Table negative = TableWith({{"HVSE", "-500V"}});
    CPageView v = PageModel::LoadPage(negative, PAGE_POWER, vn2);
    EXPECT_FALSE(v.bHvPositive);
    EXPECT_EQ(vn2.bHvPositive, 0);
    EXPECT_EQ(v.View("HVSE")->strEdit, "500");
    EXPECT_EQ(Composed(negative, "HVSE"), "-500V");

    Table unsignedHv = TableWith({{"HVSE", "500V"}});
    v = PageModel::LoadPage(unsignedHv, PAGE_POWER, vn2);
    EXPECT_TRUE(v.bHvPositive);
    EXPECT_EQ(vn2.bHvPositive, 1);
    EXPECT_EQ(Composed(unsignedHv, "HVSE"), "500V");

    const struct {
        const char* typed;
        bool before;
        bool positive;
        const char* edit;
        const char* stored;
    } typed[] = {
        {"-600", true, false, "600", "-600"}, {"600", false, false, "600", "-600"},
        {"+12.7", false, true, "12", "12"},   {"600", true, true, "600", "600"},
        {"", false, false, "", ""},
    };
    for (const auto& c : typed) {
        CDppParamInfo& hvse = At(unsignedHv, "HVSE");
        const PageRules::HighVoltage hv = PageModel::StoreHighVoltage(hvse, c.typed, c.before);
        EXPECT_EQ(hv.bPositive, c.positive) << c.typed;
        EXPECT_EQ(hv.strEdit, c.edit) << c.typed;
        EXPECT_EQ(hvse.strEditText, c.stored) << c.typed;
    }

    // The warning of a KB7 board whose input and high voltage agree.
    CDeviceFacts tq4 = FactsFor(MODEL_TQ4);
    tq4.bKb7Present = 1;
    tq4.bInputPositive = 0;
    v = PageModel::LoadPage(negative, PAGE_POWER, tq4);
    EXPECT_TRUE(v.polarity.bShown);
    EXPECT_NE(v.polarity.strText.find("BOTH - (NEG)"), std::string::npos);
}

TEST(PageModel, TheShapingQuickPicksFollowTheTable)
{
    CDeviceFacts tq4 = FactsFor(MODEL_TQ4);
    Table t = TableWith({{"TPEA", "3.2uS"}, {"TFLA", "0.2uS"}, {"BLRM", "OFF"}, {"CLCK", "20"}});
    CPageView v = PageModel::LoadPage(t, PAGE_SHAPING, tq4);
    EXPECT_EQ(v.peaking.PeakingTimes()[static_cast<std::size_t>(v.peaking.PeakingIndex())], "3.200");
    EXPECT_EQ(v.peaking.SelectedFlatTop(), "0.200");
    EXPECT_EQ(v.strBlrLabel, "BLR OFF");
    EXPECT_EQ(Composed(t, "TPEA"), "3.2uS");

    // A scintillator processor without the clock choice loses the 80 MHz
    // flag when its page loads.
    CDeviceFacts tq4g = FactsFor(MODEL_TQ4G);
    tq4g.bConfig80MHz = 1;
    v = PageModel::LoadPage(t, PAGE_SHAPING, tq4g);
    EXPECT_EQ(tq4g.bConfig80MHz, 0);
    EXPECT_FALSE(v.peaking.Is80MHz());
}

TEST(PageModel, QuicksetsSetTheDacAuxAndConnectorsWithoutDoublingUnits)
{
    const CDeviceFacts f = FactsFor(MODEL_VN2);
    const struct {
        const char* name;
        const char* sent;
    } cases[] = {
        {"Shaped Output", "DACO=SHAPED;DACF=50 mV;AUO1=SCA8;AUO2=ICR;CON1=DAC;CON2=AUXOUT2;"},
        {"ADC Input", "DACO=INPUT;DACF=0 mV;AUO1=SCA8;AUO2=ICR;CON1=DAC;CON2=AUXOUT2;"},
        {"Pile-Up", "DACO=FAST;DACF=50mV;AUO1=PILEUP;AUO2=ICR;CON1=DAC;CON2=AUXOUT2;"},
    };
    ASSERT_EQ(PageRules::Quicksets().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const PageRules::Quickset& q = PageRules::Quicksets()[i];
        EXPECT_STREQ(q.name, cases[i].name);
        Table t = TableWith({{"DACF", "0mV"}});
        CDeviceFacts loading = f;
        PageModel::LoadPage(t, PAGE_MISC, loading);
        PageModel::ApplyQuickset(t, q, f);
        std::string sent;
        for (const char* key : {"DACO", "DACF", "AUO1", "AUO2", "CON1", "CON2"})
            sent += std::string(key) + "=" + Composed(t, key) + ";";
        EXPECT_EQ(sent, cases[i].sent);
    }
}

TEST(PageModel, TheScaEditorShowsTheSelectedSca)
{
    CScaSettings s;
    CScaConfig().SetDefaults(s, 8192);
    s.strIndex = "3";
    s.strOutput[2] = "LOW";
    s.strLow[2] = "100";
    s.strPulseWidth = "1000";
    CScaView v = PageModel::ShowSelectedSca(s);
    EXPECT_EQ(v.nSca, 3);
    EXPECT_EQ(v.strLabel, "SCA 3");
    EXPECT_EQ(v.nIndexItem, 2);
    EXPECT_EQ(v.nOutputItem, 2);
    EXPECT_EQ(v.nWidthItem, 1);
    EXPECT_EQ(v.strLow, "100");
    EXPECT_EQ(v.strHigh, "8191");

    for (const char* index : {"9", "0", "", "x"}) {
        s.strIndex = index;
        v = PageModel::ShowSelectedSca(s);
        EXPECT_EQ(v.nSca, 1) << index;
        EXPECT_EQ(v.strLabel, "SCA 1") << index;
        EXPECT_EQ(s.strIndex, "1") << index;
    }
    s.strOutput[0] = "8"; // not an output: shown as the first item, kept
    s.strPulseWidth = "500";
    v = PageModel::ShowSelectedSca(s);
    EXPECT_EQ(v.nOutputItem, 0);
    EXPECT_EQ(v.nWidthItem, 0);
    EXPECT_EQ(s.strOutput[0], "8");
    // Loading keeps the settings of SCAs in use and selects the first;
    // "Defaults" puts them back and turns SCAs off.
    s.strIndex = "4";
    s.strLow[0] = "12";
    v = PageModel::LoadScaEditor(s, 1);
    EXPECT_EQ(v.nSca, 1);
    EXPECT_EQ(v.strLow, "12");
    v = PageModel::LoadScaEditor(s, 0);
    EXPECT_EQ(v.strLow, "0");
    EXPECT_EQ(v.strHigh, "8191");
    s.strOutput[0] = "HIGH";
    int enabled = 1;
    v = PageModel::ScaDefaults(s, enabled);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(v.nOutputItem, 0);
    const std::string preview = CScaConfig().BuildDescription(s);
    EXPECT_EQ(preview.rfind("SCAW=100;\r\nSCAI=1;SCAO=OFF;SCAL=0;SCAH=8191;", 0), 0u);
}
