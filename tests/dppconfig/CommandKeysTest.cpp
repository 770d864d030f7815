/*
 * Checks the command-key helpers on key=value; texts and on the key table. Apply dispatches each
 * Case to one of five helpers, and the table test reports the operation number, key and text on a
 * failure. The second test checks that InitCommandTable fills a vector with 60 distinct keys in a
 * fixed order. It also checks that GetCommandDescription matches exact keys only.
 */
#include "dppconfig/CommandKeys.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Failure messages print these as numbers, from Value as 0 to ReplaceValue as 4.
enum class Op { Value, Item, Append, Replace, ReplaceValue };

struct Case {
    Op op;
    const char* key;
    const char* commands;
    const char* expected;
    // Only ReplaceValue reads newValue; the empty default lets the other cases leave it out.
    const char* newValue = "";
};

std::string Apply(const Case& c)
{
    switch (c.op) {
    case Op::Value:
        return GetCommandValue(c.key, c.commands);
    case Op::Item:
        return GetCommandItem(c.key, c.commands);
    case Op::Append:
        return AppendCommandDescription(c.key, c.commands);
    case Op::Replace:
        return ReplaceKeyWithDescription(c.key, c.commands);
    case Op::ReplaceValue:
        return ReplaceCommandValue(c.key, c.commands, c.newValue);
    }
    // Reached only for an Op outside the enumerators, since each case returns.
    return {};
}

} // namespace

TEST(CommandKeys, TextOperations)
{
    // The value cases show the rules. The item must end in ';', the key matches case-sensitively
    // and must have four characters, and the first occurrence wins ("10", not "20"). A key
    // preceded by another letter, as in "XGAIN=1;", still matches. An empty value yields "".
    const Case cases[] = {
        // Values: seven characters are enough, six are not.
        {Op::Value, "GAIN", "GAIN=1;", "1"},
        {Op::Value, "GAIN", "GAIN=;", ""},
        {Op::Value, "GAIN", "GAIN=1", ""},
        {Op::Value, "gain", "GAIN=2.5;", ""},
        {Op::Value, "GAI", "GAI=2.5;GAIN=3;", ""},
        {Op::Value, "GAINX", "GAINX=2.5;", ""},
        {Op::Value, "TPEA", "TPEA=4.8", ""},
        {Op::Value, "TPEA", "TPEA=;MCAC=1024;", ""},
        {Op::Value, "GAIN", "TPEA=1;GAIN=10;GAIN=20;", "10"},
        {Op::Value, "GAIN", "XGAIN=1;", "1"},
        {Op::Value, "TPEA", "RESC=OFF;\r\nTPEA=4.800;\r\n", "4.800"},
        {Op::Value, "MCAC", "MCAC=1024", ""},
        // Items.
        {Op::Item, "SCOG", "SCOT=50;SCOG=4;DACO=SHAPED;", "SCOG=4;"},
        {Op::Item, "SCOG", "SCOT=50;SCOG=4", ""},
        {Op::Item, "DACF", "SCOT=50;SCOG=4;", ""},
        // Appended descriptions: first item only, keys without description
        // leave the text alone.
        {Op::Append, "RTDD", "RTDD=20;", "RTDD=20;    Custom RTD Oneshot Delay"},
        {Op::Append, "ABCD", "ABCD=20;", "ABCD=20;"},
        {Op::Append, "TPEA", "TPEA=4.800;\r\nTPEA=1;\r\n", "TPEA=4.800;    Peaking Time\r\nTPEA=1;\r\n"},
        {Op::Append, "TPEA", "TPEA=4.800", "TPEA=4.800"},
        // Key replaced with the character before it; no ';' needed.
        {Op::Replace, "RESC", "RESC=OFF;", "Reset Configuration=OFF;"},
        {Op::Replace, "CLCK", "RESC=OFF;\r\nCLCK=80;\r\n", "RESC=OFF;\r20MHz/80MHz=80;\r\n"},
        {Op::Replace, "CLCK", "XCLCK=80", "20MHz/80MHz=80"},
        {Op::Replace, "ABCD", "ABCD=OFF;", "ABCD=OFF;"},
        {Op::Replace, "RESC", "RESC=;", "RESC=;"},
        // Value replaced, ';' kept.
        {Op::ReplaceValue, "TPEA", "TPEA=4.800;TFLA=0.800;", "TPEA=2.400;TFLA=0.800;", "2.400"},
        {Op::ReplaceValue, "TFLA", "TPEA=4.800;TFLA=0.800;", "TPEA=4.800;TFLA=0.2;", "0.2"},
        {Op::ReplaceValue, "TPEA", "TPEA=4.800;TFLA=0.800;", "TPEA=4.800;TFLA=0.800;", ""},
        {Op::ReplaceValue, "TPEA", "TPEA=4.800", "TPEA=4.800", "2.400"},
        {Op::ReplaceValue, "GAIN", "TPEA=4.800;", "TPEA=4.800;", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Apply(c), c.expected) << static_cast<int>(c.op) << " " << c.key << " in '" << c.commands << "'";
}

TEST(CommandKeys, KeyListAndDescriptions)
{
    // The stale entry shows that InitCommandTable replaces the contents: if it appended, the size
    // would be 61 and the front would not be RESC.
    std::vector<std::string> keys = {"stale"};
    InitCommandTable(keys);
    ASSERT_EQ(keys.size(), 60u);
    EXPECT_EQ(keys.front(), "RESC");
    EXPECT_EQ(keys[20], "THSL");
    EXPECT_EQ(keys.back(), "BOOT");
    // A set of the same size proves that the 60 keys are distinct.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 60u);

    const std::pair<const char*, const char*> descriptions[] = {
        {"RESC", "Reset Configuration"}, {"CLCK", "20MHz/80MHz"}, {"TPEA", "Peaking Time"},
        {"GAIF", "Fine Gain"}, {"GAIN", "Total Gain (Analog * Fine)"}, {"RESL", "Detector Reset Lockout"},
        {"TFLA", "Flat Top"}, {"TPFA", "Fast Channel Peaking Time"}, {"PURE", "PUR Interval On/Off"},
        {"SCTC", "Scintillator Time Constant"}, {"RTDE", "RTD On/Off"}, {"MCAS", "MCA Source"},
        {"MCAC", "MCA/MCS Channels"}, {"SOFF", "Set Spectrum Offset"}, {"AINP", "Analog Input Pos/Neg"},
        {"INOF", "Input Offset"}, {"GAIA", "Analog Gain Index"}, {"CUSP", "Non-Trapezoidal Shaping"},
        {"PURS", "Secondary PUR"}, {"PDMD", "Peak Detect Mode (Min/Max)"}, {"THSL", "Slow Threshold"},
        {"TLLD", "LLD Threshold"}, {"THFA", "Fast Threshold"}, {"DACO", "DAC Output"}, {"DACF", "DAC Offset"},
        {"RTDS", "RTD Sensitivity"}, {"RTDT", "RTD Threshold"}, {"RTDD", "Custom RTD Oneshot Delay"},
        {"RTDW", "Custom RTD Oneshot Width"}, {"BLRM", "BLR Mode"}, {"BLRD", "BLR Down Correction"},
        {"BLRU", "BLR Up Correction"}, {"GATE", "Gate Control"}, {"AUO1", "AUX_OUT Selection"},
        {"PRET", "Preset Time"}, {"PRER", "Preset Real Time"}, {"PREL", "Preset Live Time"},
        {"PREC", "Preset Counts"}, {"PRCL", "Preset Counts Low Threshold"},
        {"PRCH", "Preset Counts High Threshold"}, {"HVSE", "HV Set"}, {"TECS", "TEC Set"}, {"PAPZ", "Pole-Zero"},
        {"PAPS", "Preamp 8.5/5 (N/A)"}, {"SCOE", "Scope Trigger Edge"}, {"SCOT", "Scope Trigger Position"},
        {"SCOG", "Digital Scope Gain"}, {"MCSL", "MCS Low Threshold"}, {"MCSH", "MCS High Threshold"},
        {"MCST", "MCS Timebase"}, {"AUO2", "AUX_OUT2 Selection"}, {"TPMO", "Test Pulser On/Off"},
        {"GPED", "G.P. Counter Edge"}, {"GPIN", "G.P. Counter Input"}, {"GPME", "G.P. Counter Uses MCA_EN?"},
        {"GPGA", "G.P. Counter Uses GATE?"}, {"GPMC", "G.P. Counter Cleared With MCA Counters?"},
        {"MCAE", "MCA/MCS Enable"}, {"VOLU", "Speaker On/Off"}, {"CON1", "Connector 1"}, {"CON2", "Connector 2"},
        {"SCAH", "SCAx High Threshold"}, {"SCAI", "SCA Index"}, {"SCAL", "SCAx Low Theshold"},
        {"SCAO", "SCAx Output (SCA1-8 Only)"}, {"SCAW", "SCA Pulse Width (Not Indexed - SCA1-8)"},
        {"BOOT", "Turn Supplies On/Off At Power Up"},
    };
    // The list has 67 pairs against 60 table keys, so GetCommandDescription also answers for keys
    // outside the table.
    ASSERT_EQ(std::size(descriptions), 67u);
    for (const auto& [key, text] : descriptions)
        EXPECT_EQ(GetCommandDescription(key), text) << key;
    // Every table key must have a description, so a key added to the table without one fails here.
    for (const std::string& key : keys)
        EXPECT_FALSE(GetCommandDescription(key).empty()) << key;
    // Lookups are exact: lower case, a trailing space, a shorter key, the empty string and "SCAx"
    // all give "".
    for (const char* other : {"SCAx", "tpea", "", "TPEA ", "TPE"})
        EXPECT_EQ(GetCommandDescription(other), "") << other;
}
