/*
 * Checks CDppParamUtil's lookups and its unit handling. The lookups are the 0..59 index check,
 * substring and combo searches, and a character-based number test. StripUnits takes the unit off a
 * read value and its edit text, and marks the entry with bUnitStripped. UpdateValueFromControls
 * and ComposeValue then rebuild strValue from the combo and edit texts. JoinUnit puts the unit
 * back only when the value does not already end with it and the result stays within ten
 * characters.
 */
#include "dppconfig/DppParamUtil.h"

#include <gtest/gtest.h>

namespace {

// Fields other than the five given keep their defaults, so each test sets only what its case
// needs.
CDppParamInfo Entry(int kind, const char* unit, const char* value, const char* combo = "", const char* edit = "")
{
    CDppParamInfo e;
    e.nControlKind = kind;
    e.strUnit = unit;
    e.strValue = value;
    e.strComboText = combo;
    e.strEditText = edit;
    return e;
}

} // namespace

TEST(DppParamUtil, IndexTextAndComboSearches)
{
    const CDppParamUtil u;
    EXPECT_EQ(u.CheckIndex(0), 0);
    EXPECT_EQ(u.CheckIndex(59), 59);
    EXPECT_EQ(u.CheckIndex(60), -1);
    EXPECT_EQ(u.CheckIndex(-1), -1);
    EXPECT_EQ(u.FindSubstring("102.4uS", "uS"), 5);
    EXPECT_EQ(u.FindSubstring("102.4", "uS"), -1);

    const std::vector<std::string> items = {"+-####", "AUTO", "DEF", "auto2"};
    // The exact search ignores case: "auto" finds "AUTO" at 1, not "auto2".
    EXPECT_EQ(u.FindComboStringExact(items, "auto"), 1);
    EXPECT_EQ(u.FindComboStringExact(items, "+-####"), 0) << "the first item is searched last";
    EXPECT_EQ(u.FindComboStringExact(items, "-12"), -1);
    // The plain search matches prefixes, ignoring case. "-" finds nothing although "+-####"
    // contains one, and in {"OFF", "OFFSET"} index 1 is checked before index 0.
    EXPECT_EQ(u.FindComboString(items, "AU"), 1);
    EXPECT_EQ(u.FindComboString(items, "de"), 2);
    EXPECT_EQ(u.FindComboString(items, "-"), -1);
    EXPECT_EQ(u.FindComboString({"OFF", "OFFSET"}, "OFF"), 1) << "the second item comes first";
    EXPECT_EQ(u.FindComboString({}, "OFF"), -1);

    // IsNumeric checks characters, not syntax: "1-2." passes, while an empty text and any letter
    // fail.
    for (const auto& [text, numeric] : std::vector<std::pair<std::string, bool>>{
             {"1-2.", true}, {"-500", true}, {"+12.7", true}, {"", false}, {"12x", false}, {"OFF", false}})
        EXPECT_EQ(u.IsNumeric(text), numeric) << "'" << text << "'";
}

TEST(DppParamUtil, UnitsComeOffOnReadingAndBackOnComposing)
{
    const CDppParamUtil u;
    // "1677721.5S" has 10 characters and is kept. "4294967.29S" would have 11, so the value comes
    // back without its unit.
    EXPECT_EQ(u.JoinUnit("1677721.5", "S"), "1677721.5S");
    EXPECT_EQ(u.JoinUnit("4294967.29", "S"), "4294967.29");

    // RESL read as 102.4uS, sent with the unit for the number and as OFF.
    CDppParamInfo resl = Entry(PARAM_COMBO | PARAM_EDIT, "uS", "102.4uS", "#####", "102.4uS");
    // Stripping also sets bUnitStripped, which decides whether the unit is put back later.
    u.StripUnits(resl);
    EXPECT_EQ(resl.strValue, "102.4");
    EXPECT_EQ(resl.strEditText, "102.4");
    EXPECT_EQ(resl.bUnitStripped, 1);
    // With a pattern in the combo, the value comes from the edit text plus the unit. A word like
    // "OFF" in the combo becomes the value itself, while the edit text keeps giving its
    // unit-joined form.
    u.UpdateValueFromControls(resl);
    EXPECT_EQ(resl.strValue, "102.4uS");
    resl.strComboText = "OFF";
    u.UpdateValueFromControls(resl);
    EXPECT_EQ(resl.strValue, "OFF");
    EXPECT_EQ(u.GetEditTextWithUnit(resl), "102.4uS");

    // An edit-only entry always gets its unit back; one read without a unit
    // is sent as typed.
    CDppParamInfo tpea = Entry(PARAM_EDIT, "uS", "12.8uS", "", "12.8uS");
    u.StripUnits(tpea);
    tpea.strEditText = "6.4";
    u.UpdateValueFromControls(tpea);
    EXPECT_EQ(tpea.strValue, "6.4uS");
    CDppParamInfo plain = Entry(PARAM_COMBO | PARAM_EDIT, "V", "-500", "+-####", "-500");
    // "-500" does not end with "V", so nothing is stripped, bUnitStripped stays 0 and no unit is
    // ever added back.
    u.StripUnits(plain);
    EXPECT_EQ(plain.bUnitStripped, 0);
    u.UpdateValueFromControls(plain);
    EXPECT_EQ(plain.strValue, "-500");
    EXPECT_EQ(u.GetEditTextWithUnit(plain), "-500");

    // A stripped combo entry with an empty value gets no unit.
    CDppParamInfo empty = Entry(PARAM_COMBO, "V", "5V", "", "");
    u.StripUnits(empty);
    u.UpdateValueFromControls(empty);
    EXPECT_EQ(empty.strValue, "");

    // PRER: the joined text would have 11 characters.
    CDppParamInfo prer = Entry(PARAM_COMBO | PARAM_EDIT, "S", "4294967.29S", "#######.##", "4294967.29S");
    u.StripUnits(prer);
    u.UpdateValueFromControls(prer);
    EXPECT_EQ(prer.strValue, "4294967.29");

    // ComposeValue chooses without the unit; an unknown kind keeps the value.
    CDppParamInfo composed = Entry(PARAM_COMBO | PARAM_EDIT, "uS", "1uS", "###", "7uS");
    u.StripUnits(composed);
    // ComposeValue leaves the unit off, giving "7" where UpdateValueFromControls would give "7uS".
    u.ComposeValue(composed);
    EXPECT_EQ(composed.strValue, "7");
    CDppParamInfo none = Entry(0, "", "kept", "a", "b");
    // Kind 0 has neither control bit, so the value is left alone.
    u.UpdateValueFromControls(none);
    EXPECT_EQ(none.strValue, "kept");
}

TEST(DppParamUtil, AUnitIsNeverDoubled)
{
    const CDppParamUtil u;
    const struct {
        const char* value;
        const char* unit;
        const char* joined;
    } cases[] = {
        {"50", "mV", "50mV"}, {"50mV", "mV", "50mV"}, {"50 mV", "mV", "50 mV"}, {"12.8US", "uS", "12.8US"},
        {"12.345x", "x", "12.345x"}, {"mV", "mV", "mV"}, {"", "mV", "mV"}, {"5", "", "5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(u.JoinUnit(c.value, c.unit), c.joined) << c.value;

    // DACF read as 0mV and given "50 mV" by a Quickset; GAIN given a total
    // that still carries its "x".
    CDppParamInfo dacf = Entry(PARAM_EDIT, "mV", "0mV", "", "0mV");
    u.StripUnits(dacf);
    dacf.strEditText = "50 mV";
    u.UpdateValueFromControls(dacf);
    EXPECT_EQ(dacf.strValue, "50 mV");
    EXPECT_EQ(u.GetEditTextWithUnit(dacf), "50 mV");
    CDppParamInfo gain = Entry(PARAM_EDIT, "x", "20.000x", "", "20.000x");
    u.StripUnits(gain);
    gain.strEditText = "12.345x";
    u.UpdateValueFromControls(gain);
    EXPECT_EQ(gain.strValue, "12.345x");
}
